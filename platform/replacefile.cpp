#include "platform/replacefile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/fileops.h"
#include "platform/winpath.h"

namespace {
std::function<int(std::string_view)> g_writeHook;
std::function<int(std::string_view, std::string_view)> g_renameHook;
std::function<int(int, uid_t, gid_t)> g_chownHook;
std::function<int(plat::ReplaceStep, std::string_view, std::string_view)> g_stepHook;

// Large enough that a source file costs a few system calls, not one per line.
constexpr std::size_t kBufferSize = 1 << 20;

std::mt19937_64& randomness() {
    static std::mt19937_64 rng{std::random_device{}()};
    return rng;
}

std::string randomSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 8; ++i) s += digits[randomness()() % 36];
    return s;
}

std::string joinHost(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

int writeAll(int fd, std::string_view data, const std::string& tempPath) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (g_writeHook)
            if (int e = g_writeHook(tempPath)) return e;
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int changeOwner(int fd, uid_t uid, gid_t gid) {
    if (g_chownHook) return g_chownHook(fd, uid, gid);
    return ::fchown(fd, uid, gid) == 0 ? 0 : errno;
}

// The new file (to, as it was made: cur) takes the old one's owner and group;
// a runner that may not give the owner back keeps at least the group where it
// may (as sed -i does).
void copyOwner(int to, const struct stat& cur, const struct stat& old) {
    if (cur.st_uid == old.st_uid && cur.st_gid == old.st_gid) return;
    if (changeOwner(to, old.st_uid, old.st_gid) == 0) return;
    if (cur.st_gid != old.st_gid) changeOwner(to, static_cast<uid_t>(-1), old.st_gid);
}

// Attributes other namespaces hold (security labels, trusted data) may be
// beyond the runner; user attributes and ACLs must come along.
bool mustKeep(const char* name) {
    return std::strncmp(name, "user.", 5) == 0 || std::strncmp(name, "system.posix_acl_", 17) == 0;
}

// The extended attributes of the old file (fd, or its /proc entry when the
// handle cannot read: opened as a path only) onto the new one.
int copyAttributes(int from, bool pathOnly, int to) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", from);
    const auto list = [&](char* buf, std::size_t size) {
        return pathOnly ? ::listxattr(self, buf, size) : ::flistxattr(from, buf, size);
    };
    const auto get = [&](const char* name, void* buf, std::size_t size) {
        return pathOnly ? ::getxattr(self, name, buf, size) : ::fgetxattr(from, name, buf, size);
    };
    std::vector<char> names;
    for (int attempt = 0;; ++attempt) {
        const ssize_t want = list(nullptr, 0);
        if (want < 0) return errno == ENOTSUP ? 0 : errno;
        if (want == 0) return 0;
        names.resize(static_cast<std::size_t>(want));
        const ssize_t got = list(names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE || attempt == 5) return errno;
    }
    std::vector<char> value;
    for (std::size_t i = 0; i < names.size();) {
        const char* name = names.data() + i;
        i += std::strlen(name) + 1;
        ssize_t got = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const ssize_t want = get(name, nullptr, 0);
            if (want < 0) break;
            value.resize(static_cast<std::size_t>(want));
            got = get(name, value.data(), value.size());
            if (got >= 0 || errno != ERANGE) break;
        }
        if (got < 0) {
            if (errno == ENODATA) continue;  // removed meanwhile
            if (!mustKeep(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
            return errno;
        }
        if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            if (!mustKeep(name) && (errno == EPERM || errno == EACCES || errno == ENOTSUP)) continue;
            return errno;
        }
    }
    return 0;
}

