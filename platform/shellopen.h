#pragma once
// Opening a file with the program the desktop associates with its type.
#include <functional>
#include <string>
#include <string_view>

namespace plat {

// Opens the file at an exact Windows path (no case-blind lookup) with the
// desktop's associated program: its file URL goes to the desktop's opener as
// one argument, never through a shell. False when no such file exists or no
// program could be started.
bool openWithAssociatedProgram(const std::string& winPath);

// Test hook: when set, it gets the host path in place of the desktop and its
// answer is the result.
void setOpenFileHook(std::function<bool(std::string_view hostPath)> hook);

}  // namespace plat
