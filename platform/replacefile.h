#pragma once
// Writing a whole file safely: the content goes to a new file in the same
// folder (created exclusively, never over an existing name), is checked through
// close, and is then renamed over the old file. The new file takes the old
// one's owner and group (where the runner may), permission bits and extended
// attributes (ACLs included) before the rename. On any failure the old file
// stays as it was and the new one is removed.
//
// A read-only file (owner write bit off) or one the runner may not write is
// refused, never replaced. The folder is reached without following a symbolic
// link below the drive's root and is held open from the open to the rename;
// just before the rename the name must still name the file that was opened.
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/folderfd.h"

namespace plat {
struct FileIdentity;

// The error of a target that was exchanged for another file (or a link, or
// appeared where there was none) between the open and the rename.
inline constexpr int kErrChangedDuringRun = 100000;
// The text of an error number of the writer: strerror, or the writer's own.
std::string replaceErrorText(int err);

// 0 on success, else the error number. A target that exists and is not a
// regular file (folder, FIFO, device) is refused; a symbolic link as the last
// name is written through to the file it names.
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
    // refused, so is a read-only or unwritable one (failedOnTarget() tells).
    // source, when given: the target must be that file (the one a pass read,
    // by device and inode), else kErrChangedDuringRun. 0 or the error number.
    int open(const std::string& targetWinPath, const std::string& preferredName = {},
             const FileIdentity* source = nullptr);
    // The same for a target given by its host path (a file no drive holds,
    // such as the settings file of a folder outside every drive); its folders
    // are taken as the path names them.
    int openHost(const std::string& targetHostPath, const std::string& preferredName = {});
    bool isOpen() const { return fd_ >= 0; }
    // The last open failed on the target (its folder, the file, a read-only
    // or unwritable file), not on the new file.
    bool failedOnTarget() const { return targetFailed_; }

    // Buffered. The first error sticks: every later call answers it.
    int write(std::string_view data);
    // The sticky error of the writes so far, else 0.
    int error() const { return error_; }

    // Writes out what is buffered, closes the new file (checked) and renames it
    // over the target. durable: the content reaches the disk before the
    // rename, so that a crash cannot leave the target empty. When the name no
    // longer names the file opened (or names one where there was none), the
    // target is left alone: kErrChangedDuringRun. On failure the new file is
    // removed and the target stays as it was. 0 or the error number.
    int commit(bool durable);
    // Writes out and closes, leaving the new file under its own name. On
    // failure the new file is removed. 0 or the error number.
    int keep();
    // Closes and removes the new file.
    void discard();

    // The new file as a Windows path ("" when no drive holds it).
    std::string newFileWinPath() const;

private:
    int openIn(PathFolder&& where, const std::string& preferredName, const FileIdentity* source);
    int flush();
    void removeNew();

    int fd_ = -1;
    int error_ = 0;
    bool targetFailed_ = false;
    bool targetExists_ = false;
    dev_t targetDev_ = 0;
    ino_t targetIno_ = 0;
    UniqueFd dir_;            // the folder of the target and the new file
    std::string hostFolder_;  // its host path
    std::string name_;        // the target's name in it
    std::string tempName_;    // the new file's name in it
    std::string buffer_;
};

// Test hook: called before each write of the content with the host path of the
// new file; a non-zero answer fails that write with this error number.
void setWriteFailureHook(std::function<int(std::string_view tempHostPath)> hook);
// Test hook: called before the new file is renamed over the target (host
// paths), before the check that the target is still the file opened; a
// non-zero answer fails the rename with this error number.
void setReplaceRenameHook(std::function<int(std::string_view fromHost, std::string_view toHost)> hook);
// Test hook: stands in for the system's change of the new file's owner and
// group (fchown; -1 leaves one as it is): 0 or the error number.
void setReplaceChownHook(std::function<int(int fd, uid_t uid, gid_t gid)> hook);
}  // namespace plat