// The last name of a path in its open folder, without following a link: 0,
// ENOENT when there is nothing of that name, or the error.
int statName(int dirfd, const std::string& name, struct stat& st) {
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

// A rename within one folder with renameat2's flags. 0 or errno.
int renameWithFlags(int dirfd, const std::string& from, const std::string& to, unsigned flags) {
    return ::renameat2(dirfd, from.c_str(), dirfd, to.c_str(), flags) == 0 ? 0 : errno;
}

// Whether the entry `name` of the folder is the file (dev, ino), no link followed.
bool holds(int dirfd, const std::string& name, dev_t dev, ino_t ino) {
    struct stat st {};
    return !name.empty() && statName(dirfd, name, st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// Rounds of undoing an exchange that brought out a foreign file, each a few
// system calls. An exchange misses only for a rename made meanwhile, but
// against a process exchanging names in a loop about half of them do, and a
// miss takes a few more to undo: enough rounds that they run out practically
// never.
constexpr int kUndoRounds = 128;

// A file of the folder by device and inode.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileKey& o) const { return dev == o.dev && ino == o.ino; }
};

// The places of the files the writer's exchanges moved. A place is named by
// the file that belongs in it; it goes wherever another process renames
// that name, so the file in it is what matters, not the name. The temporary
// name is the new file's place. A file never moved is in its own place.
class Places {
public:
    explicit Places(FileKey home) : home_(home) {}
    // The temporary name holds `came` now: what it held went to the place
    // `came` was in.
    void took(FileKey came) {
        const FileKey held = in(home_);
        if (came == held) return;
        const FileKey left = placeOf(came);
        put(home_, came);
        put(left, held);
    }
    // The new file home and every other file in its own place.
    bool settled() const { return moved_.empty(); }
    // The file to exchange for next: the one in the place of what the
    // temporary name holds, so that this goes home; with the new file home,
    // one out of its place.
    FileKey wanted() const {
        const FileKey held = in(home_);
        if (!(held == home_)) return in(held);
        return moved_.empty() ? home_ : moved_.front().second;
    }

private:
    FileKey in(FileKey place) const {
        for (const auto& [p, f] : moved_)
            if (p == place) return f;
        return place;
    }
    FileKey placeOf(FileKey file) const {
        for (const auto& [p, f] : moved_)
            if (f == file) return p;
        return file;
    }
    void put(FileKey place, FileKey file) {
        moved_.erase(std::remove_if(moved_.begin(), moved_.end(), [&](const auto& m) { return m.first == place; }),
                     moved_.end());
        if (!(place == file)) moved_.emplace_back(place, file);
    }

    FileKey home_;
    std::vector<std::pair<FileKey, FileKey>> moved_;  // a place and the file in it, where that is another
};
}  // namespace

namespace plat {
void setWriteFailureHook(std::function<int(std::string_view)> hook) { g_writeHook = std::move(hook); }
void setReplaceRenameHook(std::function<int(std::string_view, std::string_view)> hook) {
    g_renameHook = std::move(hook);
}
void setReplaceChownHook(std::function<int(int, uid_t, gid_t)> hook) { g_chownHook = std::move(hook); }
void setReplaceStepHook(std::function<int(ReplaceStep, std::string_view, std::string_view)> hook) {
    g_stepHook = std::move(hook);
}

std::string replaceErrorText(int err) {
    if (err == kErrChangedDuringRun) return "File changed during the run";
    if (err == kErrSymbolicLink) return "The name or a folder on its way is a symbolic link";
    return std::strerror(err);
}

int writeWholeFile(const std::string& winPath, std::string_view data) {
    ReplacingFile out;
    if (int err = out.open(winPath)) return err;
    int err = out.write(data);
    if (!err && data.empty() && g_writeHook) err = g_writeHook(std::string_view());
    if (err) {
        out.discard();
        return err;
    }
    return out.commit(true);
}

// --- ReplacingFile ------------------------------------------------------------------

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::begin() {
    discard();
    targetFailed_ = true;  // until the target has passed
    error_ = 0;
    targetLeft_.clear();
    newLeft_.clear();
}

int ReplacingFile::open(const std::string& targetWinPath, const std::string& preferredName) {
    begin();
    PathFolder where;
    if (int err = openPathFolder(targetWinPath, where)) return err == ELOOP ? kErrSymbolicLink : err;
    if (where.name.empty()) return EISDIR;  // a drive's root
    return openIn(std::move(where.fd), std::move(where.hostFolder), std::move(where.name), preferredName, nullptr);
}

int ReplacingFile::openAt(int folderFd, const std::string& hostFolder, const std::string& name,
                          const std::string& preferredName, const ReadOnlyFile* source) {
    begin();
    if (name.empty() || name.find('/') != std::string::npos) return EINVAL;
    UniqueFd dir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (!dir) return errno;
    return openIn(std::move(dir), hostFolder, name, preferredName, source);
}

int ReplacingFile::openHost(const std::string& targetHostPath, const std::string& preferredName) {
    begin();
    if (targetHostPath.empty()) return ENOENT;
    const std::size_t slash = targetHostPath.rfind('/');
    PathFolder where;
    where.hostFolder = slash == std::string::npos ? std::string(".")
                       : slash == 0               ? std::string("/")
                                                  : targetHostPath.substr(0, slash);
    where.name = slash == std::string::npos ? targetHostPath : targetHostPath.substr(slash + 1);
    if (where.name.empty()) return EISDIR;
    where.fd.reset(::open(where.hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!where.fd) return errno;
    struct stat st {};
    if (statName(where.fd.get(), where.name, st) == 0 && S_ISLNK(st.st_mode)) {
        // A settings file kept as a link: the file it names is written, the
        // link stays. Its folders are reached as the resolved path names them.
        char resolved[PATH_MAX];
        if (!::realpath(targetHostPath.c_str(), resolved)) return errno;  // a dangling link is refused
        PathFolder target;
        if (int e = openPathFolderHost("/", std::string_view(resolved).substr(1), target)) return e;
        where = std::move(target);
    }
    return openIn(std::move(where.fd), std::move(where.hostFolder), std::move(where.name), preferredName, nullptr);
}

int ReplacingFile::openIn(UniqueFd dir, std::string hostFolder, std::string name, const std::string& preferredName,
                          const ReadOnlyFile* source) {
    struct stat st {};
    int err = statName(dir.get(), name, st);
    if (err && err != ENOENT) return err;
    targetExists_ = err == 0;
    if (source) {
        // The name must still name the file the pass read.
        FileIdentity read;
        if (!targetExists_ || !source->identity(read) || !S_ISREG(st.st_mode) ||
            read.device != static_cast<std::uint64_t>(st.st_dev) || read.inode != static_cast<std::uint64_t>(st.st_ino))
            return kErrChangedDuringRun;
    } else if (targetExists_ && S_ISLNK(st.st_mode)) {
        return kErrSymbolicLink;
    }

    // The target's own handle: the pass's source, or the file itself, never
    // through a link put in its place meanwhile; readable where the runner
    // may, else as a path (for its attributes).
    UniqueFd own;
    int oldFd = source ? source->fd() : -1;
    bool oldPathOnly = false;
    if (targetExists_ && !source) {
        if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        own.reset(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!own && errno == EACCES) {
            oldPathOnly = true;
            own.reset(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!own) return errno == ELOOP ? kErrChangedDuringRun : errno;
        struct stat now {};
        if (::fstat(own.get(), &now) != 0) return errno;
        if (!S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) return kErrChangedDuringRun;
        st = now;
        oldFd = own.get();
    }
    if (targetExists_) {
        targetDev_ = st.st_dev;
        targetIno_ = st.st_ino;
        targetMode_ = st.st_mode & 07777;
        // A read-only file, or one the runner may not write, is not replaced:
        // replacing it would take it over.
        const int access = oldPathOnly ? EACCES : writeAccess(oldFd);
        if (access) return access;
    }

    targetFailed_ = false;
    // The new file: exclusively, never over an existing name; only the
    // runner may read it until it has the old file's owner and mode.
    const int dirfd = dir.get();
    const mode_t createMode = targetExists_ ? 0600 : 0666;
    const auto create = [&](const std::string& n) {
        return ::openat(dirfd, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    };
    int fd = -1;
    if (!preferredName.empty() && preferredName.find('/') == std::string::npos) {
        tempName_ = preferredName;
        fd = create(tempName_);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName_ = "." + name + "." + randomSuffix() + ".tmp";
        fd = create(tempName_);
        if (fd < 0 && errno != EEXIST) return errno;
    }
    if (fd < 0) return EEXIST;
    fd_ = fd;
    tempOurs_ = true;
    dir_ = std::move(dir);
    hostFolder_ = std::move(hostFolder);
    name_ = std::move(name);

    struct stat created {};
    int e = ::fstat(fd_, &created) == 0 ? 0 : errno;
    newDev_ = created.st_dev;
    newIno_ = created.st_ino;
    if (!e && targetExists_) {
        // Owner first: a change of owner clears the set-id bits the mode then gives.
        copyOwner(fd_, created, st);
        e = ::fchmod(fd_, targetMode_) == 0 ? 0 : errno;
        if (!e) e = copyAttributes(oldFd, oldPathOnly, fd_);
    }
    if (e) {
        removeNew();
        return e;
    }
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    return 0;
}

bool ReplacingFile::targetIs(const FileIdentity& id) const {
    return targetExists_ && id.exists && id.device == static_cast<std::uint64_t>(targetDev_) &&
           id.inode == static_cast<std::uint64_t>(targetIno_);
}

int ReplacingFile::flush() {
    if (error_) return error_;
    if (fd_ < 0) return error_ = EBADF;
    if (!buffer_.empty()) error_ = writeAll(fd_, buffer_, joinHost(hostFolder_, tempName_));
    buffer_.clear();
    return error_;
}

int ReplacingFile::write(std::string_view data) {
    if (error_) return error_;
    if (fd_ < 0) return error_ = EBADF;
    if (buffer_.size() + data.size() <= kBufferSize) {
        buffer_.append(data);
        return 0;
    }
    if (flush()) return error_;
    if (data.size() >= kBufferSize) return error_ = writeAll(fd_, data, joinHost(hostFolder_, tempName_));
    buffer_.append(data);
    return 0;
}

void ReplacingFile::removeNew() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    if (!dir_ || !tempOurs_) return;
    tempOurs_ = false;
    // Only the new file itself: another process may have put something
    // under its name.
    removeIfItIs(tempName_, newDev_, newIno_);
}

int ReplacingFile::step(ReplaceStep s, const std::string& other) const {
    return g_stepHook ? g_stepHook(s, joinHost(hostFolder_, tempName_), joinHost(hostFolder_, other)) : 0;
}

int ReplacingFile::takeAside(const std::string& name, std::string& aside) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = "." + name_ + "." + randomSuffix() + ".tmp";
        const int err = renameWithFlags(dir_.get(), name, aside, RENAME_NOREPLACE);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

ReplacingFile::Removal ReplacingFile::removeIfItIs(const std::string& name, dev_t dev, ino_t ino) {
    const int dir = dir_.get();
    step(ReplaceStep::Remove, name);
    std::string aside;
    const int err = takeAside(name, aside);
    if (err == ENOENT) return Removal::Missing;
    if (err) {
        if (!holds(dir, name, dev, ino)) return Removal::Other;
        // A file system that cannot move without replacing: looked at just
        // before. Any other failure to move it keeps it where it is.
        if ((err == EINVAL || err == ENOSYS) && ::unlinkat(dir, name.c_str(), 0) == 0) return Removal::Removed;
        return Removal::Kept;
    }
    if (!holds(dir, aside, dev, ino)) {
        // Another process's file, put there meanwhile: back under its name.
        renameWithFlags(dir, aside, name, RENAME_NOREPLACE);
        return Removal::Other;
    }
    if (::unlinkat(dir, aside.c_str(), 0) == 0) return Removal::Removed;
    renameWithFlags(dir, aside, name, RENAME_NOREPLACE);
    return Removal::Kept;
}

std::vector<std::string> ReplacingFile::namesOf(ino_t ino) const {
    std::vector<std::string> names;
    DIR* listing = nullptr;
    if (UniqueFd fd(::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); fd) {
        listing = ::fdopendir(fd.get());
        if (listing) fd.release();
    }
    if (!listing) return names;
    while (const dirent* e = ::readdir(listing))
        if (e->d_ino == ino && e->d_type != DT_DIR) names.emplace_back(e->d_name);
    ::closedir(listing);
    return names;
}

std::string ReplacingFile::locate(dev_t dev, ino_t ino, std::initializer_list<const std::string*> first) const {
    const int dir = dir_.get();
    for (const std::string* n : first)
        if (holds(dir, *n, dev, ino)) return *n;
    for (const std::string& n : namesOf(ino))
        if (holds(dir, n, dev, ino)) return n;
    return {};
}

void ReplacingFile::undoExchange() {
    const int dir = dir_.get();
    tempOurs_ = false;
    // Every exchange of the temporary name with another moves what it held
    // into the place of what it takes. The places go with another process's
    // renames, so they are reckoned from what the temporary name holds after
    // each exchange, whichever name that was under then (a process that
    // moves the temporary name too is taken as having exchanged it).
    // Exchanges go on until the new file is back and every file they moved is
    // in its own place again: one that brought out another file than the one
    // wanted is undone in turn, so that no number of them leaves two files
    // exchanged.
    //
    // A process exchanging names in a loop holds the folder's lock most of
    // the time: an exchange of ours then waits for its rename and finds the
    // file moved on since it was looked for, round after round. So once two
    // exchanges have missed, each takes one of the names seen at random: no
    // rhythm of the other process defeats them all.
    const FileKey mine{newDev_, newIno_};
    Places places(mine);
    std::vector<std::string> seen;
    const auto see = [&](std::string n) {
        if (n != tempName_ && std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(std::move(n));
    };
    FileKey wanted = mine;
    std::string at;  // the name last exchanged with
    bool exchanged = false;
    int missed = 0;
    bool removed = false;
    for (int round = 0; round < kUndoRounds; ++round) {
        struct stat st {};
        if (statName(dir, tempName_, st) != 0) break;  // the temporary name gone: nothing to exchange
        const FileKey held{st.st_dev, st.st_ino};
        missed += exchanged && !(held == wanted);
        exchanged = false;
        places.took(held);
        if (places.settled()) {
            const Removal r = removeIfItIs(tempName_, newDev_, newIno_);
            removed = r == Removal::Removed;
            if (removed || r == Removal::Kept) break;
            continue;
        }
        wanted = places.wanted();
        // Where it is now: under the target's name, a name seen before, else
        // as a listing gives it (its entries may already be behind a rename;
        // one taken while names change can even miss it, and it is looked for
        // again in the next round).
        std::string now;
        if (holds(dir, name_, wanted.dev, wanted.ino)) now = name_;
        for (const std::string& n : seen)
            if (now.empty() && holds(dir, n, wanted.dev, wanted.ino)) now = n;
        // After a miss, a listing too: it waits for a rename in progress, as
        // an exchange does and a look does not, and so learns the other names
        // the files go under.
        if (now.empty() || (missed > 0 && seen.size() < 2)) {
            for (std::string& n : namesOf(wanted.ino)) {
                if (n == tempName_) continue;
                if (now.empty()) now = n;
                see(std::move(n));
            }
        }
        if (now.empty()) continue;  // found nowhere: nothing is exchanged
        see(now);
        at = missed < 2 ? now : seen[randomness()() % seen.size()];
        int err = step(ReplaceStep::ExchangeBack, at);
        if (!err) err = renameWithFlags(dir, tempName_, at, RENAME_EXCHANGE);
        if (err) break;  // exchanges fail: given up below
        exchanged = true;
    }
    if (!removed) {
        // The exchanges fail (or the rounds ran out): the new file is taken
        // out where it is, and what the temporary name holds goes to that
        // place while it is free. Without a temporary name nothing can take
        // its place: it stays.
        struct stat st {};
        const bool holdsOne = statName(dir, tempName_, st) == 0;
        const std::string from = holdsOne ? locate(newDev_, newIno_, {&tempName_, &at, &name_}) : std::string();
        if (!from.empty()) removed = removeIfItIs(from, newDev_, newIno_) == Removal::Removed;
        if (removed && from != tempName_) {
            step(ReplaceStep::PutBack, from);
            renameWithFlags(dir, tempName_, from, RENAME_NOREPLACE);
        }
        if (!removed) newLeft_ = locate(newDev_, newIno_, {&name_, &tempName_});
    }

    // The file opened: under its name, else where it was found.
    if (holds(dir, name_, targetDev_, targetIno_)) return;
    targetLeft_ = locate(targetDev_, targetIno_, {&tempName_, &name_});
    if (targetLeft_ == name_) targetLeft_.clear();
}

int ReplacingFile::finishNew(bool durable) {
    int err = flush();
    // An ordinary user's write clears the set-id bits: the mode once more,
    // after the last write.
    if (!err && targetExists_ && ::fchmod(fd_, targetMode_) != 0) err = errno;
    if (!err && durable && ::fsync(fd_) != 0 && errno != EINVAL) err = errno;
    if (::close(fd_) != 0 && !err) err = errno;
    fd_ = -1;
    buffer_.clear();
    return err;
}

int ReplacingFile::putInPlace() {
    const int dir = dir_.get();
    if (!targetExists_) {
        // Nothing of that name was there: nothing may be replaced now.
        int err = step(ReplaceStep::Exchange, name_);
        if (!err) err = renameWithFlags(dir, tempName_, name_, RENAME_NOREPLACE);
        if (err == 0) {
            tempOurs_ = false;
            step(ReplaceStep::Exchanged, name_);
            return 0;
        }
        if (err == EEXIST) return kErrChangedDuringRun;
        if (err != EINVAL && err != ENOSYS) return err;
        // A file system that cannot refuse to replace: checked just before.
        struct stat st {};
        const int e = statName(dir, name_, st);
        if (e != ENOENT) return e ? e : kErrChangedDuringRun;
    } else {
        int err = step(ReplaceStep::Exchange, name_);
        if (!err) err = renameWithFlags(dir, tempName_, name_, RENAME_EXCHANGE);
        if (err == 0) {
            step(ReplaceStep::Exchanged, name_);
            // What came out must be the file opened: it goes, as replaced
            // files go, taken aside first so that what is removed is what was
            // looked at. Should it stay (it cannot be removed), nothing is
            // lost: the name holds the new file.
            const Removal old = removeIfItIs(tempName_, targetDev_, targetIno_);
            if (old == Removal::Removed || old == Removal::Kept) {
                tempOurs_ = false;
                return 0;
            }
            // Another file came out (or another process has moved it on):
            // the exchange is undone.
            undoExchange();
            return kErrChangedDuringRun;
        }
        if (err != EINVAL && err != ENOSYS) return err;
        // A file system that cannot exchange: the name checked just before.
        struct stat st {};
        const int e = statName(dir, name_, st);
        if (e || st.st_dev != targetDev_ || st.st_ino != targetIno_) return e && e != ENOENT ? e : kErrChangedDuringRun;
    }
    if (::renameat(dir, tempName_.c_str(), dir, name_.c_str()) != 0) return errno;
    tempOurs_ = false;
    return 0;
}

int ReplacingFile::commit(bool durable) {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    int err = finishNew(durable);
    if (!err && g_renameHook) err = g_renameHook(joinHost(hostFolder_, tempName_), joinHost(hostFolder_, name_));
    if (!err) err = putInPlace();
    if (err) removeNew();
    return err;
}

int ReplacingFile::keep() {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    const int err = finishNew(false);
    if (err) removeNew();
    tempOurs_ = false;
    return err;
}

void ReplacingFile::discard() {
    if (fd_ < 0) return;
    removeNew();
}

std::string ReplacingFile::winPathOf(const std::string& name) const {
    if (name.empty()) return {};
    return toWindows(joinHost(hostFolder_, name)).value_or(std::string());
}

std::string ReplacingFile::newFileWinPath() const { return winPathOf(tempName_); }
std::string ReplacingFile::targetLeftAt() const { return winPathOf(targetLeft_); }
std::string ReplacingFile::newLeftAt() const { return winPathOf(newLeft_); }
}  // namespace plat
