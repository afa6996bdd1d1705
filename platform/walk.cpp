#include "platform/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <list>
#include <mutex>
#include <sys/resource.h>
#include <pthread.h>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/folderfd.h"
#include "platform/mounts.h"
#include "platform/winpath.h"

namespace plat {

namespace {

std::atomic<int> g_threadsForTests{0};

// Read-ahead: listed folders the visit has not reached yet, and their entries.
// When the visitor is the slower side (a scan building a million result
// lines), the listing threads keep this much ahead all the while: a few
// hundred folders are enough, more only holds memory.
constexpr std::size_t kAheadEntries = 32 * 1024;
constexpr std::size_t kAheadFolders = 4096;
constexpr std::size_t kMaxThreads = 16;
constexpr std::size_t kDentBuffer = 64 * 1024;

// An open folder handle shared by whoever uses it; closed when the last user
// lets it go.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};
using FdPtr = std::shared_ptr<Fd>;

struct IdHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
        return std::hash<std::uint64_t>()(p.first * 0x9E3779B97F4A7C15ull ^ p.second);
    }
};
using IdSet = std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, IdHash>;

unsigned statxMaskFor(unsigned fields) {
    unsigned m = STATX_TYPE;
    if (fields & MetaSize) m |= STATX_SIZE;
    if (fields & MetaMode) m |= STATX_MODE;
    if (fields & MetaTimes) m |= STATX_ATIME | STATX_MTIME | STATX_BTIME;
    return m;
}

EntryKind kindOfMode(unsigned mode) {
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Other;
}

void fillMeta(WalkEntry& e, const struct statx& sx) {
    e.hasMeta = true;
    e.mode = sx.stx_mode;
    e.size = (sx.stx_mask & STATX_SIZE) ? static_cast<std::int64_t>(sx.stx_size) : 0;
    e.lastAccess = (sx.stx_mask & STATX_ATIME) ? unixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec) : 0;
    e.lastWrite = (sx.stx_mask & STATX_MTIME) ? unixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec) : 0;
    e.creation = (sx.stx_mask & STATX_BTIME) ? unixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : 0;
}

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

// One folder of a walk: what the visitor sees (WalkFolder) and what the walk
// keeps about it to list it, open it again and order it.
struct WalkNode final : WalkFolder, std::enable_shared_from_this<WalkNode> {
    enum class St : std::uint8_t { Queued, Listing, Listed, Failed };

    std::shared_ptr<WalkNode> parentNode;  // the chain of names back to the start
    FsIdentity id;                         // as the parent's listing saw it
    std::vector<std::uint32_t> key;        // place in the visit order
    // Guarded by the walk's mutex:
    St st = St::Queued;
    bool dropped = false;  // no longer wanted: its listing is thrown away
    bool counted = false;  // counted in the read-ahead
    FdPtr fd;              // the handle cache
    bool pinned = false;   // the start folder: its handle is kept for the whole run
    std::list<std::weak_ptr<WalkNode>>::iterator lruPos;
    bool inLru = false;
    // Written by whoever lists it, read once it is published:
    bool listedOk = false;
    int error = 0;
    std::vector<std::shared_ptr<WalkNode>> children;  // sub-folders to walk, in listing order

    void setListing(std::vector<WalkEntry>&& e, std::string&& names, int listError) {
        entries_ = std::move(e);
        names_ = std::move(names);
        // The entries hold offsets into the names until they have their home.
        for (WalkEntry& x : entries_) x.name = names_.data() + reinterpret_cast<std::uintptr_t>(x.name);
        listError_ = listError;
    }
    WalkEntry& entry(std::size_t i) { return entries_[i]; }
    const std::string& ownName() const { return name_; }
    void setPlace(const std::shared_ptr<WalkNode>& parent, std::string name, std::size_t index) {
        parentNode = parent;
        parent_ = parent.get();
        name_ = std::move(name);
        indexInParent_ = index;
        depth_ = parent ? parent->depth_ + 1 : 0;
    }
    void setWinPath(const std::string* buf, std::size_t len) {
        winPathBuf_ = buf;
        winPathLen_ = len;
    }
    void freeListing() {
        std::vector<WalkEntry>().swap(entries_);
        std::string().swap(names_);
        std::vector<std::shared_ptr<WalkNode>>().swap(children);
    }
};

using NodePtr = std::shared_ptr<WalkNode>;

