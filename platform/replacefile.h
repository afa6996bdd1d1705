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

// The same, streamed: content written piece by piece through a large buffer
// into a new file beside the target, which takes the target's place only on
// commit(). Until then the target is untouched; a writer destroyed before
// commit() or keep() removes its new file.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the new file beside the target (beside the file a symbolic link
    // names). preferredName is a name in that folder to take when it is free;
    // when it is taken (or empty) the writer takes a free name of its own.
    // The target need not exist; one that exists and is not a regular file is
    // refused. 0 or the error number.
    int open(const std::string& targetWinPath, const std::string& preferredName = {});
    // The same for a target given by its host path (a file no drive holds,
    // such as the settings file of a folder outside every drive).
    int openHost(const std::string& targetHostPath, const std::string& preferredName = {});
    bool isOpen() const { return fd_ >= 0; }

    // Buffered. The first error sticks: every later call answers it.
    int write(std::string_view data);
    // The sticky error of the writes so far, else 0.
    int error() const { return error_; }

    // Writes out what is buffered, closes the new file (checked) and renames it
    // over the target, which keeps its permission bits. durable: the content
    // reaches the disk before the rename, so that a crash cannot leave the
    // target empty. On failure the new file is removed and the target stays
    // as it was. 0 or the error number.
    int commit(bool durable);
    // Writes out and closes, leaving the new file under its own name. On
    // failure the new file is removed. 0 or the error number.
    int keep();
    // Closes and removes the new file.
    void discard();

    // The new file as a Windows path ("" when no drive holds it).
    std::string newFileWinPath() const;

private:
    int flush();

    int fd_ = -1;
    int error_ = 0;
    bool targetExists_ = false;
    unsigned targetMode_ = 0;
    std::string target_;  // host path of the file to replace
    std::string temp_;    // host path of the new file
    std::string buffer_;
};

// Test hook: called before each write of the content with the host path of the
// new file; a non-zero answer fails that write with this error number.
void setWriteFailureHook(std::function<int(std::string_view tempHostPath)> hook);
// Test hook: called before the new file is renamed over the target (host
// paths); a non-zero answer fails the rename with this error number.
void setReplaceRenameHook(std::function<int(std::string_view fromHost, std::string_view toHost)> hook);
}  // namespace plat
