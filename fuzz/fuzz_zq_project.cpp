// The project-file importer. Input: the first line is the project file's name,
// a line starting with "@" is an entry already in the Source Files list, every
// other line a line of the project file.
// What must hold: the entries added are those of a plain reading of the
// project (its own name unless listed, then for each "<name> in '<file>'" line
// holding a "." the file unless listed, case ignored, and after a unit with a
// form its form file), lower-cased; the answer says whether a unit was added;
// and importing the same project again adds nothing.
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/ProjectFile.h"

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Split at blanks, quotes, braces, semicolons and commas; no empty piece.
std::vector<std::string> plainTokens(std::string_view line) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : line) {
        if (std::string_view(" '{};,").find(c) == std::string_view::npos) {
            piece += c;
        } else if (!piece.empty()) {
            out.push_back(std::move(piece));
            piece.clear();
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

std::string joinShown(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += fuzz::shown(s) + " ";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ls = fuzz::lines(fuzz::asText(data, size));
    if (ls.empty()) return 0;
    const std::string project(ls[0]);
    std::vector<std::string> lines, existing;
    for (std::size_t i = 1; i < ls.size(); ++i) {
        if (!ls[i].empty() && ls[i][0] == '@') existing.emplace_back(ls[i].substr(1));
        else lines.emplace_back(ls[i]);
    }
    const ProjectImport r = ImportProjectLines(project, lines, existing);
    const std::string detail = "added " + joinShown(r.added);
    FUZZ_CHECK_MSG(r.added.size() <= 1 + 2 * lines.size(), detail);

    // The import read plainly: the project's own name, then each unit line's
    // file, then its form file.
    std::vector<std::string> expect;
    std::unordered_set<std::string> known;
    for (const auto& e : existing) known.insert(lowered(e));
    const std::size_t cut = project.find_last_of("\\:");
    const std::string own = lowered(cut == std::string::npos ? project : project.substr(cut + 1));
    if (known.insert(own).second) expect.push_back(own);
    bool unitAdded = false;
    for (const auto& l : lines) {
        if (l.find('.') == std::string::npos) continue;
        const auto tokens = plainTokens(l);
        if (tokens.size() < 3 || lowered(tokens[1]) != "in") continue;
        const std::string unit = lowered(tokens[2]);
        if (!known.insert(unit).second) continue;
        expect.push_back(unit);
        unitAdded = true;
        const std::size_t dot = unit.find('.');
        if (tokens.size() == 4 && l.find('{') != std::string::npos && dot != std::string::npos) {
            expect.push_back(unit.substr(0, dot) + ".dfm");  // no test for a duplicate
            known.insert(expect.back());
        }
    }
    FUZZ_CHECK_MSG(r.added == expect, detail + "expected " + joinShown(expect));
    FUZZ_CHECK_MSG(r.unitAdded == unitAdded, detail);
    for (const auto& e : r.added) FUZZ_CHECK_MSG(lowered(e) == e, detail);

    std::vector<std::string> after = existing;
    after.insert(after.end(), r.added.begin(), r.added.end());
    const ProjectImport again = ImportProjectLines(project, lines, after);
    FUZZ_CHECK_MSG(again.added.empty() && !again.unitAdded, detail + "again " + joinShown(again.added));
    return 0;
}