std::string_view WalkFolder::winPath() const {
    if (!winPathBuf_) return {};
    return std::string_view(*winPathBuf_).substr(0, winPathLen_);
}

std::string WalkFolder::hostPath() const {
    std::vector<const WalkFolder*> chain;
    for (const WalkFolder* f = this; f; f = f->parent_) chain.push_back(f);
    std::string out = chain.back()->name_;  // the start folder keeps its whole host path here
    for (std::size_t i = chain.size() - 1; i-- > 0;) {
        if (out.empty() || out.back() != '/') out += '/';
        out += chain[i]->name_;
    }
    return out;
}

struct Walk::State {
    Walk& walk;
    const WalkOptions& opts;
    std::size_t workerCount = 0;
    unsigned statxMask = 0;
    IdSet driveRoots;  // never entered
    IdSet walkedIds;   // folders walked by this Walk (caller's thread only)

    std::mutex mu;
    std::condition_variable cvWork;  // workers: a task, room ahead, or the end
    std::condition_variable cvDone;  // caller: a listing is done
    std::vector<NodePtr> heap;       // folders to list, smallest key first
    std::size_t aheadEntries = 0, aheadFolders = 0;
    bool ending = false;
    std::vector<std::thread> workers;

    std::list<std::weak_ptr<WalkNode>> lru;  // nodes holding a handle, most recent first
    std::size_t fdCap = 256;

    std::string winBuf;       // the Windows path of the folder being visited; its parents' are prefixes
    std::vector<FdPtr> pins;  // handles given out during the current callback

    State(Walk& w, const WalkOptions& o) : walk(w), opts(o) {}

    static bool keyGreater(const NodePtr& a, const NodePtr& b) {
        return std::lexicographical_compare(b->key.begin(), b->key.end(), a->key.begin(), a->key.end());
    }

    // --- handles ---------------------------------------------------------------

    void dropFdLocked(WalkNode& n) {
        if (n.inLru) {
            lru.erase(n.lruPos);
            n.inLru = false;
        }
        n.fd.reset();
    }

    void keepFdLocked(WalkNode& n, const FdPtr& fd) {
        if (n.fd) return;
        n.fd = fd;
        if (!n.pinned) {
            lru.push_front(n.weak_from_this());
            n.lruPos = lru.begin();
            n.inLru = true;
        }
        while (lru.size() > fdCap) {
            NodePtr old = lru.back().lock();
            lru.pop_back();
            if (old) {
                old->inLru = false;
                old->fd.reset();
            }
        }
    }

    void touchLocked(WalkNode& n) {
        if (n.inLru && n.lruPos != lru.begin()) lru.splice(lru.begin(), lru, n.lruPos);
    }

    // Opens sub-folder n of the open folder parentFd and checks that it is
    // still the folder that was listed. Null with errno set.
    FdPtr openChecked(int parentFd, WalkNode& n) {
        if (enterFailureHookSet() && enterRefused(n.hostPath())) {
            errno = EACCES;
            return nullptr;
        }
        const int fd = openSubFolder(parentFd, n.ownName().c_str());
        if (fd < 0) return nullptr;
        FdPtr p = std::make_shared<Fd>(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) return nullptr;
        const std::uint64_t dev = (static_cast<std::uint64_t>(major(st.st_dev)) << 32) | minor(st.st_dev);
        if (static_cast<std::uint64_t>(st.st_ino) != n.id.ino || dev != n.id.dev) {
            errno = ESTALE;  // replaced since it was listed
            return nullptr;
        }
        return p;
    }

    // A node's handle, opened again from the nearest node that holds one when
    // the cache let it go. Null with errno set when that cannot be done.
    FdPtr acquire(WalkNode& n) {
        std::vector<WalkNode*> down;
        FdPtr base;
        {
            std::lock_guard<std::mutex> lock(mu);
            WalkNode* a = &n;
            while (a && !a->fd) {
                down.push_back(a);
                a = a->parentNode.get();
            }
            if (!a) {
                errno = EBADF;
                return nullptr;
            }
            touchLocked(*a);
            base = a->fd;
        }
        for (std::size_t i = down.size(); i-- > 0;) {
            WalkNode& c = *down[i];
            FdPtr fd = openChecked(base->fd, c);
            if (!fd) return nullptr;
            std::lock_guard<std::mutex> lock(mu);
            keepFdLocked(c, fd);
            base = fd;
        }
        return base;
    }

    // --- listing -----------------------------------------------------------------

