// The *.ZQ configuration reader (its steps, not the window). The input is
// read twice: as the text of a configuration file, and as a set-up to write
// and read back (line 1: the check boxes set, by letter: f v n s d h x for
// find-only, verbose, no results, same folder, sub-folders, hex dump, exclude
// comments; then source path, destination path, sub-folder mask, in-text and
// end-of-line comment indicators; then one line each: "+name" a source file,
// anything else a replacement-list line).
// What must hold: a file that does not start with its first header is
// corrupted and gives no steps; the steps come in the sections' order, never
// outnumber the lines, and carry only text the file holds; split lines hold no
// line end and join back to the same lines; a set-up written and read back
// is the same set-up (empty list lines dropped), whenever none of its texts
// can be mistaken for the format's own lines.
#include <array>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/ZQConfig.h"

namespace {

const std::array<const char*, 5> kHeaders = {"[SourceDir]", "[SourceFiles]", "[DestDir]", "[ReplacementList]", "[Options]"};
const std::array<const char*, 10> kKeys = {"FindOnly=",     "Verbose=",        "NoResults=",         "SameDir=",
                                           "SubDirs=",      "HexDump=",        "ExcludeComments=",   "InTextCmntDelim=",
                                           "EndOfLineCmntDelim=", "SubDirsMask="};

bool hasLineEnd(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void checkSplitJoin(std::string_view text) {
    const auto lines = SplitTextLines(text);
    for (const auto& l : lines) FUZZ_CHECK_MSG(!hasLineEnd(l), fuzz::shown(text));
    const std::string joined = JoinConfigLines(lines);
    FUZZ_CHECK_MSG(SplitTextLines(joined) == lines, fuzz::shown(text));
    // Every line end of the text ends one line; a last line without an end counts too.
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++ends;
    const bool openLast = !text.empty() && text.back() != '\n' && text.back() != '\r';
    FUZZ_CHECK_MSG(lines.size() == ends + (openLast ? 1 : 0), fuzz::shown(text));
}

void checkReading(const std::vector<std::string>& lines) {
    const ZQConfigReading r = ReadConfigLines(lines);
    const bool corrupted = lines.size() < 2 || lines[0] != "[SourceDir]";
    FUZZ_CHECK(r.corrupted == corrupted);
    if (corrupted) {
        FUZZ_CHECK(r.steps.empty());
        return;
    }
    FUZZ_CHECK(r.steps.size() <= lines.size());
    // Section steps in the sections' order, then the options; each section's
    // text is one of its lines as it stands, in file order.
    int lastSection = -1;
    bool inOptions = false;
    std::size_t next = 1;
    for (const ZQStep& s : r.steps) {
        int section = -1;
        switch (s.kind) {
        case ZQStep::SourcePath: section = 0; break;
        case ZQStep::SourceFile: section = 1; break;
        case ZQStep::DestPath: section = 2; break;
        case ZQStep::ReplacementLine: section = 3; break;
        case ZQStep::Check:
        case ZQStep::TextValue: inOptions = true; break;
        }
        if (section >= 0) {
            FUZZ_CHECK(!inOptions && section >= lastSection);
            lastSection = section;
            FUZZ_CHECK(!s.text.empty());
            while (next < lines.size() && lines[next] != s.text) ++next;
            FUZZ_CHECK_MSG(next < lines.size(), fuzz::shown(s.text));
            ++next;
        } else if (s.kind == ZQStep::TextValue) {
            FUZZ_CHECK(!s.text.empty());
            bool fromALine = false;
            for (std::size_t i = next; i < lines.size() && !fromALine; ++i) {
                const auto& l = lines[i];
                const std::size_t eq = l.find('=');
                fromALine = eq != std::string::npos && l.compare(eq + 1, std::string::npos, s.text) == 0;
            }
            FUZZ_CHECK_MSG(fromALine, fuzz::shown(s.text));
        }
    }
}

// The set-up as the window would hold it after the steps, without its interlocks.
ZQSetup applied(const std::vector<ZQStep>& steps) {
    ZQSetup out;
    for (const ZQStep& s : steps) {
        switch (s.kind) {
        case ZQStep::SourcePath: out.sourcePath = s.text; break;
        case ZQStep::SourceFile: out.sourceFiles.push_back(s.text); break;
        case ZQStep::DestPath: out.destPath = s.text; break;
        case ZQStep::ReplacementLine: out.replacementList.push_back(s.text); break;
        case ZQStep::Check: {
            switch (s.check) {
            case ZQCheck::FindOnly: out.findOnly = s.on; break;
            case ZQCheck::Verbose: out.verbose = s.on; break;
            case ZQCheck::NoResults: out.noResults = s.on; break;
            case ZQCheck::SameDir: out.sameDir = s.on; break;
            case ZQCheck::SubDirs: out.subDirs = s.on; break;
            case ZQCheck::HexDump: out.hexDump = s.on; break;
            case ZQCheck::ExcludeComments: out.excludeComments = s.on; break;
            }
            break;
        }
        case ZQStep::TextValue:
            switch (s.textValue) {
            case ZQTextValue::InTextCmntDelim: out.inTextCmntDelim = s.text; break;
            case ZQTextValue::EndOfLineCmntDelim: out.endOfLineCmntDelim = s.text; break;
            case ZQTextValue::SubDirsMask: out.subDirsMask = s.text; break;
            }
            break;
        }
    }
    return out;
}

bool holdsKey(std::string_view s) {
    for (const char* k : kKeys)
        if (s.find(k) != std::string_view::npos) return true;
    return false;
}

// A text that the reader cannot mistake for the format's own lines.
bool representable(const ZQSetup& s) {
    auto plain = [](std::string_view t) {
        if (hasLineEnd(t)) return false;
        for (const char* h : kHeaders)
            if (t == h) return false;
        return true;
    };
    if (!plain(s.sourcePath) || !plain(s.destPath)) return false;
    for (const auto& f : s.sourceFiles)
        if (!plain(f)) return false;
    for (const auto& l : s.replacementList)
        if (!plain(l)) return false;
    for (const std::string* t : {&s.subDirsMask, &s.inTextCmntDelim, &s.endOfLineCmntDelim})
        if (hasLineEnd(*t) || holdsKey(*t)) return false;
    return true;
}

ZQSetup setupFrom(const std::vector<std::string_view>& ls) {
    ZQSetup s;
    auto line = [&](std::size_t i) { return i < ls.size() ? std::string(ls[i]) : std::string(); };
    const std::string flags = line(0);
    auto has = [&](char c) { return flags.find(c) != std::string::npos; };
    s.findOnly = has('f'), s.verbose = has('v'), s.noResults = has('n'), s.sameDir = has('s');
    s.subDirs = has('d'), s.hexDump = has('h'), s.excludeComments = has('x');
    s.sourcePath = line(1);
    s.destPath = line(2);
    s.subDirsMask = line(3);
    s.inTextCmntDelim = line(4);
    s.endOfLineCmntDelim = line(5);
    for (std::size_t i = 6; i < ls.size(); ++i) {
        if (!ls[i].empty() && ls[i][0] == '+') s.sourceFiles.emplace_back(ls[i].substr(1));
        else s.replacementList.emplace_back(ls[i]);
    }
    return s;
}

void checkRoundTrip(const ZQSetup& s) {
    if (!representable(s)) return;
    const std::string text = JoinConfigLines(BuildConfigLines(s));
    const ZQConfigReading r = ReadConfigLines(SplitTextLines(text));
    FUZZ_CHECK(!r.corrupted);
    const ZQSetup back = applied(r.steps);
    const std::string detail = fuzz::shown(text);
    FUZZ_CHECK_MSG(back.sourcePath == s.sourcePath && back.destPath == s.destPath, detail);
    std::vector<std::string> files, list;
    for (const auto& f : s.sourceFiles)
        if (!f.empty()) files.push_back(f);
    for (const auto& l : s.replacementList)
        if (!l.empty()) list.push_back(l);
    FUZZ_CHECK_MSG(back.sourceFiles == files && back.replacementList == list, detail);
    FUZZ_CHECK_MSG(back.findOnly == s.findOnly && back.verbose == s.verbose && back.noResults == s.noResults &&
                       back.sameDir == s.sameDir && back.subDirs == s.subDirs && back.hexDump == s.hexDump &&
                       back.excludeComments == s.excludeComments,
                   detail);
    FUZZ_CHECK_MSG(back.inTextCmntDelim == s.inTextCmntDelim && back.endOfLineCmntDelim == s.endOfLineCmntDelim, detail);
    FUZZ_CHECK_MSG(back.subDirsMask == (s.subDirs ? s.subDirsMask : std::string()), detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::asText(data, size);
    checkSplitJoin(text);
    checkReading(SplitTextLines(text));
    checkRoundTrip(setupFrom(fuzz::lines(text)));
    return 0;
}
