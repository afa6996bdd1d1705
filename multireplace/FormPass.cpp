/*
 * Finds the names of the replacement list in a binary form file held whole in memory, and renames
 * them or deletes properties together with their values. ProcessDfmFile reads the form through the
 * handle already open, SetForm walks its structure, and FindNextDfmWord then hands out the hits in
 * rising order. Accepted hits are only gathered as edits; ApplyFormEdits builds the new form from
 * them at the end, and writeForm puts it in place. SetRules comes before the search, and SetForm
 * before the hits of each new buffer, because cached offsets belong to one buffer. Verify answers
 * are stored in the caller's rules and so outlast the file.
 */
#include "multireplace/FormPass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "multireplace/HexDump.h"
#include "multireplace/RunSources.h"
#include "platform/fileops.h"
#include "platform/replacefile.h"
#include "platform/winpath.h"

namespace {

// Pads to six digits, so 300 gives "00012C"; a larger value simply gets wider, and 24 bytes hold
// the 16 digits of the largest one.
std::string hex6(std::int64_t v) {
    char s[24];
    std::snprintf(s, sizeof s, "%06llX", static_cast<unsigned long long>(v));
    return s;
}

std::string reasonOf(int err) { return plat::replaceErrorText(err); }

// Folds a to z only, whatever the locale; bytes above 127 must match exactly.
char upperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// A little-endian number of up to n bytes from p; bytes at or past limit count as 0.
std::uint64_t littleEndian(const unsigned char* b, std::int64_t p, int n, std::int64_t limit) {
    // Runs from the highest byte down, each shift making room for the next lower one: the bytes 2C
    // 01 give 1, then 0x12C, which is 300.
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | (p + i < limit ? b[p + i] : 0u);
    return v;
}

// A name (length byte and characters) at p, cut at limit; p moves past it.
std::string_view nameFrom(const unsigned char* b, std::int64_t& p, std::int64_t limit) {
    // Here p does not move, so a caller's loop must itself stop at limit, as listItems and
    // setElements do.
    if (p >= limit) return {};
    // A length byte that promises more than is left is cut: 10 with four bytes after it gives four
    // characters. So p never passes limit, and it moves by at least one byte, which keeps the
    // callers' loops going forward. The view points into the buffer and holds only while those
    // bytes stay.
    const std::int64_t len = std::min<std::int64_t>(b[p], limit - p - 1);
    const std::string_view s(reinterpret_cast<const char*>(b) + p + 1, static_cast<std::size_t>(len));
    p += 1 + len;
    return s;
}

// The signed integer of a type 2, 3 or 4 value whose bytes start at p.
std::int64_t integerFrom(const unsigned char* b, unsigned char type, std::int64_t p, std::int64_t limit) {
    // The cast to the signed type of the same width restores the sign before widening: the single
    // byte FF of type 2 becomes -1, not 255.
    switch (type) {
        case 2: return static_cast<std::int8_t>(littleEndian(b, p, 1, limit));
        case 3: return static_cast<std::int16_t>(littleEndian(b, p, 2, limit));
        default: return static_cast<std::int32_t>(littleEndian(b, p, 4, limit));
    }
}

// The items of a list in [p, limit) as "'a','string',3,Ident,True"; an item
// of another type ends the text with "...".
std::string listItems(const unsigned char* b, std::int64_t p, std::int64_t limit) {
    std::string out;
    while (p < limit) {
        // Each item starts with its own type byte, which tells how many bytes follow. 06 01 61 02
        // 03 09 reads as 'a',3,True.
        const unsigned char type = b[p++];
        std::string item;
        switch (type) {
            case 2: case 3: case 4:
                item = std::to_string(integerFrom(b, type, p, limit));
                // This can step past limit when the number is cut short; the loop condition then
                // ends the list.
                p += type == 2 ? 1 : type == 3 ? 2 : 4;
                break;
            case 6:
                item = '\'';
                item += nameFrom(b, p, limit);
                item += '\'';
                break;
            case 7: item = std::string(nameFrom(b, p, limit)); break;
            case 8: item = "False"; break;
            case 9: item = "True"; break;
            // The length of an unknown type is not known, so the next item can not be found and
            // the list ends here.
            default: item = "..."; p = limit; break;
        }
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

// The elements of a set in [p, limit) as "a,set".
std::string setElements(const unsigned char* b, std::int64_t p, std::int64_t limit) {
    std::string out;
    // The names follow one another without type bytes, and the byte 0 that ends the set must lie
    // outside the range, or it would be read as an empty name.
    while (p < limit) {
        if (!out.empty()) out += ',';
        out += nameFrom(b, p, limit);
    }
    return out;
}

// The first byte 0 at or after p, or limit.
std::int64_t zeroFrom(const unsigned char* b, std::int64_t p, std::int64_t limit) {
    // Without this test a negative length would turn into a huge size for memchr.
    if (p >= limit) return limit;
    const void* z = std::memchr(b + p, 0, static_cast<std::size_t>(limit - p));
    return z ? static_cast<const unsigned char*>(z) - b : limit;
}

}  // namespace

// Keeps a pointer to the caller's rules, so the vector must outlive its use here and keep its
// order and size: patterns_ and next_ go by the same index. Each pattern is the word with its
// length byte in front, as names are stored in the form. "Caption" is searched as the byte 7 and
// seven letters, so a rule for "Cap" does not hit inside it.
void TFormPass::SetRules(std::vector<TReplaceRule>* rules) {
    rules_ = rules;
    patterns_.clear();
    if (!rules_) return;
    for (const TReplaceRule& r : *rules_) {
        std::string p(1, static_cast<char>(r.OldWord.size() & 0xFF));
        patterns_.push_back(p + r.OldWord);
    }
    // In next_, -2 means not searched yet, -1 no further hit in this form, and anything from 0 up
    // is the offset of the hit found ahead.
    next_.assign(rules_->size(), -2);
}

// The buffer stays the caller's. ProcessDfmFile uses it only if it holds at least kSizeLimit
// bytes, and otherwise takes one of its own.
void TFormPass::SetBuffer(char* buffer, std::size_t size) {
    buffer_ = buffer;
    bufferSize_ = size;
}

// Returns true when the form must be skipped, after telling the user; a size equal to the limit
// still passes.
bool TFormPass::CheckDfmSize(const std::string& fileName, std::int64_t size, std::int64_t limit) {
    if (size <= limit) return false;
    if (TRunHost* h = run_.Host())
        h->messageBox(fileName + " is to large.  The file size limit is " + std::to_string(limit) +
                          ".  It will be skipped.",
                      MsgDlgType::Error, mbOK);
    return true;
}

// The bytes are not copied, so the buffer must stay unchanged while hits are sought and context is
// shown. The cached hits are dropped, since their offsets belong to the form before.
void TFormPass::SetForm(const char* buffer, std::int64_t count) {
    form_ = buffer;
    count_ = count;
    walk_ = WalkForm(std::string_view(buffer, static_cast<std::size_t>(count)));
    next_.assign(rules_ ? rules_->size() : 0, -2);
}

// last is the offset of the final byte, not a count, and the search begins one byte after start,
// so -1 searches from the very beginning. Returns the offset of the pattern's first byte, or -1.
// With last 9 and a pattern of four bytes, the last possible start is 6.
std::int64_t TFormPass::SearchBuffer(std::string_view pattern, const char* buffer, std::int64_t last,
                                     bool ignoreCase, std::int64_t start) {
    const auto len = static_cast<std::int64_t>(pattern.size());
    if (len == 0) return -1;
    std::int64_t i = start + 1 < 0 ? 0 : start + 1;
    const std::int64_t lastStart = last - len + 1;  // the last offset where the whole pattern fits
    while (i <= lastStart) {
        // The first byte is compared exactly even when case is ignored. In the patterns of
        // SetRules it is the length, and folding it would let a length of 97 match one of 65.
        const void* p = std::memchr(buffer + i, static_cast<unsigned char>(pattern[0]),
                                    static_cast<std::size_t>(lastStart - i + 1));
        if (!p) return -1;
        i = static_cast<const char*>(p) - buffer;
        bool same = true;
        if (ignoreCase) {
            for (std::int64_t k = 1; k < len && same; ++k)
                same = upperAZ(buffer[i + k]) == upperAZ(pattern[static_cast<std::size_t>(k)]);
        } else {
            same = std::memcmp(buffer + i + 1, pattern.data() + 1, static_cast<std::size_t>(len - 1)) == 0;
        }
        if (same) return i;
        ++i;
    }
    return -1;
}

// position is the first character of the name and the type byte follows the name, so the caller
// must make sure that position + nameLength lies in the buffer. The extent counts from position
// over name, type and value: "Left" at 10 with a type 2 value has its type at 14, its value at 15,
// its end at 16, and so an extent of 6.
TDfmValue TFormPass::ReadDfmValue(const unsigned char* b, std::int64_t count, std::int64_t position,
                                  std::int64_t nameLength, const TFormName* property) {
    TDfmValue v;
    const std::int64_t t = position + nameLength;  // the type byte
    const unsigned char type = b[t];
    // The walk measured a confirmed property's value; else the value is read
    // by its type and as far as it lies in the buffer.
    const std::int64_t limit = property ? static_cast<std::int64_t>(property->end) : count;
    std::int64_t end = 0;  // the value's end by its type
    v.supported = true;
    switch (type) {
        case 1: case 11: {
            // A list's values or a set's names, up to the byte 0 that ends them.
            const std::int64_t stop = property ? limit - 1 : zeroFrom(b, t + 1, limit);
            const bool list = type == 1;
            v.display = list ? '(' : '[';
            v.display += list ? listItems(b, t + 1, stop) : setElements(b, t + 1, stop);
            v.display += list ? ')' : ']';
            // The closing byte 0 belongs to the value and must go with it.
            end = stop + 1;
            break;
        }
        case 2: case 3: case 4:
            v.display = std::to_string(integerFrom(b, type, t + 1, limit));
            end = t + 1 + (type == 2 ? 1 : type == 3 ? 2 : 4);
            break;
        case 6: case 7: {
            std::int64_t p = t + 1;
            v.display = std::string(nameFrom(b, p, limit));
            // Taken from the length as stored, not from the text as cut; the minimum at the end
            // brings it back into the buffer.
            end = t + 2 + (t + 1 < limit ? b[t + 1] : 0);
            break;
        }
        case 8: v.display = "False"; end = t + 1; break;
        case 9: v.display = "True"; end = t + 1; break;
        case 10: {
            // The data starts at t + 5, after the type byte and four bytes of length, so a length
            // of 300 ends at t + 305. The length is read unsigned and can not make the end go
            // backwards.
            const std::uint64_t n = littleEndian(b, t + 1, 4, limit);
            v.display = std::to_string(n) + " bytes of data";
            end = t + 5 + static_cast<std::int64_t>(n);
            break;
        }
        default: v.supported = false; return v;
    }
    // The walk's end overrides the one worked out by type. Without a confirmed property the extent
    // never becomes an edit, as ProcessDfmFile refuses every change in a form that was not
    // understood.
    if (property) end = limit;
    v.extent = std::min(end, count) - position;
    return v;
}

// Gives the nearest hit after start over all rules. Within one form start must only rise: going
// back without a new SetForm would pass over earlier hits, because the cached ones still lie
// ahead.
TDfmHit TFormPass::FindNextDfmWord(const char* buffer, std::int64_t count, std::int64_t start) {
    TDfmHit hit;
    if (!rules_) return hit;
    std::vector<TReplaceRule>& rules = *rules_;
    if (next_.size() != rules.size()) next_.assign(rules.size(), -2);
    std::int64_t best = -1;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TReplaceRule& r = rules[i];
        // A longer word's length byte would hold only its low 8 bits and
        // match a shorter name.
        if (r.OldWord.empty() || r.OldWord.size() > 255 || r.DfmMode == TDfmMode::dmTextOnly ||
            r.VerifyMode == TVerifyMode::vmDisabled)
            continue;
        std::int64_t& next = next_[i];
        // Searched again only once the search has passed the hit it found.
        if (next == -2 || (next >= 0 && next <= start))
            next = SearchBuffer(patterns_[i], buffer, count - 1, r.IgnoreCase, start);
        // The strict comparison lets the earlier rule of the list win when two rules hit at the
        // same offset.
        if (next >= 0 && (best < 0 || next < best)) {
            best = next;
            hit.ruleIndex = static_cast<int>(i);
        }
    }
    if (best < 0) return TDfmHit();

    TReplaceRule& rule = rules[static_cast<std::size_t>(hit.ruleIndex)];
    // best is the offset of the length byte, while position is the first character after it.
    hit.position = best + 1;
    hit.oldLength = static_cast<std::int64_t>(rule.OldWord.size());
    // Taken from the buffer, since with IgnoreCase the form may spell the word differently from
    // the rule.
    hit.oldText.assign(buffer + hit.position, static_cast<std::size_t>(hit.oldLength));
    hit.newWord = rule.NewWord;
    hit.verify = rule.VerifyMode == TVerifyMode::vmAsk;
    // The name is looked up by its length byte. It stays null when the walk knows no name there,
    // for example when the same bytes occur inside data.
    if (walk_.understood) hit.name = walk_.NameAt(static_cast<std::uint32_t>(best));

    // A deletion reads the value after the name: of a property the walk
    // confirms, or of any hit in a form the walk does not understand.
    const bool property = hit.name && hit.name->role == TFormNameRole::Property;
    if (rule.DeleteWord && (property || !walk_.understood) && hit.position + hit.oldLength < count) {
        const TDfmValue v = ReadDfmValue(reinterpret_cast<const unsigned char*>(buffer), count, hit.position,
                                         hit.oldLength, property ? hit.name : nullptr);
        if (!v.supported) {
            if (TRunHost* h = run_.Host())
                h->messageBox("Can not delete \"" + hit.oldText + "\" because it has an unsupported datatype.",
                              MsgDlgType::Error, mbOK);
            rule.VerifyMode = TVerifyMode::vmDisabled;
            rule.DeleteWord = false;
            return TDfmHit();
        }
        // A positive extent is what marks the hit as a deletion for ProcessDfmFile, and the new
        // word then carries the value's text for the question and the results.
        hit.extent = v.extent;
        hit.newWord = v.display;
    }
    return hit;
}

// Fills the run's context lines and returns a reference to them, so the next call replaces what
// this one gave.
const std::vector<std::string>& TFormPass::ShowHexContext(std::int64_t position, std::int64_t count) {
    std::vector<std::string>& ctx = run_.FContextLines;
    ctx.clear();
    // A hit can not be at 0, because its length byte comes before it.
    if (position <= 0 || !form_) return ctx;
    const std::int64_t hitLine = position / 16 + 1;
    ctx.emplace_back("         0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    const auto* bytes = reinterpret_cast<const unsigned char*>(form_);
    for (std::int64_t n = hitLine - 2; n <= hitLine + 2; ++n) {
        if (n < 1 || (n > hitLine && n >= count / 16 + 2)) continue;
        const std::int64_t offset = (n - 1) * 16;
        // The last line may be short: at offset 304 of 310 bytes only 6 are left. The clamp keeps
        // FormatHexLine from reading past the form.
        const std::int64_t inLine = std::clamp<std::int64_t>(count - offset, 0, 16);
        ctx.push_back(FormatHexLine(static_cast<std::uint64_t>(offset), bytes + offset,
                                    static_cast<std::size_t>(inLine), kHexDotShown));
    }
    ctx.emplace_back();
    return ctx;
}

// --- the pass --------------------------------------------------------------------------

void TFormPass::writeHeader(bool& headerWritten, bool findOnly) {
    // The flag belongs to one ProcessDfmFile call, so the header comes once per file, just before
    // its first results line.
    if (headerWritten) return;
    headerWritten = true;
    const TTextFile& f = *file_;
    run_.AddResult(" ");
    if (findOnly) {
        run_.AddResult(f.sourcePath);
        run_.AddResult("  Offset   Search Value");
    } else {
        run_.AddResult(f.sourcePath + " -> " + f.destPath);
        run_.AddResult("  Offset   Old Value -> New Value");
    }
    run_.AddResult("  ------   " + std::string(22, '-'));
}

void TFormPass::reportFailure(const std::string& box, const std::string& reason, bool& headerWritten) {
    ReportFileFailure(run_, *file_, box, reason, headerWritten);
}

// Changes are counted as they are accepted, before anything is written. When the form is not
// written after all, the total goes back to its value before the file; the results lines already
// added stay.
void TFormPass::takeBackChanges(std::int64_t changesAtStart) {
    if (run_.FChangeCount == changesAtStart) return;
    run_.FChangeCount = changesAtStart;
    if (TRunHost* h = run_.Host()) h->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
}

// Writes the whole form and reports a failure itself, so the caller only has to put the change
// count right. In the same folder the file is opened through the folder handle already held, else
// by its destination path.
bool TFormPass::writeForm(std::string_view bytes, bool& headerWritten) {
    const TTextFile& f = *file_;
    const bool sameDir = run_.Options.FSameDir;
    plat::ReplacingFile out;
    const plat::PathFolder& folder = f.source->folder;
    int err = sameDir ? out.openAt(folder.fd.get(), folder.hostFolder, folder.name, f.tempName, &f.source->file)
                      : out.open(f.destFile);
    if (err == plat::kErrSymbolicLink) {
        ReportFileFailure(run_, f, {}, kDestinationIsALink, headerWritten);
        return false;
    }
    // err keeps the first failure and each step runs only after success, so an incompletely
    // written file is never committed.
    if (!err) err = out.write(bytes);
    if (!err) err = out.commit(false);
    if (!err) {
        // A hex dump that follows reads the form as written, now under the
        // source's name in the folder held.
        if (sameDir) f.source->file.openNoLinksAt(folder.fd.get(), folder.name);
        return true;
    }
    out.discard();
    const std::string reason = reasonOf(err);
    const std::string left = WhereReplaceLeft(out, sameDir ? "" : "the old file");
    if (sameDir)
        reportFailure("Could not replace " + f.sourcePath + ". " + reason + ".",
                      "error replacing: " + reason + ", file not changed" + left, headerWritten);
    else
        reportFailure("Error writing " + f.destPath + ". " + reason + ".",
                      "error writing: " + reason + ", no destination written" + left, headerWritten);
    return false;
}

// Returns false only for a form over the size limit. Failures and a cancelled run return true as
// well; the first are told through the message box or the results, the second through cancelled.
bool TFormPass::ProcessDfmFile(const TTextFile& file, bool& cancelled) {
    cancelled = false;
    bool headerWritten = false;
    const TRunOptions& o = run_.Options;
    TRunHost* host = run_.Host();
    // writeHeader, reportFailure and writeForm read the file from here, so this must be set before
    // any of them is called.
    file_ = &file;

    if (!o.FFindOnly && !o.FNoResults && host)
        host->setHint(o.FSameDir ? "Replacing: " + file.sourcePath : "Building: " + file.destPath);

    // The source as the driver opened it, read only through that handle; the
    // write-access test stays, as the pass has always opened a form for
    // reading and writing.
    if (!file.source || !file.source->IsOpen() || !file.source->file.writable()) {
        if (host) host->messageBox("Error opening " + file.sourcePath + ".", MsgDlgType::Error, mbOK);
        return true;
    }
    const plat::ReadOnlyFile& in = file.source->file;
    if (host) host->clearMemo();
    const std::int64_t size = in.size();
    // The file's progress bar moves about once for each tenth of the form.
    const std::int64_t step = size / 10;
    std::int64_t nextMark = step;

    char* buffer = buffer_;
    if (!buffer || bufferSize_ < static_cast<std::size_t>(kSizeLimit)) {
        // Kept in the object, so later files use the same memory again.
        ownBuffer_.resize(static_cast<std::size_t>(kSizeLimit));
        buffer = ownBuffer_.data();
    }
    int readError = 0;
    // From the start, whatever has read the file before.
    std::int64_t count = in.readAt(0, buffer, kSizeLimit);
    if (count < 0) {
        // EIO stands in when errno is 0, as readError must not be 0 after a failed read.
        readError = errno ? errno : EIO;
        count = 0;
    }
    // A full buffer does not tell whether the file ends there. One more byte is tried: none means
    // a form of exactly the limit, which is accepted.
    if (!readError && count == kSizeLimit) {
        // A form cut at the limit would lose its end when written back.
        char extra;
        const std::int64_t got = in.readAt(kSizeLimit, &extra, 1);
        if (got < 0) readError = errno ? errno : EIO;
        if (got > 0) {
            // One more than the limit is the smallest size now proven, and enough for CheckDfmSize
            // to show its message.
            CheckDfmSize(file.sourcePath, kSizeLimit + 1, kSizeLimit);
            return false;
        }
    }
    if (readError) {
        const std::string reason = reasonOf(readError);
        reportFailure("Error reading " + file.sourcePath + ". " + reason + ".",
                      "error reading: " + reason +
                          (o.FSameDir ? ", file not changed" : ", no destination written"),
                      headerWritten);
        return true;
    }

    run_.FFileScale = TRunState::ScaleFor(count);
    const int fileMax = TRunState::BarPosition(count, run_.FFileScale);
    if (host) {
        host->setProgress(TProgressBar::File, 0);
        host->setProgressMax(TProgressBar::File, fileMax);
    }
    run_.FBytesDone += count;
    if (o.FVerbose && host) {
        host->addMemoLine("Processing: " + ExtractFileName(file.sourcePath) + "  " + std::to_string(count) + " bytes");
        host->addMemoLine("");
    }

    const bool writing = !o.FFindOnly;
    if (writing && !o.FSameDir) {
        // A destination that is the source itself (the same folder spelled
        // otherwise, a hard link), or another file of the run, would be
        // overwritten by this one.
        plat::FileIdentity read, dest;
        // Compares device and inode, not names, so two spellings of one file are caught; a
        // destination that does not exist yet can not be the source.
        if (in.identity(read) && plat::entryIdentity(file.destFile, dest) && dest.exists &&
            dest.device == read.device && dest.inode == read.inode) {
            reportFailure("Can not write \"" + file.destPath + "\": it is the source file \"" + file.sourcePath +
                              "\" itself.",
                          "destination is the source file itself, skipped", headerWritten);
            return true;
        }
        if (sources_ && sources_->WouldReplace(file.destFile)) {
            reportFailure("Can not write \"" + file.destPath + "\": it would replace a source file of the run.",
                          "form file not written: it would replace a source file of the run", headerWritten);
            return true;
        }
    }

    SetForm(buffer, count);
    const std::int64_t changesAtStart = run_.FChangeCount;
    std::vector<TFormEdit> edits;
    std::int64_t removedEnd = 0;  // the end of the last property whose deletion was taken
    std::int64_t hitEnd = 0;
    // Only gives the reference something to bind to when no rules are set; FindNextDfmWord then
    // finds nothing, and the list is never indexed.
    static const std::vector<TReplaceRule> noRules;
    const std::vector<TReplaceRule>& rules = rules_ ? *rules_ : noRules;

    // The buffer stays as read during the whole loop, so the offsets in edits all count from the
    // original bytes, whatever the lengths of the new names.
    for (TDfmHit hit = FindNextDfmWord(buffer, count, -1); hit.position >= 0;
         hit = FindNextDfmWord(buffer, count, hit.position)) {
        if (run_.CheckCancel()) {
            cancelled = true;
            break;
        }
        const TReplaceRule& rule = rules[static_cast<std::size_t>(hit.ruleIndex)];
        // Messages give the offset of the name's first character, one more than the offset stored
        // in the edit.
        const std::string at = hex6(hit.position);
        // Find-only mode lists every hit, including bytes that the walk does not know as a name,
        // and asks nothing.
        if (o.FFindOnly) {
            writeHeader(headerWritten, true);
            if (o.FVerbose && host) host->addMemoLine(hit.oldText + " @ " + at + " Hex");
            run_.AddResult("  " + at + "   " + hit.oldText);
            ++run_.FChangeCount;
            if (host) host->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
            hitEnd = hit.position + hit.oldLength;
        } else if (hit.position - 1 >= removedEnd) {  // else it went with a deleted property
            const bool deletion = hit.extent > 0;
            // A note is the reason for leaving the hit alone: once it is set there is no question,
            // no count and no edit. The first reason that fits is taken. The limit of 255 comes
            // from the single length byte in front of a name.
            const char* note = nullptr;
            if (!walk_.understood)
                note = rule.DeleteWord ? "NOT DELETED (form file not understood)"
                                       : "NOT REPLACED (form file not understood)";
            else if (rule.DeleteWord ? !deletion : !hit.name)
                note = rule.DeleteWord ? "NOT DELETED (not a property in the form)"
                                       : "NOT REPLACED (not a name in the form)";
            else if (!deletion && hit.newWord.size() > 255)
                note = "NOT REPLACED (new name longer than 255 bytes)";

            if (!note && hit.verify) {
                if (host) host->clearMemo();
                ShowHexContext(hit.position, count);
                if (host)
                    for (const std::string& l : run_.FContextLines) host->addMemoLine(l);
                const std::string question =
                    deletion ? "Delete \"" + hit.oldText + "\" including its assignment \"" + hit.newWord + "\" at " +
                                   at + "?"
                             : "Replace \"" + hit.oldText + "\" with \"" + hit.newWord + "\" at " + at + "?";
                // Without a host nobody can be asked, and the change is made.
                const TConfirmAnswer a = host ? host->confirm(question) : TConfirmAnswer::Yes;
                // The run's own flags are set as well, so the stop reaches beyond this file; the
                // hit in question leaves no edit behind.
                if (a == TConfirmAnswer::Cancel) {
                    run_.FRunning = false;
                    run_.FCancelled = true;
                    cancelled = true;
                    break;
                }
                // Changed through rules_, because rules is a const view. All stops the questions
                // for this rule, and Ignore makes FindNextDfmWord pass it over; both also hold for
                // later files that use the same list.
                TReplaceRule& r = (*rules_)[static_cast<std::size_t>(hit.ruleIndex)];
                if (a == TConfirmAnswer::All) r.VerifyMode = TVerifyMode::vmNone;
                if (a == TConfirmAnswer::Ignore) r.VerifyMode = TVerifyMode::vmDisabled;
                // Yes and All leave the note null, so the hit goes on to be changed below.
                if (a == TConfirmAnswer::No) note = deletion ? "NOT DELETED" : "NOT REPLACED";
                if (a == TConfirmAnswer::Ignore)
                    note = deletion ? "NOT DELETED, NO FURTHER DELETIONS" : "NOT REPLACED, NO FURTHER REPLACEMENTS";
                if (host) host->clearMemo();
            }

            if (note) {
                if (!o.FNoResults) {
                    writeHeader(headerWritten, false);
                    run_.AddResult("  " + at + ":  " + hit.oldText + " -> " + note);
                }
            } else {
                const std::string newWord =
                    deletion ? "DELETED INCLUDING ASSIGNMENT \"" + hit.newWord + "\"" : hit.newWord;
                if (o.FVerbose && host) host->addMemoLine(hit.oldText + " -> " + newWord + " @ " + at + " Hex");
                if (!o.FNoResults) {
                    writeHeader(headerWritten, false);
                    run_.AddResult("  " + at + ":  " + hit.oldText + " -> " + newWord);
                }
                // Counted before the form is written; takeBackChanges undoes it if the run is
                // cancelled, the check fails or the write fails.
                ++run_.FChangeCount;
                if (host) host->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
                // The edit points at the length byte, one before position, because a new name may
                // need a new length too.
                edits.push_back({static_cast<std::uint32_t>(hit.position - 1), deletion, deletion ? "" : hit.newWord});
                // The name can not be null here: a deletion that got past the notes lies in an
                // understood form, and there only a confirmed property gets an extent. Later hits
                // that start before this end are dropped, as their bytes are already going.
                if (deletion) removedEnd = hit.name->end;
                hitEnd = hit.position + (deletion ? hit.extent : hit.oldLength);
            }
        }
        if (hitEnd > nextMark) {
            if (host) host->setProgress(TProgressBar::File, TRunState::BarPosition(hitEnd, run_.FFileScale));
            nextMark += step;
        }
    }

    if (!cancelled && host) {
        host->setProgress(TProgressBar::File, fileMax);
        host->setProgress(TProgressBar::Total, TRunState::BarPosition(run_.FBytesDone, run_.FTotalScale));
    }
    // Names the file even when nothing was hit. With FNoResults the loop writes no header, so a
    // changed form is named here too.
    if (!headerWritten) {
        run_.AddResult(" ");
        run_.AddResult(file.sourcePath + " -> " + file.destPath);
    }
    if (!writing) return true;

    if (cancelled) {
        // Half a form is a corrupt form: nothing is written.
        if (!edits.empty()) {
            takeBackChanges(changesAtStart);
            run_.AddResult(file.sourcePath + " -> " + (o.FSameDir ? file.sourcePath : file.destPath) +
                           " [form file not changed: run cancelled]");
        }
        return true;
    }
    if (edits.empty()) {
        // The destination gets every form, as it gets every text file.
        if (!o.FSameDir) writeForm(std::string_view(buffer, static_cast<std::size_t>(count)), headerWritten);
        return true;
    }
    // The new form is built in newForm_ and the buffer is left alone. If this fails, nothing is
    // written, not even an unchanged copy to a separate destination.
    if (!ApplyFormEdits(std::string_view(buffer, static_cast<std::size_t>(count)), walk_, edits, newForm_)) {
        takeBackChanges(changesAtStart);
        reportFailure("The changed form " + file.sourcePath + " did not read back as expected: " +
                          (o.FSameDir ? std::string("it was not changed.") : file.destPath + " was not written."),
                      "form file not changed: check failed", headerWritten);
        return true;
    }
    // writeForm has already reported the reason, so only the count is left to put right.
    if (!writeForm(newForm_, headerWritten)) takeBackChanges(changesAtStart);
    return true;
}