    // Lists a folder: its handle opened from its parent's, its directory
    // entries read, metadata read where wanted, sub-folders checked against
    // the mount and drive rules. On a worker or on the caller's thread; the
    // result is published by the caller of list() under the mutex.
    void list(WalkNode& n, WalkVisitor* visitor) {
        n.listedOk = false;
        FdPtr fd;
        {
            std::lock_guard<std::mutex> lock(mu);
            fd = n.fd;
        }
        if (!fd) {
            FdPtr parentFd = acquire(*n.parentNode);
            if (parentFd) fd = openChecked(parentFd->fd, n);
            if (!fd) {
                n.error = errno ? errno : EBADF;
                return;
            }
            std::lock_guard<std::mutex> lock(mu);
            keepFdLocked(n, fd);
        }

        const bool needPaths = identityNeedsPath();
        const std::string folderPath = needPaths ? n.hostPath() : std::string();
        thread_local std::vector<char> buf(kDentBuffer);
        std::vector<WalkEntry> entries;
        std::string names;
        std::vector<std::pair<std::size_t, FsIdentity>> subFolders;  // entry index, identity
        auto lastPump = std::chrono::steady_clock::now();
        std::size_t sinceCheck = 0;
        int listError = 0;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd->fd, buf.data(), buf.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                listError = errno;
                break;
            }
            if (got == 0) break;
            for (long off = 0; off < got;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buf.data() + off);
                off += d->d_reclen;
                const char* nm = d->d_name;
                if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0'))) continue;
                if (++sinceCheck >= 64) {
                    sinceCheck = 0;
                    if (visitor) {
                        const auto now = std::chrono::steady_clock::now();
                        if (now - lastPump >= std::chrono::milliseconds(10)) {
                            lastPump = now;
                            visitor->waiting(walk);
                        }
                    }
                    if (walk.stopped()) {
                        n.error = ECANCELED;
                        return;
                    }
                }
                WalkEntry e;
                e.nameLen = static_cast<std::uint32_t>(std::strlen(nm));
                const std::string_view name(nm, e.nameLen);
                bool known = true;
                switch (d->d_type) {
                case DT_REG: e.kind = EntryKind::File; break;
                case DT_DIR: e.kind = EntryKind::Folder; break;
                case DT_LNK: e.kind = EntryKind::Link; break;
                case DT_UNKNOWN: known = false; break;
                default: e.kind = EntryKind::Other; break;
                }
                bool want = !known || e.kind == EntryKind::Folder || opts.stat == WalkOptions::Stat::All;
                if (!want && opts.stat == WalkOptions::Stat::Picked && opts.pick) want = opts.pick(name, e.kind);
                FsIdentity cid;
                if (want) {
                    const bool maybeFolder = !known || e.kind == EntryKind::Folder;
                    struct statx sx;
                    const unsigned mask = statxMask | (maybeFolder ? identityStatxMask() : 0u);
                    if (::statx(fd->fd, nm, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0)
                        continue;  // gone since the folder was read
                    fillMeta(e, sx);
                    e.kind = kindOfMode(sx.stx_mode);
                    if (e.kind == EntryKind::Folder) {
                        if (!(sx.stx_mask & STATX_INO)) continue;
                        std::string childPath;
                        if (needPaths) {
                            childPath = folderPath;
                            if (childPath.empty() || childPath.back() != '/') childPath += '/';
                            childPath += name;
                        }
                        cid = identityFromStatx(sx, childPath);
                        // Another mount, or another drive's root: not listed at all.
                        if (otherFileSystem(n.id, cid)) continue;
                        if (driveRoots.count({cid.dev, cid.ino})) continue;
                    }
                }
                e.name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(names.size()));
                names.append(name);
                names.push_back('\0');
                if (e.kind == EntryKind::Folder && (opts.enterHidden || nm[0] != '.'))
                    subFolders.emplace_back(entries.size(), cid);
                entries.push_back(e);
            }
        }
        n.setListing(std::move(entries), std::move(names), listError);
        // The sub-folders to walk, each one step further in the visit order.
        std::vector<NodePtr> kids;
        kids.reserve(subFolders.size());
        const NodePtr self = n.shared_from_this();
        for (std::size_t k = 0; k < subFolders.size(); ++k) {
            auto c = std::make_shared<WalkNode>();
            const WalkEntry& e = n[subFolders[k].first];
            c->setPlace(self, std::string(e.name, e.nameLen), subFolders[k].first);
            c->id = subFolders[k].second;
            c->key.reserve(n.key.size() + 1);
            c->key = n.key;
            c->key.push_back(static_cast<std::uint32_t>(k));
            kids.push_back(std::move(c));
        }
        n.children = std::move(kids);
        n.listedOk = true;
    }

    // --- the queue -----------------------------------------------------------------

    void publishLocked(WalkNode& n) {
        n.st = n.listedOk ? WalkNode::St::Listed : WalkNode::St::Failed;
        if (n.dropped || walk.stopped()) {
            n.freeListing();
            return;
        }
        if (n.st != WalkNode::St::Listed) return;
        n.counted = true;
        aheadEntries += n.size();
        ++aheadFolders;
        for (const NodePtr& c : n.children) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), keyGreater);
        }
    }

    void uncountLocked(WalkNode& n) {
        if (!n.counted) return;
        n.counted = false;
        aheadEntries -= std::min(aheadEntries, n.size());
        if (aheadFolders) --aheadFolders;
    }

    // A sub-tree no longer wanted: its listings are thrown away, its queued
    // folders never listed.
    void dropLocked(WalkNode& n) {
        n.dropped = true;
        uncountLocked(n);
        dropFdLocked(n);
        if (n.st == WalkNode::St::Listing) return;  // its lister throws it away
        for (const NodePtr& c : n.children) dropLocked(*c);
        n.freeListing();
    }

    bool roomAheadLocked() const { return aheadEntries < kAheadEntries && aheadFolders < kAheadFolders; }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mu);
        for (;;) {
            cvWork.wait(lock, [&] { return ending || walk.stopped() || (!heap.empty() && roomAheadLocked()); });
            if (ending || walk.stopped()) return;
            std::pop_heap(heap.begin(), heap.end(), keyGreater);
            NodePtr n = std::move(heap.back());
            heap.pop_back();
            if (n->st != WalkNode::St::Queued || n->dropped) continue;
            n->st = WalkNode::St::Listing;
            // Threads are woken one at a time, each waking the next while
            // work and room remain: waking them all for each folder the
            // caller moves past costs more than the listing.
            if (!heap.empty() && roomAheadLocked()) cvWork.notify_one();
            lock.unlock();
            list(*n, nullptr);
            lock.lock();
            publishLocked(*n);
            cvDone.notify_all();
            if (!n->children.empty()) cvWork.notify_one();
        }
    }

    void startWorkers() {
        ending = false;
        for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back([this] {
            pthread_setname_np(pthread_self(), "walk");  // tells the threads apart in top and profiles
            workerLoop();
        });
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(mu);
            ending = true;
        }
        cvWork.notify_all();
        for (std::thread& t : workers) t.join();
        workers.clear();
        std::lock_guard<std::mutex> lock(mu);
        heap.clear();
        for (auto& w : lru)
            if (NodePtr n = w.lock()) {
                n->inLru = false;
                n->fd.reset();
            }
        lru.clear();
        aheadEntries = aheadFolders = 0;
    }

    // Waits until a sub-folder is listed, listing it here when no worker has
    // taken it. False when the walk was stopped meanwhile.
    bool awaitListing(WalkNode& c, WalkVisitor& visitor) {
        std::unique_lock<std::mutex> lock(mu);
        if (c.st == WalkNode::St::Queued) {
            c.st = WalkNode::St::Listing;
            lock.unlock();
            list(c, &visitor);
            lock.lock();
            publishLocked(c);
            cvWork.notify_all();
        }
        while (c.st == WalkNode::St::Listing && !walk.stopped()) {
            if (cvDone.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout &&
                c.st == WalkNode::St::Listing) {
                lock.unlock();
                visitor.waiting(walk);
                lock.lock();
            }
        }
        uncountLocked(c);
        cvWork.notify_one();
        return !walk.stopped();
    }

    // A listed folder about to be visited must still be what its parent
    // lists under its name: a read-ahead listing of a folder removed or
    // replaced since is passed over, as the single-thread walk would find it.
    // 0 or the errno opening it would give.
    int stillThere(WalkNode& c) {
        FdPtr parentFd = acquire(*c.parentNode);
        if (!parentFd) return errno ? errno : EBADF;
        struct statx sx;
        if (::statx(parentFd->fd, c.ownName().c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
                    &sx) != 0)
            return errno;
        if (!S_ISDIR(sx.stx_mode)) return ENOTDIR;  // a link to a folder too, as opening it says
        const std::uint64_t dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
        if (sx.stx_ino != c.id.ino || dev != c.id.dev) return ESTALE;
        return 0;
    }

    void leaveLocked(WalkNode& n) {
        dropFdLocked(n);
        n.freeListing();
    }

    // Reads an entry's metadata relative to its folder's handle.
    bool statEntry(WalkNode& folder, std::size_t index, unsigned fields) {
        FdPtr fd = acquire(folder);
        if (!fd) return false;
        WalkEntry& e = folder.entry(index);
        struct statx sx;
        if (::statx(fd->fd, e.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxMaskFor(fields), &sx) != 0) return false;
        // The entry's kind stays as listed: a name given meanwhile to
        // something else is not this entry.
        if (kindOfMode(sx.stx_mode) != e.kind) {
            errno = ESTALE;
            return false;
        }
        fillMeta(e, sx);
        return true;
    }
};

