// The project-file importer. Input: the first line is the project file's name,
// a line starting with "@" is an entry already in the Source Files list, every
// other line a line of the project file.
// What must hold: the entries added are lower-cased; the project and its units
// are never added twice nor when the list holds them already (case ignored);
// each entry is the project's own name, a token of a project line, or a form
// file right after the unit it belongs to; the answer says whether a unit was
// added; and importing the same project again adds nothing.
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz.h"
#include "multireplace/ProjectFile.h"
#include "multireplace/ZQUtil.h"

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

    // Every token of the project's lines, lower-cased.
    std::unordered_set<std::string> tokens;
    std::vector<std::string> pieces;
    static const std::vector<std::string> separators = {" ", "'", "{", "}", ";", ","};
    for (const auto& l : lines) {
        Tokenize(l, separators, &pieces);
        for (const auto& p : pieces) tokens.insert(lowered(p));
    }
    std::unordered_set<std::string> known;
    for (const auto& e : existing) known.insert(lowered(e));
    const std::size_t cut = project.find_last_of("\\:");
    const std::string own = lowered(cut == std::string::npos ? project : project.substr(cut + 1));

    std::size_t units = 0;
    bool afterUnit = false;
    for (std::size_t i = 0; i < r.added.size(); ++i) {
        const std::string& e = r.added[i];
        FUZZ_CHECK_MSG(lowered(e) == e, detail);
        if (i == 0 && e == own && !known.count(own)) {
            known.insert(e);
            continue;
        }
        // A form file: the stem of the unit just before it, with ".dfm" (no
        // test for a duplicate: a unit "a.dfm" with a form adds "a.dfm" twice).
        if (afterUnit && e.size() >= 4 && e.compare(e.size() - 4, 4, ".dfm") == 0) {
            const std::string& unit = r.added[i - 1];
            const std::size_t dot = unit.find('.');
            if (dot != std::string::npos && unit.substr(0, dot) + ".dfm" == e) {
                known.insert(e);
                afterUnit = false;
                continue;
            }
        }
        FUZZ_CHECK_MSG(tokens.count(e) == 1, detail + "entry " + fuzz::shown(e));
        FUZZ_CHECK_MSG(known.insert(e).second, detail + "twice " + fuzz::shown(e));
        afterUnit = true;
        ++units;
    }
    FUZZ_CHECK_MSG(r.unitAdded == (units > 0), detail);

    std::vector<std::string> after = existing;
    after.insert(after.end(), r.added.begin(), r.added.end());
    const ProjectImport again = ImportProjectLines(project, lines, after);
    FUZZ_CHECK_MSG(again.added.empty() && !again.unitAdded, detail + "again " + joinShown(again.added));
    return 0;
}
