/*
 * Turns a PATH value and two system folders into one list of upper-cased lines, in that order,
 * without trimming pieces, dropping duplicates or checking that a folder exists.
 */
#include "diskspace/searchpath.h"

namespace {
std::string upperAZ(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}
}  // namespace

std::vector<std::string> BuildSearchPathList(std::string_view pathValue, std::string_view systemFolder,
                                             std::string_view windowsFolder) {
    std::vector<std::string> lines;
    if (!pathValue.empty()) {
        const std::string path = upperAZ(pathValue);
        std::size_t start = 0;
        // The piece after the last semicolon is added before the loop ends, so "a;;b" gives "A",
        // "", "B", and "a;" gives "A", "".
        for (;;) {
            const std::size_t semi = path.find(';', start);
            if (semi == std::string::npos) {
                lines.push_back(path.substr(start));
                break;
            }
            lines.push_back(path.substr(start, semi - start));
            start = semi + 1;
        }
    }
    if (!systemFolder.empty()) lines.push_back(upperAZ(systemFolder));
    if (!windowsFolder.empty()) lines.push_back(upperAZ(windowsFolder));
    return lines;
}
