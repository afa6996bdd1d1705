#pragma once
// Reading a Delphi project file (*.DPR) for the units it lists: the entries
// that an import adds to the Source Files list.
#include <string>
#include <vector>

struct ProjectImport {
    std::vector<std::string> added;  // the entries to append, in order
    bool unitAdded = false;          // at least one unit was added
};

// The project file itself (its name after the last "\" or ":", lower-cased),
// then for every line "<name> in '<file>' ..." holding a "." the file,
// lower-cased, and after a unit with a form ("{Form1}", four tokens) the
// unit's form file. The project and the units are left out when an entry of
// existing (or one added before) equals them ignoring case; a form file
// follows only a unit that was added.
ProjectImport ImportProjectLines(const std::string& projectFileName, const std::vector<std::string>& lines,
                                 const std::vector<std::string>& existing);
