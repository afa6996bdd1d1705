#include "multireplace/TextPass.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "multireplace/ZQUtil.h"
#include "platform/fileops.h"
#include "platform/replacefile.h"
#include "platform/winpath.h"

namespace {

constexpr std::size_t kReadBlock = 1 << 20;
constexpr std::size_t kContextLines = 6;

// A number right-aligned in its column; a longer number is shown whole.
void appendPadded(std::string& out, std::int64_t n, std::int64_t width) {
    char digits[24];
    const auto len = std::to_chars(digits, digits + sizeof digits, n).ptr - digits;
    if (len < width) out.append(static_cast<std::size_t>(width - len), ' ');
    out.append(digits, static_cast<std::size_t>(len));
}

std::string reasonOf(int err) { return plat::replaceErrorText(err); }

}  // namespace

// --- TSourceFile --------------------------------------------------------------------

int TSourceFile::Open(const std::string& winPath) {
    const std::size_t cut = winPath.find_last_of("\\/");
    const bool absolute = winPath.size() > 3 && winPath[1] == ':' && winPath[2] == '\\';
    if (absolute && folder.fd && cut == folderWin_.size() && winPath.compare(0, cut, folderWin_) == 0) {
        // A folder reached without a link stays the folder it was, whatever
        // its name leads to meanwhile: nothing outside is reached through it.
        std::string name = plat::winNameToHost(std::string_view(winPath).substr(cut + 1));
        const int err = file.openNoLinksAt(folder.fd.get(), name);
        if (err != ENOENT) {
            folder.name = std::move(name);
            folder.hostPath = folder.hostFolder;
            if (folder.hostPath.empty() || folder.hostPath.back() != '/') folder.hostPath += '/';
            folder.hostPath += folder.name;
            return err;
        }
        // Not as spelled: the whole look-up (a name in another case).
    }
    const int err = file.openNoLinks(winPath, &folder);
    if (err == 0 && absolute && cut != std::string::npos)
        folderWin_.assign(winPath, 0, cut);
    else
        folderWin_.clear();
    return err;
}

// --- TLineReader --------------------------------------------------------------------

TLineReader::TLineReader(plat::ReadOnlyFile& file, std::string& buffer) : file_(file), buffer_(buffer) {
    if (buffer_.size() < kReadBlock) buffer_.resize(kReadBlock);
}

bool TLineReader::next(std::string_view& line, std::string_view& end) {
    for (;;) {
        if (crOnly_) {
            // No LF in the whole file: its lines end at CR.
            if (pos_ == end_) return false;
            const void* p = std::memchr(buffer_.data() + pos_, '\r', end_ - pos_);
            const std::size_t cr = p ? static_cast<std::size_t>(static_cast<const char*>(p) - buffer_.data()) : end_;
            line = std::string_view(buffer_.data() + pos_, cr - pos_);
            end = p ? std::string_view(buffer_.data() + cr, 1) : std::string_view();
            pos_ = scan_ = p ? cr + 1 : end_;
            return true;
        }
        if (const void* p = std::memchr(buffer_.data() + scan_, '\n', end_ - scan_)) {
            const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(p) - buffer_.data());
            std::size_t len = lf - pos_;
            std::size_t endLen = 1;
            if (len > 0 && buffer_[lf - 1] == '\r') {
                --len;
                endLen = 2;
            }
            line = std::string_view(buffer_.data() + pos_, len);
            end = std::string_view(buffer_.data() + pos_ + len, endLen);
            pos_ = scan_ = lf + 1;
            sawLF_ = true;
            return true;
        }
        scan_ = end_;
        if (eof_ || error_) {
            if (error_ || pos_ == end_) return false;
            if (!sawLF_ && std::memchr(buffer_.data() + pos_, '\r', end_ - pos_)) {
                // The whole file is in the buffer and holds no LF, but CRs.
                crOnly_ = true;
                continue;
            }
            // The last line, without a line end.
            line = std::string_view(buffer_.data() + pos_, end_ - pos_);
            end = {};
            pos_ = scan_ = end_;
            return true;
        }
        // The unfinished line to the front; a line longer than the buffer grows it.
        if (pos_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
            end_ -= pos_;
            scan_ -= pos_;
            pos_ = 0;
        }
        if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::int64_t got = file_.read(buffer_.data() + end_, static_cast<std::int64_t>(buffer_.size() - end_));
        if (got < 0) {
            error_ = errno ? errno : EIO;
            return false;
        }
        if (got == 0) eof_ = true;
        end_ += static_cast<std::size_t>(got);
    }
}

