#pragma once
// Writing a whole file safely: the content goes to a new file in the same
// folder (created exclusively, never over an existing name), is checked through
// close, and is then renamed over the old file, which keeps its permission
// bits. On any failure the old file stays as it was and the new one is removed.
#include <functional>
#include <string>
#include <string_view>

namespace plat {
// 0 on success, else the system's error number. A target that exists and is
// not a regular file (folder, FIFO, device) is refused; a symbolic link is
// written through to the file it names.
int writeWholeFile(const std::string& winPath, std::string_view data);

// Test hook: called before each write of the content with the host path of the
// new file; a non-zero answer fails that write with this error number.
void setWriteFailureHook(std::function<int(std::string_view tempHostPath)> hook);
}  // namespace plat
