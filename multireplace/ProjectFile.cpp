/*
 * Collects the files a project names so that they can join a list of entries. The project's own
 * file comes first, then each unit given after "in", followed by a form file where the line names
 * a form. One lower-cased set holds both the existing entries and the new ones, so a unit listed
 * twice is added once.
 */
#include "multireplace/ProjectFile.h"

#include "multireplace/ZQUtil.h"

#include <unordered_set>

namespace {

std::string lowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

}  // namespace

ProjectImport ImportProjectLines(const std::string& projectFileName, const std::vector<std::string>& lines,
                                 const std::vector<std::string>& existing)
{
    ProjectImport r;
    // Entries lower-cased, so that each test is one look-up however long the list.
    std::unordered_set<std::string> known;
    known.reserve(existing.size() + lines.size());
    for (const std::string& e : existing)
        known.insert(lowerAscii(e));

    // Cuts at the last backslash or drive colon: "C:\Work\App.dpr" becomes "app.dpr".
    const std::size_t cut = projectFileName.find_last_of("\\:");
    const std::string own = lowerAscii(cut == std::string::npos ? projectFileName : projectFileName.substr(cut + 1));
    // The project's own entry does not set unitAdded, which reports units only.
    if (known.insert(own).second)
        r.added.push_back(own);

    static const std::vector<std::string> separators = {" ", "'", "{", "}", ";", ","};
    std::vector<std::string> tokens;
    for (const std::string& line : lines) {
        if (line.find('.') == std::string::npos)
            continue;
        const std::int64_t count = Tokenize(line, separators, &tokens);
        if (count < 3 || lowerAscii(tokens[1]) != "in")
            continue;
        std::string unit = lowerAscii(tokens[2]);
        if (!known.insert(unit).second)
            continue;
        r.added.push_back(unit);
        r.unitAdded = true;
        // A fourth token with a brace is the form's name, so "unit1.pas" also brings in
        // "unit1.dfm".
        if (count == 4 && line.find('{') != std::string::npos) {
            const std::size_t dot = unit.find('.');
            if (dot != std::string::npos) {
                std::string form = unit.substr(0, dot) + ".dfm";
                known.insert(form);
                r.added.push_back(std::move(form));
            }
        }
    }
    return r;
}