// --- TTextPass ------------------------------------------------------------------------

void TTextPass::ShowLineCount() {
    if (run_.FLineCount % 50 != 0) return;
    if (TRunHost* h = run_.Host()) h->setLabel(TProcessLabel::NumLines, std::to_string(run_.FLineCount));
}

void TTextPass::writeLine(std::string_view line, std::string_view end) {
    if (!writing_) return;
    if (needEnd_) out_.write(defaultEnd_);
    out_.write(line);
    out_.write(end);
    needEnd_ = end.empty();
}

void TTextPass::pushContext(std::int64_t lineNumber, std::string_view line) {
    // The oldest entry is reused for the newest, so a line costs no allocation.
    std::vector<std::string>& ctx = run_.FContextLines;
    if (ctx.size() < kContextLines) {
        ctx.emplace_back();
    } else {
        std::rotate(ctx.begin(), ctx.begin() + 1, ctx.end());
        if (ctx.size() > kContextLines) ctx.resize(kContextLines);
    }
    std::string& s = ctx.back();
    s.clear();
    appendPadded(s, lineNumber, 6);
    s += ": ";
    s.append(line);
}

void TTextPass::verbose(const char* mark, std::string_view line) {
    if (!run_.Options.FVerbose) return;
    if (TRunHost* h = run_.Host()) {
        std::string text(mark);
        text += '\t';
        text.append(line);
        h->addMemoLine(text);
    }
}

void ReportFileFailure(TRunState& run, const TTextFile& file, const std::string& box, const std::string& reason,
                       bool& headerWritten) {
    if (TRunHost* h = run.Host(); h && !box.empty()) h->messageBox(box, MsgDlgType::Error, mbOK);
    if (!headerWritten) run.AddResult(" ");
    headerWritten = true;
    run.AddResult(file.sourcePath + " -> " + (run.Options.FSameDir ? file.sourcePath : file.destPath) + " [" + reason +
                  "]");
}

std::string WhereReplaceLeft(const plat::ReplacingFile& out, const std::string& what) {
    std::string text;
    if (const std::string at = out.targetLeftAt(); !at.empty())
        text += ", " + (what.empty() ? std::string() : what + " ") + "now at " + at;
    if (const std::string at = out.newLeftAt(); !at.empty()) text += ", new text left at " + at;
    return text;
}

void TTextPass::reportFailure(const std::string& box, const std::string& reason, bool& headerWritten) {
    ReportFileFailure(run_, *file_, box, reason, headerWritten);
}

