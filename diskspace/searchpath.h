#pragma once
// The search-path list: the folders of PATH, the system folder and the Windows
// folder, each upper-cased, one per line.
#include <string>
#include <string_view>
#include <vector>

// pathValue: PATH in Windows form ("" when missing or empty), split at each ";"
// with every piece kept (an empty piece gives an empty line, the piece after a
// trailing ";" included); systemFolder and windowsFolder: "" when the system
// reports none. Letters a to z are upper-cased.
std::vector<std::string> BuildSearchPathList(std::string_view pathValue, std::string_view systemFolder,
                                             std::string_view windowsFolder);
