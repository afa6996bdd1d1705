/*
 * Turns a set-up into the text of a configuration file and back. Writing goes through
 * BuildConfigLines and then JoinConfigLines; reading goes through SplitTextLines and then
 * ReadConfigLines, which yields ordered steps instead of a set-up. The functions share no state,
 * but the headers and option keys are spelled out on both sides and must change together. A round
 * trip is not exact: empty replacement lines are written, yet dropped on reading.
 */
#include "multireplace/ZQConfig.h"

#include <array>

namespace {

const char* yn(bool b) { return b ? "Y" : "N"; }

}  // namespace

std::vector<std::string> BuildConfigLines(const ZQSetup& s)
{
    std::vector<std::string> out;
    // Besides the two lists there are at most 21 lines: 11 of headers, paths and separators and 10
    // of options. 24 covers them.
    out.reserve(s.sourceFiles.size() + s.replacementList.size() + 24);
    out.emplace_back("[SourceDir]");
    out.push_back(s.sourcePath);
    out.emplace_back();
    out.emplace_back("[SourceFiles]");
    out.insert(out.end(), s.sourceFiles.begin(), s.sourceFiles.end());
    out.emplace_back();
    out.emplace_back("[DestDir]");
    out.push_back(s.destPath);
    out.emplace_back();
    out.emplace_back("[ReplacementList]");
    out.insert(out.end(), s.replacementList.begin(), s.replacementList.end());
    out.emplace_back();
    out.emplace_back("[Options]");
    out.push_back(std::string("FindOnly=") + yn(s.findOnly));
    out.push_back(std::string("Verbose=") + yn(s.verbose));
    out.push_back(std::string("NoResults=") + yn(s.noResults));
    out.push_back(std::string("SameDir=") + yn(s.sameDir));
    out.push_back(std::string("SubDirs=") + yn(s.subDirs));
    // Follows the SubDirs line, so that on reading the check box step comes before the mask step.
    if (s.subDirs)
        out.push_back("SubDirsMask=" + s.subDirsMask);
    out.push_back(std::string("HexDump=") + yn(s.hexDump));
    out.push_back("InTextCmntDelim=" + s.inTextCmntDelim);
    out.push_back("EndOfLineCmntDelim=" + s.endOfLineCmntDelim);
    out.push_back(std::string("ExcludeComments=") + yn(s.excludeComments));
    return out;
}

std::string JoinConfigLines(const std::vector<std::string>& lines)
{
    std::size_t total = 0;
    for (const std::string& l : lines)
        total += l.size() + 2;
    std::string text;
    text.reserve(total);
    for (const std::string& l : lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one line end: in "a\r\nb" the CR ends "a", the LF is skipped and the
        // next line starts at "b".
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Keeps a last line without a line end; "a\n" gives just "a".
    if (start < n)
        lines.emplace_back(text.substr(start));
    return lines;
}

ZQConfigReading ReadConfigLines(const std::vector<std::string>& lines)
{
    ZQConfigReading r;
    if (lines.size() < 2 || lines[0] != "[SourceDir]") {
        r.corrupted = true;
        return r;
    }

    const std::size_t n = lines.size();
    std::size_t i = 1;

    // One section: its non-empty lines up to the next header, which is passed.
    auto section = [&](std::string_view endHeader, ZQStep::Kind kind) {
        for (; i < n && lines[i] != endHeader; ++i)
            if (!lines[i].empty())
                r.steps.push_back(ZQStep{kind, lines[i]});
        // Without the header, i is already n, so the later sections and the options loop find
        // nothing left.
        if (i < n)
            ++i;
    };
    // Each call names the header that ends the section, not the one that starts it: the lines
    // before "[SourceFiles]" are the source path.
    section("[SourceFiles]", ZQStep::SourcePath);
    section("[DestDir]", ZQStep::SourceFile);
    section("[ReplacementList]", ZQStep::DestPath);
    section("[Options]", ZQStep::ReplacementLine);

    struct Key {
        // check counts only when isCheck is true, value only when it is false.
        std::string_view key;
        bool isCheck;
        ZQCheck check;
        ZQTextValue value;
    };
    static constexpr std::array<Key, 10> keys = {{
        {"FindOnly=", true, ZQCheck::FindOnly, {}},
        {"Verbose=", true, ZQCheck::Verbose, {}},
        {"NoResults=", true, ZQCheck::NoResults, {}},
        {"SameDir=", true, ZQCheck::SameDir, {}},
        {"SubDirs=", true, ZQCheck::SubDirs, {}},
        {"HexDump=", true, ZQCheck::HexDump, {}},
        {"ExcludeComments=", true, ZQCheck::ExcludeComments, {}},
        {"InTextCmntDelim=", false, {}, ZQTextValue::InTextCmntDelim},
        {"EndOfLineCmntDelim=", false, {}, ZQTextValue::EndOfLineCmntDelim},
        {"SubDirsMask=", false, {}, ZQTextValue::SubDirsMask},
    }};
    for (; i < n; ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        for (const Key& k : keys) {
            // The "=" is part of the key, so "SubDirs=" is not found in "SubDirsMask=*.txt".
            if (line.find(k.key) == std::string::npos)
                continue;
            if (k.isCheck) {
                ZQStep step{ZQStep::Check, {}};
                step.check = k.check;
                // Anything but a capital Y at the very end means off, even a blank after it.
                // back() needs the test for an empty line above.
                step.on = line.back() == 'Y';
                r.steps.push_back(std::move(step));
            } else {
                // Cuts at the first "=" only, so "InTextCmntDelim=a=b" gives "a=b".
                std::string value = line.substr(line.find('=') + 1);
                if (!value.empty()) {
                    ZQStep step{ZQStep::TextValue, std::move(value)};
                    step.textValue = k.value;
                    r.steps.push_back(std::move(step));
                }
            }
            break;
        }
    }
    return r;
}