bool TTextPass::ProcessTextFile(const TTextFile& file, bool& cancelled) {
    cancelled = false;
    bool headerWritten = false;
    const TRunOptions& o = run_.Options;
    TRunHost* host = run_.Host();
    file_ = &file;
    const std::string& shownDest = o.FSameDir ? file.sourcePath : file.destPath;

    if (!o.FFindOnly && !o.FNoResults && host)
        host->setHint(o.FSameDir ? "Replacing: " + file.sourcePath : "Building: " + file.destPath);

    // The source as the driver opened it, read only through that handle.
    if (!file.source || !file.source->IsOpen()) {
        if (host) host->messageBox("Error opening " + file.sourcePath + ".", MsgDlgType::Error, mbOK);
        return false;
    }
    TSourceFile& source = *file.source;
    plat::ReadOnlyFile& in = source.file;

    run_.FFileScale = TRunState::ScaleFor(file.size);
    const int fileMax = TRunState::BarPosition(file.size, run_.FFileScale);
    if (host) {
        host->setProgress(TProgressBar::File, 0);
        host->setProgressMax(TProgressBar::File, fileMax);
    }
    run_.FBytesDone += file.size;

    plat::ReplacingFile& out = out_;
    // However the pass ends (an exception included), an unfinished new file goes.
    struct DiscardUnfinished {
        plat::ReplacingFile& file;
        ~DiscardUnfinished() { file.discard(); }
    } discardUnfinished{out};
    writing_ = !o.FFindOnly;
    needEnd_ = false;
    defaultEnd_ = "\n";
    if (writing_) {
        // Under same-directory update the file replaced is the one read, in
        // the folder it was read from.
        const int err = o.FSameDir ? out.openAt(source.folder.fd.get(), source.folder.hostFolder, source.folder.name,
                                                file.tempName, &in)
                                   : out.open(file.destFile);
        // A destination that is the source itself (the same folder spelled
        // otherwise, a hard link) would be overwritten by its own copy. Once
        // opened, the writer knows the file it replaces; one it refused (a
        // read-only source) is looked up.
        const auto isTheSource = [&] {
            plat::FileIdentity read, dest;
            if (o.FSameDir || err == plat::kErrSymbolicLink || !in.identity(read)) return false;
            if (!err) return out.targetIs(read);
            return plat::entryIdentity(file.destFile, dest) && dest.exists && dest.device == read.device &&
                   dest.inode == read.inode;
        };
        if (isTheSource()) {
            out.discard();
            reportFailure("Can not write \"" + file.destPath + "\": it is the source file \"" + file.sourcePath +
                              "\" itself.",
                          "destination is the source file itself, skipped", headerWritten);
            return false;
        }
        if (err == plat::kErrSymbolicLink) {
            ReportFileFailure(run_, file, {}, kDestinationIsALink, headerWritten);
            return false;
        }
        if (err == plat::kErrChangedDuringRun) {
            reportFailure("Could not replace " + shownDest + ". " + reasonOf(err) + ".",
                          reasonOf(err) + (o.FSameDir ? ", file not changed" : ", no destination written"),
                          headerWritten);
            return false;
        }
        if (err) {
            // A source that cannot be replaced (read-only, its folder gone or
            // now a link) is named as itself, the new file beside it otherwise.
            const std::string& what = o.FSameDir && out.failedOnTarget() ? file.sourcePath : file.destPath;
            if (host) host->messageBox("Error opening " + what + ".", MsgDlgType::Error, mbOK);
            return false;
        }
    }

    if (host) host->clearMemo();
    run_.FContextLines.clear();

    const std::int64_t changesAtStart = run_.FChangeCount;
    TLineReader reader(in, readBuffer_);
    std::int64_t lineNumber = 0;
    std::int64_t charsRead = 0;
    const std::int64_t step = file.size / 20;
    std::int64_t nextMark = step;
    std::uint8_t depth = 0;
    bool atEnd = false;
    int readError = 0, writeError = 0;
    std::string_view line, end;

    for (;;) {
        if (run_.CheckCancel()) {
            cancelled = true;
            break;
        }
        if (!reader.next(line, end)) {
            readError = reader.error();
            atEnd = readError == 0;
            break;
        }
        ++lineNumber;
        ++run_.FLineCount;
        ShowLineCount();
        if (!end.empty()) defaultEnd_.assign(end);
        pushContext(lineNumber, line);
        charsRead += static_cast<std::int64_t>(line.size());
        if (charsRead > nextMark) {
            if (host) host->setProgress(TProgressBar::File, TRunState::BarPosition(charsRead, run_.FFileScale));
            nextMark += step;
        }
        if (line.empty()) {
            writeLine(line, end);  // no rule sees an empty line
        } else {
            const TLineResult r = matcher_.ReplaceInLine(line, file.sourcePath, file.destPath, lineNumber, depth,
                                                         headerWritten, cancelled, output_);
            if (cancelled) break;  // the line is not written
            switch (r) {
                case TLineResult::Unchanged:
                    writeLine(output_, end);
                    verbose("", line);
                    break;
                case TLineResult::Changed:
                    writeLine(output_, end);
                    verbose("*", output_);
                    break;
                case TLineResult::LineReplaced:
                    WriteLabeledLines(end, lineNumber, headerWritten, reader);
                    if (reader.error()) readError = reader.error();
                    break;
            }
        }
        if (readError) break;
        if (writing_ && (writeError = out.error())) break;
    }

    if (readError || writeError) {
        out.discard();
        run_.FChangeCount = changesAtStart;
        if (host) host->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
        const std::string& what = readError ? file.sourcePath : file.destPath;
        const std::string reason = reasonOf(readError ? readError : writeError);
        reportFailure((readError ? "Error reading " : "Error writing ") + what + ". " + reason + ".",
                      (readError ? "error reading: " : "error writing: ") + reason +
                          (o.FSameDir ? ", file not changed" : ", no destination written"),
                      headerWritten);
        return false;
    }

    if (atEnd && host) {
        host->setProgress(TProgressBar::File, fileMax);
        host->setProgress(TProgressBar::Total, TRunState::BarPosition(run_.FBytesDone, run_.FTotalScale));
    }

    if (writing_) {
        // Same-directory update: the new file takes the source's place in one
        // step, and only when the whole file was converted; a stopped file
        // leaves it beside the untouched source. A destination keeps what was
        // written before a stop. No flush to the disk per file: it made a run
        // over a tree several times slower than the run itself, and the file
        // systems in use (ext4 by default, btrfs) write out a file renamed over
        // another before the rename itself, as sed -i relies on too.
        const int err = o.FSameDir && cancelled ? out.keep() : out.commit(false);
        if (err) {
            run_.FChangeCount = changesAtStart;
            if (host) host->setLabel(TProcessLabel::TotNum, std::to_string(run_.FChangeCount));
            const std::string reason = reasonOf(err);
            const std::string left = WhereReplaceLeft(out, o.FSameDir ? "" : "the old file");
            if (o.FSameDir && !cancelled)
                reportFailure("Could not replace " + file.sourcePath + ". " + reason + ".",
                              "error replacing: " + reason + ", file not changed" + left, headerWritten);
            else
                reportFailure("Error writing " + file.destPath + ". " + reason + ".",
                              "error writing: " + reason +
                                  (o.FSameDir ? ", file not changed" : ", no destination written") + left,
                              headerWritten);
            return false;
        }
    }

    if (!headerWritten) {
        run_.AddResult(" ");
        if (o.FFindOnly)
            run_.AddResult(file.sourcePath + " [Nothing Found]");
        else
            run_.AddResult(file.sourcePath + " -> " + shownDest + " [Nothing Replaced]");
    }
    return true;
}

