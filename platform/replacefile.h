#pragma once
// Writing a whole file safely: the content goes to a new file in the same
// folder (created exclusively, never over an existing name), is checked through
// close, and then takes the old file's place. The new file takes the old
// one's owner and group (where the runner may), permission bits (given again
// after the last write, which clears set-id bits for an ordinary user) and
// extended attributes (ACLs included). On any failure the old file stays as
// it was and the new one is removed.
//
// A read-only file (owner write bit off) or one the runner may not write is
// refused, never replaced. No symbolic link is followed: the folder is reached
// without following one below the drive's root (or is handed over open) and
// is held from the open to the end, and a target whose name is a link is
// refused. The replace is checked as it happens: the new file is exchanged
// with the name in one step, and when what came out is not the file that was
// opened (another file, a link put there meanwhile) it is exchanged back and
// the target is reported as changed. A file system that cannot exchange gets
// the check just before a plain rename.
//
// Another process may rename in the folder at any moment. The writer moves
// files only by exchanging two names or by moving to a free name, neither of
// which can lose a file, and removes only a file it has taken aside under a
// fresh name of its own and found there to be its new file (or, once it is
// replaced, the old one). So a foreign file that comes out of the exchange is
// put back where the new file went, and so is every file a further exchange
// brings out instead of the one wanted, until each is in its place again; the
// new file is removed, and where the file it was to replace does not end
// under its name, the writer says where it found it.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/folderfd.h"

namespace plat {
struct FileIdentity;
class ReadOnlyFile;
enum class ReplaceStep;

// The error of a target that was exchanged for another file (or a link, or
// appeared where there was none) between the open and the replace.
inline constexpr int kErrChangedDuringRun = 100000;
// The error of a target whose name, or a folder on its way, is a symbolic
// link: nothing is written through it.
inline constexpr int kErrSymbolicLink = 100001;
// The text of an error number of the writer: strerror, or the writer's own.
std::string replaceErrorText(int err);

// 0 on success, else the error number. A target that exists and is not a
// regular file (folder, FIFO, device, symbolic link) is refused.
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

    // Creates the new file beside the target of an exact Windows path.
    // preferredName is a name in that folder to take when it is free; when it
    // is taken (or empty) the writer takes a free name of its own. The target
    // need not exist; one that exists and is not a regular file is refused, so
    // is a read-only or unwritable one, and a symbolic link (kErrSymbolicLink;
    // failedOnTarget() tells). 0 or the error number.
    int open(const std::string& targetWinPath, const std::string& preferredName = {});
    // The same for the target `name` in an open folder (the writer keeps a
    // duplicate of the handle; hostFolder is its host path, for the new file's
    // name in messages). source, when given: the open file the target must
    // still be (the one a pass read, by device and inode), else
    // kErrChangedDuringRun; its handle stands for the target's own.
    int openAt(int folderFd, const std::string& hostFolder, const std::string& name,
               const std::string& preferredName = {}, const ReadOnlyFile* source = nullptr);
    // The same for a target given by its host path (the settings file of a
    // folder outside every drive); its folders are taken as the path names
    // them, and a settings file kept as a link to a file elsewhere (a folder
    // of the user's own files) is written where the link leads.
    int openHost(const std::string& targetHostPath, const std::string& preferredName = {});
    bool isOpen() const { return fd_ >= 0; }
    // The last open failed on the target (its folder, the file, a read-only
    // or unwritable file, a link), not on the new file.
    bool failedOnTarget() const { return targetFailed_; }
    // The target found by the last open is the file id (the same device and
    // inode); false when there was none.
    bool targetIs(const FileIdentity& id) const;

    // Buffered. The first error sticks: every later call answers it.
    int write(std::string_view data);
    // The sticky error of the writes so far, else 0.
    int error() const { return error_; }

    // Writes out what is buffered, closes the new file (checked) and puts it
    // in the target's place; the old file goes. durable: the content reaches
    // the disk first, so that a crash cannot leave the target empty. When the
    // name no longer names the file opened (or names one where there was
    // none), the target is left alone: kErrChangedDuringRun. On failure the
    // new file is removed and the target stays as it was. 0 or the error.
    int commit(bool durable);
    // After a commit that found the target changed: where the file it was to
    // replace was found, when not under its own name (a Windows path; "" when
    // under its name, or not in the folder at all), and where the new file
    // stayed when it could not be removed ("" when it was).
    std::string targetLeftAt() const;
    std::string newLeftAt() const;
    // Writes out and closes, leaving the new file under its own name. On
    // failure the new file is removed. 0 or the error number.
    int keep();
    // Closes and removes the new file.
    void discard();

