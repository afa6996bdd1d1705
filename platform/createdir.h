#pragma once
// Making one folder by its Windows path.
#include <string>

// Creates the folder: its parent is looked up through the layer (a name in
// another case is found), the new name is made exactly as given. False (errno
// set) when the folder or a file of that name exists, the parent is missing or
// cannot be entered, or the name holds a character a Windows name cannot hold.
bool CreateDir(const std::string& winPath);