void TTextPass::WriteLabeledLines(std::string_view end, std::int64_t& lineNumber,
                                  bool& headerWritten, TLineReader& reader) {
    const TRunOptions& o = run_.Options;
    const std::int64_t n = matcher_.FRLCount;
    const std::string& label = matcher_.FRLLabel;
    // The current line as the matcher hands it back; the reader's view of it
    // does not outlive the lines dropped below.
    const std::string current = output_;
    const std::string currentEnd(end);

    if (n == 0) {
        writeLine(current, currentEnd);
        verbose("", current);
    }

    const bool listResults = !o.FNoResults;
    std::string countText = n == LineCountInsertBefore ? std::string("-0") : std::to_string(n);
    // Padded to its column; a longer count is shown whole, as the numbers beside it.
    std::string column = "  RL:" + countText;
    if (column.size() < 8) column.resize(8, ' ');
    if (listLines_) {
        for (std::size_t i = 1; i < listLines_->size(); ++i) {
            const std::string& memoLine = (*listLines_)[i];
            if (memoLine.find(label) == std::string::npos) continue;
            const std::string_view text = std::string_view(memoLine).substr(std::min(label.size(), memoLine.size()));
            writeLine(text, currentEnd);
            verbose("I", text);
            if (!listResults) continue;
            if (!headerWritten) {
                run_.AddResult(" ");
                run_.AddResult(file_->sourcePath + " -> " + (o.FSameDir ? file_->sourcePath : file_->destPath));
                run_.AddResult("   Line  Pos   Old Value -> New Value");
                run_.AddResult("  -----  ---   " + std::string(22, '-'));
                headerWritten = true;
            }
            std::string result = "  ";
            appendPadded(result, lineNumber, 5);
            result += column;
            result.append(text);
            run_.AddResult(std::move(result));
        }
    }

    // The lines the rule drops after the current one; the end of the file
    // ends the dropping.
    const std::int64_t drop = (n == 0 || n == LineCountInsertBefore) ? 0 : n < 0 ? -n : n - 1;
    std::string_view skipped, skippedEnd;
    for (std::int64_t i = 0; i < drop; ++i) {
        if (!reader.next(skipped, skippedEnd)) break;
        ++lineNumber;
        ++run_.FLineCount;
        if (!skippedEnd.empty()) defaultEnd_.assign(skippedEnd);
    }

    if (n < 0) {
        writeLine(current, currentEnd);
        verbose("", current);
    }
}