    // The new file as a Windows path ("" when no drive holds it).
    std::string newFileWinPath() const;

private:
    enum class Removal { Removed, Kept, Other, Missing };

    // A fresh start for each open: nothing open, no error, nothing left.
    void begin();
    int openIn(UniqueFd dir, std::string hostFolder, std::string name, const std::string& preferredName,
               const ReadOnlyFile* source);
    int flush();
    // The mode again after the last write, then the new file closed.
    int finishNew(bool durable);
    // The new file in the target's place, checked: 0 or the error.
    int putInPlace();
    // The new file's name removed, when it still names the new file.
    void removeNew();
    // The test hook of a step; other: the other name the step acts on. What
    // the hook answers: an error number the step then fails with, or 0.
    int step(ReplaceStep s, const std::string& other) const;
    // An entry of the target's folder as a Windows path ("" for no name, or
    // when no drive holds it).
    std::string winPathOf(const std::string& name) const;
    // What `name` holds, moved under a fresh name of the writer's own (the
    // move replaces nothing): 0, or the error.
    int takeAside(const std::string& name, std::string& aside);
    // Removes the file (dev, ino) that `name` holds: taken aside first and
    // removed only when it is that file; another file put there meanwhile
    // goes back. Kept: it is that file but could not be removed.
    Removal removeIfItIs(const std::string& name, dev_t dev, ino_t ino);
    // The names of the folder's entries that name the inode, as a listing
    // gives them (not looked at: a rename may have moved them on since).
    std::vector<std::string> namesOf(ino_t ino) const;
    // The entry of the folder that is the file (dev, ino): the names first
    // tried first, then a listing; "" when no entry is.
    std::string locate(dev_t dev, ino_t ino, std::initializer_list<const std::string*> first) const;
    // After an exchange that brought out another file than the one opened:
    // every file it moved back in its place, the new file removed.
    void undoExchange();

    int fd_ = -1;
    int error_ = 0;
    bool targetFailed_ = false;
    bool targetExists_ = false;
    bool tempOurs_ = false;  // tempName_ names the new file
    dev_t targetDev_ = 0;
    ino_t targetIno_ = 0;
    mode_t targetMode_ = 0;
    dev_t newDev_ = 0;
    ino_t newIno_ = 0;
    UniqueFd dir_;            // the folder of the target and the new file
    std::string hostFolder_;  // its host path
    std::string name_;        // the target's name in it
    std::string tempName_;    // the new file's name in it
    std::string targetLeft_;  // after a changed target: where the file it was to replace was found, when elsewhere
    std::string newLeft_;     // the new file's name when it could not be removed
    std::string buffer_;
};

// Test hook: called before each write of the content with the host path of the
// new file; a non-zero answer fails that write with this error number.
void setWriteFailureHook(std::function<int(std::string_view tempHostPath)> hook);
// Test hook: called before the new file takes the target's place (host
// paths); a non-zero answer fails the replace with this error number.
void setReplaceRenameHook(std::function<int(std::string_view fromHost, std::string_view toHost)> hook);
// Test hook: stands in for the system's change of the new file's owner and
// group (fchown; -1 leaves one as it is): 0 or the error number.
void setReplaceChownHook(std::function<int(int fd, uid_t uid, gid_t gid)> hook);
// Test hook around the steps that put the new file in place: the host paths
// of the temporary name and of the other name the step acts on (the target's,
// unless told). Exchange: called before the system's exchange (or rename
// without replace); a non-zero answer is taken as the system's error number
// for it (EINVAL: a file system without it). Exchanged: right after it,
// before what came out is checked. ExchangeBack: before each exchange of the
// temporary name with the other name after a foreign file came out (bringing
// back the new file, or a file moved out of its place); a non-zero answer is
// taken as its error number. Remove: before what the other name holds is
// taken aside to be removed (the old file, or the new one). PutBack: where
// exchanges back fail, before what the temporary name holds is moved to the
// other name, which the new file was taken out of, where that is free. The
// answer is used only where told.
enum class ReplaceStep { Exchange, Exchanged, ExchangeBack, Remove, PutBack };
void setReplaceStepHook(std::function<int(ReplaceStep step, std::string_view newHost, std::string_view targetHost)> hook);
}  // namespace plat