// --- Walk ----------------------------------------------------------------------

Walk::Walk(WalkOptions options) : options_(std::move(options)), state_(std::make_unique<State>(*this, options_)) {
    State& s = *state_;
    int threads = g_threadsForTests.load() > 0 ? g_threadsForTests.load() : options_.threads;
    if (threads <= 0) threads = defaultThreads();
    s.workerCount = threads > 1 ? static_cast<std::size_t>(std::min<int>(threads, kMaxThreads)) : 0;
    s.statxMask = statxMaskFor(options_.fields);
    for (const DriveEntry& d : drives()) {
        struct statx sx;
        if (::statx(AT_FDCWD, d.hostRoot.c_str(), 0, STATX_INO, &sx) == 0)
            s.driveRoots.insert({(static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor, sx.stx_ino});
    }
    // A quarter of what the process may open, and never a great many.
    struct rlimit rl {};
    std::size_t limit = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
    s.fdCap = std::clamp<std::size_t>(limit / 4, 8, 256);
}

Walk::~Walk() {
    stop();
    state_->stopWorkers();
}

void Walk::setThreadsForTests(int n) { g_threadsForTests.store(n); }

int Walk::defaultThreads() {
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(hw ? hw : 1, 1, 8));
}

void Walk::stop() {
    stopped_.store(true);
    {
        std::lock_guard<std::mutex> lock(state_->mu);
    }
    state_->cvWork.notify_all();
    state_->cvDone.notify_all();
}

