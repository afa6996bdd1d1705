#pragma once
// Plain file operations by Windows path: reading a regular file, deleting and
// renaming by exact names.
#include <cstdint>
#include <functional>
#include <string>

namespace plat {
struct PathFolder;

// A regular file opened read-only. Anything else (FIFO, device, socket,
// folder) is never opened: a FIFO would block, a device may act on an open.
// The name is taken as it stands, else through the case-blind lookup.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the file is missing, not a regular file or cannot be opened.
    bool open(const std::string& winPath);
    // The same as a run opens a file: no symbolic link is followed, neither
    // in a folder part below the drive's root nor at the last name; the file
    // is opened once, relative to its folder's handle, with O_NOFOLLOW. A name
    // that does not stand as given is looked up ignoring case. 0, or the
    // error: ELOOP when the file or a folder on its way is a symbolic link,
    // ENOENT, EISDIR (a folder), EINVAL (not a regular file), ... folder, when
    // given, receives the open folder and the name as found (to write beside
    // the file, or over it, without a path looked up again).
    int openNoLinks(const std::string& winPath, PathFolder* folder = nullptr);
    // The same for the entry `hostName` of a folder already open (dirfd),
    // exactly as named: 0 or the error as above.
    int openNoLinksAt(int dirfd, const std::string& hostName);
    bool isOpen() const { return fd_ >= 0; }
    // The open file's handle (-1 when none is open); owned by this object.
    int fd() const { return fd_; }
    // Bytes read (0 at the end), -1 on a read error.
    std::int64_t read(void* buffer, std::int64_t count);
    // Size in bytes, -1 when it cannot be taken.
    std::int64_t size() const;
    // Bytes read at offset without moving the file position (fewer only at
    // the end), 0 at or past the end, -1 on a read error. Safe to call from
    // several threads at once.
    std::int64_t readAt(std::int64_t offset, void* buffer, std::int64_t count) const;
    // Whether the runner may write the open file: its owner's write bit is on
    // (a read-only file stays read-only for every user, as on Windows) and the
    // system grants write access (permissions, a read-only mount).
    bool writable() const;
    // The open file's device and inode (key left empty); false when none is open.
    bool identity(struct FileIdentity& out) const;
    void close();

private:
    int fd_ = -1;
    std::uint64_t device_ = 0, inode_ = 0;  // of the open file
};

// Whether the runner may write the open file fd: 0, or EACCES when its owner's
// write bit is off (read-only for every user, as on Windows), else the
// system's answer (permissions, a read-only mount, an immutable file).
int writeAccess(int fd);
// Test hook: stands in for the system's answer in writeAccess (after the
// owner's write bit): 0 or the error number.
void setWriteAccessHook(std::function<int(int fd)> hook);

// Removes the file of exactly this name (no case-blind lookup); a link goes
// as itself. A folder is not removed. False on failure (errno set).
bool deleteFileExact(const std::string& winPath);

// Gives a file a new name; fails (EEXIST) when the new name exists,
// also where the file system cannot rename without replacing (a new link,
// then the old name removed). Exact names. False on failure (errno set).
bool renameNoReplace(const std::string& fromWinPath, const std::string& toWinPath);

// Both paths name one file (the same device and inode, links followed;
// exact names). False when either names nothing.
bool sameFile(const std::string& winPathA, const std::string& winPathB);

// Which file a path names, for telling whether a file about to be written is
// one already in use: key is the host path with links, "." and ".." resolved
// (for a file that does not exist, its folder's resolved path and the name),
// an opaque text that is equal for two paths that reach the same place; for an
// existing file also its device and inode (hard links share them). exactName:
// the names as they stand, as a file is written; else the case-blind lookup,
// as a file is read. False when the path or its folder names nothing.
struct FileIdentity {
    std::string key;
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
bool identifyFile(const std::string& winPath, bool exactName, FileIdentity& out);
// The entry of an exact Windows path as it stands, no link followed on the way
// or at the end (a link is itself): its device and inode, key left empty;
// exists is false when nothing has that name. False when its folder cannot be
// reached so.
bool entryIdentity(const std::string& winPath, FileIdentity& out);

// The path of an existing file or folder as spelled on disk: absolute, each
// name as the case-blind lookup found it, the drive that holds it. The text
// unchanged when it names nothing. regularFile, when given, tells whether it
// names a regular file (links followed), from the same look-up.
std::string pathAsOnDisk(const std::string& winPath, bool* regularFile = nullptr);

// Test hook: when set, it stands in for the system's rename-without-replace
// (host paths; answers 0, or -1 with errno set).
using RenameNoReplaceFn = int (*)(const char* fromHost, const char* toHost);
void setRenameNoReplaceHook(RenameNoReplaceFn fn);

}  // namespace plat