int Walk::run(const std::string& winFolder, WalkVisitor& visitor) {
    const std::string norm = normalizeWinPath(winFolder);
    const auto host = toHost(norm.empty() ? winFolder : norm);
    if (!host) return ENOENT;
    if (enterRefused(*host)) return EACCES;
    UniqueFd fd(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return errno;
    return run(fd.get(), *host, norm.empty() ? winFolder : norm, visitor);
}

int Walk::run(int folderFd, const std::string& hostFolder, const std::string& winFolder, WalkVisitor& visitor) {
    State& s = *state_;
    const int dupFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) return errno;
    auto root = std::make_shared<WalkNode>();
    root->setPlace(nullptr, hostFolder, 0);
    root->fd = std::make_shared<Fd>(dupFd);
    root->pinned = true;
    if (int err = identityAt(dupFd, "", hostFolder, root->id)) return err;
    if (stopped()) return 0;
    if (!s.walkedIds.insert({root->id.dev, root->id.ino}).second) return 0;  // walked already

    s.winBuf = winFolder;
    root->setWinPath(&s.winBuf, s.winBuf.size());
    s.pins.clear();
    s.startWorkers();
    // However the run ends: the workers stopped, then every node let go (a
    // node and its parent hold each other until its listing is freed).
    struct Finish {
        State& s;
        NodePtr root;
        ~Finish() {
            s.stopWorkers();
            s.pins.clear();
            std::vector<NodePtr> todo{root};
            while (!todo.empty()) {
                NodePtr n = std::move(todo.back());
                todo.pop_back();
                for (NodePtr& c : n->children) todo.push_back(std::move(c));
                n->freeListing();
            }
        }
    } finish{s, root};

    {
        std::lock_guard<std::mutex> lock(s.mu);
        root->st = WalkNode::St::Listing;
    }
    s.list(*root, &visitor);
    {
        std::lock_guard<std::mutex> lock(s.mu);
        s.publishLocked(*root);
        s.uncountLocked(*root);
    }
    s.cvWork.notify_all();
    if (stopped() || root->st != WalkNode::St::Listed) return 0;

    struct Frame {
        NodePtr node;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({root, 0});
    ++walked_;
    visitor.enter(*this, *root);
    s.pins.clear();
    while (!stack.empty() && !stopped()) {
        Frame& f = stack.back();
        WalkNode& folder = *f.node;
        if (f.next < folder.children.size()) {
            const NodePtr c = folder.children[f.next++];
            const std::size_t index = c->indexInParent();
            const bool wanted = visitor.subFolder(*this, folder, index);
            s.pins.clear();
            if (stopped()) break;
            if (!wanted) {
                std::lock_guard<std::mutex> lock(s.mu);
                s.dropLocked(*c);
                continue;
            }
            if (!s.awaitListing(*c, visitor)) break;
            if (c->st == WalkNode::St::Listed) {
                if (const int gone = s.stillThere(*c)) {
                    c->st = WalkNode::St::Failed;
                    c->error = gone;
                }
            }
            if (c->st != WalkNode::St::Listed) {
                ++passedOver_;
                {
                    std::lock_guard<std::mutex> lock(s.mu);
                    s.dropLocked(*c);
                }
                visitor.passedOver(*this, folder, index, c->error);
                s.pins.clear();
                continue;
            }
            if (!s.walkedIds.insert({c->id.dev, c->id.ino}).second) {
                std::lock_guard<std::mutex> lock(s.mu);
                s.dropLocked(*c);
                continue;
            }
            s.winBuf.resize(folder.winPath().size());
            if (s.winBuf.empty() || s.winBuf.back() != '\\') s.winBuf += '\\';
            s.winBuf += hostNameToWin(c->ownName());
            c->setWinPath(&s.winBuf, s.winBuf.size());
            stack.push_back({c, 0});
            ++walked_;
            visitor.enter(*this, *c);
            s.pins.clear();
        } else {
            visitor.leave(*this, folder);
            s.pins.clear();
            {
                std::lock_guard<std::mutex> lock(s.mu);
                s.leaveLocked(folder);
            }
            stack.pop_back();
        }
    }
    return 0;
}

bool Walk::stat(const WalkFolder& folder, std::size_t index) {
    auto& node = const_cast<WalkNode&>(static_cast<const WalkNode&>(folder));
    if (index >= node.size()) return false;
    return state_->statEntry(node, index, options_.fields);
}

int Walk::folderFd(const WalkFolder& folder) {
    auto& node = const_cast<WalkNode&>(static_cast<const WalkNode&>(folder));
    FdPtr fd = state_->acquire(node);
    if (!fd) return -1;
    state_->pins.push_back(fd);
    return fd->fd;
}

bool Walk::searchRec(const WalkFolder& folder, std::size_t index, TSearchRec& rec) {
    if (index >= folder.size()) return false;
    auto& node = const_cast<WalkNode&>(static_cast<const WalkNode&>(folder));
    // Every field the file search gives, also where the walk read fewer.
    if ((!folder[index].hasMeta || (options_.fields & MetaAll) != MetaAll) && !state_->statEntry(node, index, MetaAll))
        return false;
    const WalkEntry& e = folder[index];
    FindClose(rec);
    rec.Name = hostNameToWin(e.hostName());
    rec.Attr = EntryAttr(e);
    rec.Size = e.kind == EntryKind::File ? e.size : 0;
    rec.ExcludeAttr = 0;
    rec.FindData.ftLastWriteTime = e.lastWrite;
    rec.FindData.ftLastAccessTime = e.lastAccess;
    rec.FindData.ftCreationTime = e.creation;
    rec.Time = fileTimeToDosDateTime(e.lastWrite);
    rec.HostPath = folder.hostPath();
    if (rec.HostPath.empty() || rec.HostPath.back() != '/') rec.HostPath += '/';
    rec.HostPath += e.hostName();
    return true;
}

int EntryAttr(const WalkEntry& e) {
    int a = 0;
    switch (e.kind) {
    case EntryKind::Folder: a |= faDirectory; break;
    case EntryKind::File: a |= faArchive; break;
    default: a |= faSysFile; break;
    }
    if (e.hidden()) a |= faHidden;
    if (e.hasMeta && e.kind != EntryKind::Link && !(e.mode & S_IWUSR)) a |= faReadOnly;
    return a;
}

bool AttrPasses(int attr, int searchAttr) {
    constexpr int kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;
    return (attr & ~searchAttr & kSpecial) == 0;
}

}  // namespace plat
