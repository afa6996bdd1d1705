#include "platform/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <list>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unordered_map>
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
// lines), the listing threads keep this much ahead all the while: a few dozen
// large folders or a thousand small ones are enough, more only holds memory
// (a listed entry takes about 70 bytes).
constexpr std::size_t kAheadEntries = 16 * 1024;
constexpr std::size_t kAheadFolders = 4096;
// Listing threads that stopped at the limits above are woken again only when
// the visit has taken half of it: a wake-up costs tens of microseconds, more
// than listing a small folder, so they are woken a few times per fill, not
// once per folder the visit moves on.
constexpr std::size_t kLowEntries = kAheadEntries / 2;
constexpr std::size_t kLowFolders = kAheadFolders / 2;
// The caller's thread lists alone until it has listed this many folders or
// entries of a run itself: a small walk costs less than starting threads.
constexpr std::size_t kSoloFolders = 32;
constexpr std::size_t kSoloEntries = 2048;
// A sleeping listing thread is woken only when this many folders wait for each
// thread already listing; a thread takes up to kMaxBatch of them at once.
constexpr std::size_t kQueuedPerThread = 4;
constexpr std::size_t kMaxBatch = 4;
// How long the caller's thread spins for a listing another thread is about to
// finish before it sleeps: about the time a small folder takes to list.
constexpr auto kSpin = std::chrono::microseconds(50);
// A folder whose directory takes this many bytes (a thousand entries or more)
// is listed before the smaller ones queued: listing it takes long, and the
// visit would wait for it if it were begun only when its turn comes.
constexpr std::uint64_t kHeavyFolderBytes = 64 * 1024;
constexpr std::size_t kMaxThreads = 16;
constexpr std::size_t kDentBuffer = 32 * 1024;

std::atomic<bool> g_openHookSet{false};
std::function<void()> g_openHook;

struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The descriptors a walk may hold at once. The program around the walk
// (a window's display and bus connections, the descriptors its toolkit
// receives over them) must always find some free: the walk never holds more
// than the open-file limit less what the program held when the run began
// and a reserve. Every descriptor the walk opens, on any thread and on every
// retry, takes a place first and gives it back when it is closed; an open
// with no place left fails as the kernel would (EMFILE) and goes the ways an
// EMFILE goes. When the program opens more meanwhile, the kernel's EMFILE or
// a descriptor number inside the reserve (every number below it is taken
// then, so fewer than the reserve are free) tells: that descriptor is closed
// at once and the places are counted again.
class HandleBudget {
public:
    static std::ptrdiff_t reserveFor(std::ptrdiff_t limit) { return std::max<std::ptrdiff_t>(8, 4 + limit / 16); }

    // At the start of a run: the limit, and the program's descriptors.
    static std::ptrdiff_t currentLimit() {
        struct rlimit rl {};
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 1024;
        return static_cast<std::ptrdiff_t>(std::min<rlim_t>(rl.rlim_cur, 1u << 30));
    }

    void measure() {
        limit_ = currentLimit();
        reserve_ = reserveFor(limit_);
        std::lock_guard<std::mutex> lock(mu_);
        startCap_ = limit_ - programHandles() - reserve_;
        cap_.store(startCap_, std::memory_order_relaxed);
    }
    // How many the walk may hold at once (may be below what it holds, or 0 and less).
    std::ptrdiff_t cap() const { return cap_.load(std::memory_order_relaxed); }
    std::ptrdiff_t limit() const { return limit_; }

    // Opens a descriptor by `openFd` when there is a place for it; else -1
    // with errno EMFILE, opening nothing.
    template <class Open>
    int open(Open&& openFd) {
        if (!take()) {
            errno = EMFILE;
            return -1;
        }
        const int fd = openFd();
        if (fd < 0) {
            const int error = errno;
            give();
            if (error == EMFILE) recount();  // the program holds more than it did
            errno = error;
            return -1;
        }
        open_.fetch_add(1, std::memory_order_release);
        if (g_openHookSet.load(std::memory_order_acquire)) g_openHook();
        if (fd >= limit_ - reserve_) {
            close(fd);
            recount();
            errno = EMFILE;
            return -1;
        }
        return fd;
    }
    void close(int fd) {
        open_.fetch_sub(1, std::memory_order_release);
        ::close(fd);
        give();
    }
    // A place for a descriptor that a call of the walk's opens and closes
    // itself (give() after it); false when there is none.
    bool take() {
        std::ptrdiff_t h = held_.load(std::memory_order_relaxed);
        do {
            if (h >= cap_.load(std::memory_order_relaxed)) return false;
        } while (!held_.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    }
    void give() { held_.fetch_sub(1, std::memory_order_release); }

private:

    // The program's descriptors: those open less the walk's own. The walk's
    // are counted only while open (after the open returns, until just before
    // the close), so a descriptor being opened or closed meanwhile counts as
    // the program's: the estimate errs on the safe side.
    std::ptrdiff_t programHandles() const {
        const std::ptrdiff_t used = usedNumbers(limit_);
        return std::max<std::ptrdiff_t>(0, used - open_.load(std::memory_order_acquire));
    }
    void recount() {
        std::lock_guard<std::mutex> lock(mu_);
        cap_.store(std::min(startCap_, limit_ - programHandles() - reserve_), std::memory_order_relaxed);
    }

    // The descriptor numbers below the limit in use (an open fails when all
    // are), counted without opening one where the limit is low: poll answers
    // POLLNVAL for a free number. A high limit is counted in /proc/self/fd
    // (at a cost of the descriptors open, not of the limit), whose one
    // descriptor lies far from the reserve there.
    static std::ptrdiff_t usedNumbers(std::ptrdiff_t limit) {
        if (limit <= 4096) {
            std::vector<struct pollfd> fds(static_cast<std::size_t>(limit));
            for (std::size_t i = 0; i < fds.size(); ++i) fds[i] = {static_cast<int>(i), 0, 0};
            if (::poll(fds.data(), fds.size(), 0) >= 0)
                return limit - std::count_if(fds.begin(), fds.end(), [](const pollfd& p) { return (p.revents & POLLNVAL) != 0; });
        }
        const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return errno == EMFILE ? limit : 16;  // none free; no /proc: a guess
        std::ptrdiff_t n = 0;
        alignas(8) char buf[4096];
        for (long got; (got = ::syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0;)
            for (long off = 0; off < got;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buf + off);
                off += d->d_reclen;
                if (d->d_name[0] != '.') ++n;
            }
        ::close(dir);
        return n > 0 ? n - 1 : 0;  // not counting its own
    }

    std::ptrdiff_t limit_ = 1024, reserve_ = 68, startCap_ = 0;
    std::atomic<std::ptrdiff_t> cap_{0};
    alignas(64) std::atomic<std::ptrdiff_t> held_{0};  // places taken (opens under way included)
    std::atomic<std::ptrdiff_t> open_{0};              // descriptors open
    std::mutex mu_;
};

// An open folder handle shared by whoever uses it; closed when the last user
// lets it go, giving its place in the budget back.
struct Fd {
    int fd;
    HandleBudget& budget;
    Fd(int f, HandleBudget& b) : fd(f), budget(b) {}
    ~Fd() {
        if (fd >= 0) budget.close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};
using FdPtr = std::shared_ptr<Fd>;

// Folder identities (device, inode): a table of plain words probed in
// place, with no allocation per folder; inode 0 marks a free slot (no file
// has it).
class IdSet {
public:
    // False when it was there already.
    bool insert(std::uint64_t dev, std::uint64_t ino) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        Slot& s = slots_[find(dev, ino)];
        if (s.ino != 0) return false;
        s = {dev, ino};
        ++count_;
        return true;
    }
    bool contains(std::uint64_t dev, std::uint64_t ino) const {
        return !slots_.empty() && slots_[find(dev, ino)].ino != 0;
    }

private:
    struct Slot {
        std::uint64_t dev = 0, ino = 0;
    };
    // The slot holding the identity, or the free one where it would go.
    std::size_t find(std::uint64_t dev, std::uint64_t ino) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>(((dev * 0x9E3779B97F4A7C15ull) ^ ino) * 0xBF58476D1CE4E5B9ull >> 17) & mask;
        while (slots_[i].ino != 0 && (slots_[i].ino != ino || slots_[i].dev != dev)) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.ino != 0) slots_[find(s.dev, s.ino)] = s;
    }
    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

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

// The walk's locks are held for well under a microsecond; a thread that
// finds one taken spins a little before it sleeps, since a sleep and a
// wake-up cost tens of microseconds here.
class AdaptiveMutex {
public:
    AdaptiveMutex() {
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_, &a);
        pthread_mutexattr_destroy(&a);
    }
    ~AdaptiveMutex() { pthread_mutex_destroy(&m_); }
    AdaptiveMutex(const AdaptiveMutex&) = delete;
    AdaptiveMutex& operator=(const AdaptiveMutex&) = delete;
    void lock() { pthread_mutex_lock(&m_); }
    void unlock() { pthread_mutex_unlock(&m_); }

private:
    pthread_mutex_t m_;
};
using Lock = std::unique_lock<AdaptiveMutex>;
using Guard = std::lock_guard<AdaptiveMutex>;

// Lets the other hardware thread of the core run while this one spins.
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

// One folder of a walk: what the visitor sees (WalkFolder) and what the walk
// keeps about it to list it, open it again and order it.
struct WalkNode final : WalkFolder, std::enable_shared_from_this<WalkNode> {
    enum class St : std::uint8_t { Queued, Listing, Listed, Failed };

    std::shared_ptr<WalkNode> parentNode;  // the chain of names back to the start
    FsIdentity id;                         // as the parent's listing saw it
    std::vector<std::uint32_t> key;        // place in the visit order
    // Queued -> Listing is taken by whoever lists it (a compare-exchange, so
    // the caller's thread takes the folder it needs without the queue's lock);
    // Listed or Failed is stored last when the result is published, under the
    // queue's lock.
    std::atomic<St> st{St::Queued};
    // Guarded by the queue's lock:
    bool dropped = false;  // no longer wanted: its listing is thrown away
    bool counted = false;  // counted in the read-ahead (then only the caller's thread)
    // Guarded by the handle cache's lock:
    FdPtr fd;              // the handle cache
    bool pinned = false;   // the start folder: its handle is kept for the whole run
    bool kept = false;     // listed ahead with sub-folders: its handle is kept until it is left
    std::size_t keptSlot = 0;  // its place among the kept (while kept)
    std::list<std::weak_ptr<WalkNode>>::iterator lruPos;
    bool inLru = false;
    // Written by whoever lists it, read once it is published:
    bool listedOk = false;
    bool fresh = false;  // listed by the caller's thread just before its visit
    bool heavy = false;  // a large directory (kHeavyFolderBytes), listed first
    bool childrenQueued = false;  // its sub-folders were queued while it was listed (queue's lock)
    bool holdsMountPoints = false;  // mount points of the mount table lie in it or below it
    int error = 0;
    std::vector<std::shared_ptr<WalkNode>> children;  // sub-folders to walk, in listing order

    // Takes the listing into one block of its exact size: a folder costs
    // one allocation, whatever its number of entries.
    void setListing(const std::vector<WalkEntry>& e, const std::string& names, int listError) {
        const std::size_t bytes = e.size() * sizeof(WalkEntry) + names.size();
        listing_.reset(bytes ? new char[bytes] : nullptr);
        entries_ = reinterpret_cast<WalkEntry*>(listing_.get());
        char* at = listing_.get() + e.size() * sizeof(WalkEntry);
        if (!names.empty()) std::memcpy(at, names.data(), names.size());
        // The entries hold offsets into the names until they have their home.
        for (std::size_t i = 0; i < e.size(); ++i) {
            WalkEntry* x = new (entries_ + i) WalkEntry(e[i]);
            x->name = at + reinterpret_cast<std::uintptr_t>(e[i].name);
        }
        size_ = e.size();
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
    void setIndex(std::size_t index) { indexInParent_ = index; }
    void setWinPath(const std::string* buf, std::size_t len) {
        winPathBuf_ = buf;
        winPathLen_ = len;
    }
    void freeListing() {
        listing_.reset();
        entries_ = nullptr;
        size_ = 0;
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
    HandleBudget handles;  // first in, last out: every handle below gives its place back to it
    std::size_t workerCount = 0;
    unsigned statxMask = 0;
    IdSet driveRoots;  // never entered
    IdSet walkedIds;   // folders walked by this Walk (caller's thread only)
    // The mount points below the folder being walked (set at the start of a
    // run, read-only while it runs): by the folder holding each, relative to
    // the start, and every folder on the way to one.
    std::unordered_map<std::string, std::vector<std::string>> mountPointsIn;
    std::unordered_set<std::string> towardsMountPoints;

    // The queue: folders to list, which threads sleep, what is ahead.
    AdaptiveMutex mu;
    std::condition_variable_any cvWork;  // workers: a task, room ahead, or the end
    std::condition_variable_any cvDone;  // caller: the listing it waits for is done
    std::vector<NodePtr> heap;       // folders to list, smallest key first (some taken meanwhile)
    std::atomic<std::size_t> queued{0};    // heap.size(), read without the lock
    std::atomic<std::size_t> aheadEntries{0}, aheadFolders{0};
    std::atomic<std::size_t> idle{0};      // workers asleep
    bool callerWaiting = false;
    bool ending = false;
    std::vector<std::thread> workers;
    std::atomic<bool> started{false};  // the workers run (started by the caller's thread only)
    std::size_t soloListed = 0, soloEntries = 0;  // what the caller's thread listed in this run (caller only)
    std::thread::id callerThread;  // the thread that runs the walk
    std::vector<FdPtr> closeLater;  // handles the visit let go (caller only), up to closeBatch
    std::vector<FdPtr> closing;     // handed to the workers to close

    // The handle cache. A folder listed with sub-folders keeps its handle
    // until the visit leaves it (its sub-folders are opened from it, and
    // checked from it when the visit reaches them), up to keptCap such
    // folders. Other handles are kept, most recent first, up to fdCap, and
    // opened again from the nearest kept one when needed. Every run sizes
    // these, and the number of listing threads, from what the process may
    // still open (sizeHandles), so that the budget's limit is seldom met.
    AdaptiveMutex fdMu;
    std::list<std::weak_ptr<WalkNode>> lru;  // nodes holding a handle, most recent first
    std::vector<std::weak_ptr<WalkNode>> keptNodes;  // nodes whose handle is kept until they are left
    std::size_t fdCap = 256;
    std::size_t keptCap = 128;
    std::size_t closeBatch = 64;
    std::size_t pinnedFrames = 64;  // the innermost folders of the visit that hold their handle
    std::size_t kept = 0;  // folders whose handle is kept until the visit leaves them (fdMu)
    std::size_t threadsWanted = 0;  // listing threads the options ask for (0: the caller's thread alone)
    // The process ran out of handles: the workers take no further folder
    // until the caller's thread has listed one again.
    std::atomic<bool> handlesShort{false};
    std::atomic<std::size_t> listing{0};  // workers listing a folder (holding handles of their own)

    std::string winBuf;       // the Windows path of the folder being visited; its parents' are prefixes
    std::vector<FdPtr> pins;  // handles given out during the current callback

    // The visit's way down from the start (caller's thread): each folder
    // with the next sub-folder to walk, and, for the innermost ones, the
    // handle its sub-folders are checked from.
    struct Frame {
        NodePtr node;
        std::size_t next = 0;
        FdPtr fd;
    };
    std::vector<Frame> frames;

    State(Walk& w, const WalkOptions& o) : walk(w), opts(o) {}

    // The heap's order: heavy folders first, then the visit order.
    static bool keyGreater(const NodePtr& a, const NodePtr& b) {
        if (a->heavy != b->heavy) return b->heavy;
        return std::lexicographical_compare(b->key.begin(), b->key.end(), a->key.begin(), a->key.end());
    }

    // --- handles ---------------------------------------------------------------

    // The handles a node or the cache lets go are closed by the caller of
    // these, after the cache's lock: a close takes long enough to hold up
    // every other thread waiting for the lock.
    FdPtr dropFdLocked(WalkNode& n) {
        if (n.inLru) {
            lru.erase(n.lruPos);
            n.inLru = false;
        }
        if (n.kept) unkeepLocked(n);
        return std::move(n.fd);
    }

    void unkeepLocked(WalkNode& n) {
        n.kept = false;
        --kept;
        std::weak_ptr<WalkNode>& slot = keptNodes[n.keptSlot];
        if (n.keptSlot + 1 != keptNodes.size()) {
            slot = std::move(keptNodes.back());
            if (NodePtr moved = slot.lock()) moved->keptSlot = n.keptSlot;
        }
        keptNodes.pop_back();
    }

    void keepFdLocked(WalkNode& n, const FdPtr& fd, std::vector<FdPtr>& closing) {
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
                closing.push_back(std::move(old->fd));
            }
        }
    }

    void keepFd(WalkNode& n, const FdPtr& fd) {
        std::vector<FdPtr> closing;
        {
            Guard lock(fdMu);
            keepFdLocked(n, fd, closing);
        }
        if (std::this_thread::get_id() == callerThread)
            for (FdPtr& f : closing) letGo(std::move(f));
    }

    // The handle of a folder just listed: kept until the visit leaves it
    // when it has sub-folders and there is room, else in the cache.
    void storeFd(WalkNode& n, const FdPtr& fd, bool hasSubFolders) {
        std::vector<FdPtr> closing;
        Guard lock(fdMu);
        if (n.fd) return;
        if (hasSubFolders && kept < keptCap) {
            n.fd = fd;
            n.kept = true;
            n.keptSlot = keptNodes.size();
            keptNodes.push_back(n.weak_from_this());
            ++kept;
            return;
        }
        keepFdLocked(n, fd, closing);
    }

    void dropFd(WalkNode& n) {
        FdPtr closing;
        Guard lock(fdMu);
        closing = dropFdLocked(n);
    }

    // The caller's thread lets go of a folder's handle when the visit leaves
    // it. While workers run, they close it: a close costs microseconds, which
    // the visit, the slowest part of a walk, is spared.
    void dropFdOfVisit(WalkNode& n) {
        FdPtr fd;
        {
            Guard lock(fdMu);
            fd = dropFdLocked(n);
        }
        letGo(std::move(fd));
    }
    void letGo(FdPtr fd) {
        if (!fd || !started.load(std::memory_order_relaxed)) return;
        closeLater.push_back(std::move(fd));
        if (closeLater.size() < closeBatch) return;
        // One batch waits for the workers at most: while they sleep the
        // handles are closed here, so they never pile up.
        {
            Guard lock(mu);
            if (closing.empty()) closing.swap(closeLater);
        }
        closeLater.clear();
    }

    void touchLocked(WalkNode& n) {
        if (n.inLru && n.lruPos != lru.begin()) lru.splice(lru.begin(), lru, n.lruPos);
    }

    static bool outOfHandles(int error) { return error == EMFILE || error == ENFILE; }
    bool onCallerThread() const { return std::this_thread::get_id() == callerThread; }

    // Lets go of every handle the walk can open again when it needs it: the
    // cache's, the kept ones, those waiting to be closed and those of the
    // visit's way down. The start folder's and those given to the visitor
    // stay. Caller's thread. How many were closed by it.
    std::size_t shedHandles() {
        std::vector<FdPtr> out;
        {
            Guard lock(fdMu);
            for (const std::weak_ptr<WalkNode>& w : lru)
                if (NodePtr n = w.lock()) {
                    n->inLru = false;
                    out.push_back(std::move(n->fd));
                }
            lru.clear();
            while (!keptNodes.empty())
                if (NodePtr n = keptNodes.back().lock()) {
                    out.push_back(std::move(n->fd));
                    unkeepLocked(*n);
                } else {
                    keptNodes.pop_back();
                    --kept;
                }
        }
        {
            Guard lock(mu);
            for (FdPtr& f : closing) out.push_back(std::move(f));
            closing.clear();
        }
        for (FdPtr& f : closeLater) out.push_back(std::move(f));
        closeLater.clear();
        for (Frame& f : frames) out.push_back(std::move(f.fd));
        std::size_t freed = 0;
        for (const FdPtr& f : out) freed += f && f.use_count() == 1;
        return freed;
    }

    // Opens sub-folder `name` of parentFd when the process has run out of
    // handles. Only the caller's thread can let go of every handle the walk
    // holds (the way down's among them), so a worker gives up at once: the
    // folder fails with EMFILE, the caller's thread lists it again when the
    // visit reaches it, and meanwhile the workers take no further folder.
    // The caller's thread lets go of what it can and tries again, and waits
    // for the workers to let go of theirs; when nothing is left to free, its
    // callers open the folder from the start folder in one step
    // (openFromStart), which needs a single handle. -1 with errno set.
    int openShort(int parentFd, const char* name) {
        const int error = errno;
        handlesShort.store(true, std::memory_order_relaxed);
        if (!onCallerThread()) {
            errno = error;
            return -1;
        }
        for (;;) {
            const std::size_t freed = shedHandles();
            const int fd = handles.open([&] { return openSubFolder(parentFd, name); });
            if (fd >= 0 || !outOfHandles(errno) || walk.stopped()) return fd;
            const int failed = errno;
            if (freed > 0) continue;
            if (listing.load(std::memory_order_acquire) == 0) {
                // One last time, for what a worker let go of meanwhile.
                if (shedHandles() > 0) continue;
                errno = failed;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Opens sub-folder n of the open folder parentFd and checks that it is
    // still the folder that was listed. Null with errno set.
    FdPtr openChecked(int parentFd, WalkNode& n) {
        if (enterFailureHookSet() && enterRefused(n.hostPath())) {
            errno = EACCES;
            return nullptr;
        }
        int fd = handles.open([&] { return openSubFolder(parentFd, n.ownName().c_str()); });
        if (fd < 0 && outOfHandles(errno)) fd = openShort(parentFd, n.ownName().c_str());
        return asListed(fd, n);
    }

    // A handle just opened for folder n (-1: none, errno set), kept only when
    // it is still the folder that was listed. Null with errno set.
    FdPtr asListed(int fd, const WalkNode& n) {
        if (fd < 0) return nullptr;
        FdPtr p = std::make_shared<Fd>(fd, handles);
        struct stat st;
        if (::fstat(fd, &st) != 0) return nullptr;
        const std::uint64_t dev = deviceNumber(st.st_dev);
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
            Guard lock(fdMu);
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
            if (!fd && outOfHandles(errno) && onCallerThread()) {
                base.reset();
                fd = openFromStart(n);
                if (fd) keepFd(n, fd);
                return fd;
            }
            if (!fd) return nullptr;
            keepFd(c, fd);
            base = fd;
        }
        return base;
    }

    // The last resort when one handle is all the process has to spare: the
    // folder opened from the start folder in one step, by its path below it
    // (no link followed, no mount crossed, nothing outside the start), and
    // checked to be the folder that was listed. Null with errno set.
    FdPtr openFromStart(WalkNode& n) {
        const WalkNode* start = &n;
        while (start->parentNode) start = start->parentNode.get();
        if (enterFailureHookSet() && enterRefused(n.hostPath())) {
            errno = EACCES;
            return nullptr;
        }
        const std::string rel = relativePath(n);
        const int fd = handles.open([&] { return openFolderBeneath(start->fd->fd, rel.c_str()); });
        if (fd < 0 && errno == ENOSYS) errno = EMFILE;  // no such call here: still out of handles
        return asListed(fd, n);
    }

    // Sizes the budget at the start of a run, and from it the listing
    // threads and the handles the walk keeps, so that the budget is seldom
    // met. Beside the handles kept, each listing thread holds two at most
    // (the folder it lists and its parent's, either one let go by the cache
    // meanwhile) and the caller's thread three (one of them given to the
    // visitor); the start folder holds one. A thread is started only with a
    // few kept handles of its own to list ahead from; the rest is the cache,
    // the kept folders, the way down's and those waiting to be closed, in
    // the proportions a high limit gives them (at most a quarter of the limit
    // and 256 in the cache).
    void sizeHandles() {
        constexpr std::size_t kStart = 1;
        constexpr std::size_t kCaller = 3;
        constexpr std::size_t kPerThread = 2;
        constexpr std::size_t kKeptPerThread = 4;
        constexpr std::size_t kKeptAlone = 4;
        handles.measure();
        const std::ptrdiff_t cap = handles.cap();
        const std::size_t room = cap > std::ptrdiff_t(kStart + kCaller) ? std::size_t(cap) - kStart - kCaller : 0;
        workerCount = room > kKeptAlone ? std::min(threadsWanted, (room - kKeptAlone) / (kPerThread + kKeptPerThread)) : 0;
        const std::size_t cache = room - std::min(room, kPerThread * workerCount);
        const auto need = [&](std::size_t cap) {
            return cap + cap / 2 + std::max<std::size_t>(2, cap / 4) + (workerCount ? 3 * std::max<std::size_t>(1, cap / 4) : 0);
        };
        fdCap = std::clamp<std::size_t>(std::size_t(handles.limit()) / 4, 1, 256);
        while (fdCap > 1 && need(fdCap) > cache) --fdCap;
        keptCap = fdCap / 2;
        pinnedFrames = std::max<std::size_t>(2, fdCap / 4);
        closeBatch = std::max<std::size_t>(1, fdCap / 4);
    }

    // --- listing -----------------------------------------------------------------

    // Lists a folder: its handle opened from its parent's, its directory
    // entries read, metadata read where wanted, sub-folders checked against
    // the mount and drive rules. On a worker or on the caller's thread; the
    // result is published by the caller of list() under the mutex. A large
    // folder's metadata is read by several threads (see StatJob).
    void list(WalkNode& n, WalkVisitor* visitor) {
        n.listedOk = false;
        // Only the start folder has its handle before it is listed.
        FdPtr fd = n.pinned ? n.fd : nullptr;
        if (!fd) {
            FdPtr parentFd = acquire(*n.parentNode);
            if (parentFd) fd = openChecked(parentFd->fd, n);
            if (!fd && outOfHandles(errno) && onCallerThread()) {
                parentFd.reset();
                fd = openFromStart(n);
            }
            if (!fd) {
                n.error = errno ? errno : EBADF;
                return;
            }
        }

        // Each thread's own buffers, kept from folder to folder: the listing
        // is copied out once at its exact size.
        thread_local Scratch sc;
        sc.clear();
        struct Trim {
            Scratch& sc;
            ~Trim() { sc.trim(); }
        } trim{sc};
        Pump pump{walk, visitor};
        const int listError = readEntries(fd->fd, sc, pump);
        if (listError == ECANCELED) {
            n.error = ECANCELED;
            return;
        }
        const std::string folderPath = identityNeedsPath() ? n.hostPath() : std::string();
        leaveOutMountPoints(n, sc, folderPath);
        // The folders' metadata first: the sub-folders are queued at once, so
        // other threads list them while this one reads the files' (a chain of
        // folders is then listed at the pace of its folders, not its files).
        StatJob folders{*this, n, fd->fd, sc, folderPath, true};
        if (!folders.run(pump)) {
            n.error = ECANCELED;
            return;
        }
        makeChildren(n, sc, folders.todo);
        storeFd(n, fd, !n.children.empty());
        if (workerCount > 0 && !n.children.empty()) queueChildren(n);
        StatJob files{*this, n, fd->fd, sc, folderPath, false};
        if (!files.run(pump)) {
            n.error = ECANCELED;
            return;
        }

        // Entries gone since the folder was read, folders of other mounts and
        // other drives' roots are left out.
        std::size_t kept = 0, k = 0;
        for (std::size_t i = 0; i < sc.entries.size(); ++i) {
            if (sc.flags[i] & Scratch::kDrop) continue;
            if (k < sc.childAt.size() && sc.childAt[k] == i) n.children[k++]->setIndex(kept);
            sc.entries[kept++] = sc.entries[i];
        }
        sc.entries.resize(kept);
        n.setListing(sc.entries, sc.names, listError);
        n.listedOk = true;
    }

    // A listing as it is read: the entries (their names as offsets into
    // names), what is to be done with each, and the identity of each folder.
    struct Scratch {
        static constexpr std::uint8_t kStat = 1;     // its metadata is read
        static constexpr std::uint8_t kUnknown = 2;  // the directory entry gave no kind
        static constexpr std::uint8_t kDrop = 4;     // left out of the listing
        static constexpr std::uint8_t kHeavy = 8;    // a folder of kHeavyFolderBytes or more
        std::vector<char> buf = std::vector<char>(kDentBuffer);
        std::vector<WalkEntry> entries;
        std::string names;
        std::vector<std::uint8_t> flags;
        std::vector<FsIdentity> ids;         // of the entries that may be folders, in their order
        std::vector<std::uint32_t> childAt;  // the entry of each sub-folder to walk
        // The entries whose metadata is read: those that may be folders, the others.
        std::vector<std::uint32_t> todoFolders, todoFiles;

        void clear() {
            entries.clear();
            names.clear();
            flags.clear();
            ids.clear();
            childAt.clear();
            todoFolders.clear();
            todoFiles.clear();
        }
        // Kept from folder to folder only while it is small: a few hundred
        // entries cost nothing to keep, while large folders' buffers held by
        // every thread would raise the walk's memory for no gain (one
        // allocation weighs little against reading such a folder).
        void trim() {
            if (entries.capacity() <= 256) return;
            clear();
            entries.shrink_to_fit();
            names.shrink_to_fit();
            flags.shrink_to_fit();
            ids.shrink_to_fit();
            childAt.shrink_to_fit();
            todoFolders.shrink_to_fit();
            todoFiles.shrink_to_fit();
        }
    };
    static const char* names(const Scratch& sc, const WalkEntry& e) {
        return sc.names.data() + reinterpret_cast<std::uintptr_t>(e.name);
    }

    // The sub-folders to walk, each one step further in the visit order; their
    // place in the listing is set once the listing is complete.
    // folders: the entries that may be folders, in listing order (their
    // identities in sc.ids, in the same order).
    void makeChildren(WalkNode& n, Scratch& sc, const std::vector<std::uint32_t>& folders) {
        std::vector<NodePtr> kids;
        kids.reserve(folders.size());
        const NodePtr self = n.shared_from_this();
        std::string rel;  // the folder's own relative path, where it matters
        for (std::size_t j = 0; j < folders.size(); ++j) {
            const std::size_t i = folders[j];
            const WalkEntry& e = sc.entries[i];
            if ((sc.flags[i] & Scratch::kDrop) || e.kind != EntryKind::Folder) continue;
            const char* nm = names(sc, e);
            if (!opts.enterHidden && nm[0] == '.') continue;
            auto c = std::make_shared<WalkNode>();
            c->setPlace(self, std::string(nm, e.nameLen), i);
            c->id = sc.ids[j];
            c->heavy = (sc.flags[i] & Scratch::kHeavy) != 0;
            if (n.holdsMountPoints) {
                if (rel.empty() && n.parent()) rel = relativePath(n);
                c->holdsMountPoints = towardsMountPoints.count((rel.empty() ? std::string() : rel + '/') + c->ownName()) > 0;
            }
            c->key.reserve(n.key.size() + 1);
            c->key = n.key;
            c->key.push_back(static_cast<std::uint32_t>(kids.size()));
            sc.childAt.push_back(static_cast<std::uint32_t>(i));
            kids.push_back(std::move(c));
        }
        n.children = std::move(kids);
    }

    // Lets window messages run (about every 10 ms) while the caller's thread
    // lists, and tells when the walk was stopped.
    struct Pump {
        Walk& walk;
        WalkVisitor* visitor;
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        bool stopped() {
            if (visitor) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last >= std::chrono::milliseconds(10)) {
                    last = now;
                    visitor->waiting(walk);
                }
            }
            return walk.stopped();
        }
    };

    // Reads a folder's directory entries, their names and kinds, and which
    // need their metadata read. 0, ECANCELED when the walk was stopped, or
    // the errno that ended the listing early (the entries read are kept).
    int readEntries(int dirfd, Scratch& sc, Pump& pump) {
        std::size_t sinceCheck = 0;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, dirfd, sc.buf.data(), sc.buf.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            if (got == 0) return 0;
            for (long off = 0; off < got;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(sc.buf.data() + off);
                off += d->d_reclen;
                const char* nm = d->d_name;
                if (nm[0] == '.' && (nm[1] == '\0' || (nm[1] == '.' && nm[2] == '\0'))) continue;
                if (++sinceCheck >= 256) {
                    sinceCheck = 0;
                    if (pump.stopped()) return ECANCELED;
                }
                WalkEntry e;
                e.nameLen = static_cast<std::uint32_t>(std::strlen(nm));
                const std::string_view name(nm, e.nameLen);
                std::uint8_t flags = 0;
                switch (d->d_type) {
                case DT_REG: e.kind = EntryKind::File; break;
                case DT_DIR: e.kind = EntryKind::Folder; break;
                case DT_LNK: e.kind = EntryKind::Link; break;
                case DT_UNKNOWN: flags |= Scratch::kUnknown; break;
                default: e.kind = EntryKind::Other; break;
                }
                bool want = (flags & Scratch::kUnknown) || e.kind == EntryKind::Folder || opts.stat == WalkOptions::Stat::All;
                if (!want && opts.stat == WalkOptions::Stat::Picked && opts.pick) want = opts.pick(name, e.kind);
                if (want) flags |= Scratch::kStat;
                e.name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(sc.names.size()));
                sc.names.append(name);
                sc.names.push_back('\0');
                sc.entries.push_back(e);
                sc.flags.push_back(flags);
            }
        }
    }

    // Reads the metadata of one entry of a listing; false when it is to be
    // left out (gone meanwhile, another mount, another drive's root). id: where
    // a folder's identity goes, null when no folder is expected (the folders
    // were taken already).
    bool statEntry(int dirfd, Scratch& sc, std::size_t i, const WalkNode& n, const std::string& folderPath, FsIdentity* id) {
        WalkEntry& e = sc.entries[i];
        const char* nm = names(sc, e);
        const bool maybeFolder = (sc.flags[i] & Scratch::kUnknown) || e.kind == EntryKind::Folder;
        struct statx sx;
        const unsigned mask = statxMask | identityStatxMask() | (maybeFolder ? STATX_SIZE : 0u);
        if (::statx(dirfd, nm, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &sx) != 0) return false;
        fillMeta(e, sx);
        e.kind = kindOfMode(sx.stx_mode);
        std::string entryPath;
        if (!folderPath.empty()) {
            entryPath = folderPath;
            if (entryPath.back() != '/') entryPath += '/';
            entryPath.append(nm, e.nameLen);
        }
        // A file mounted over this one: no file of the folder.
        if (e.kind != EntryKind::Folder) return !mountedOver(n.id, identityFromStatx(sx, entryPath));
        // A file replaced by a folder since the folder was read: the file is
        // gone, and the sub-folders were taken already.
        if (!id) return false;
        if ((sx.stx_mask & STATX_SIZE) && sx.stx_size >= kHeavyFolderBytes) sc.flags[i] |= Scratch::kHeavy;
        if (!(sx.stx_mask & STATX_INO)) return false;
        const FsIdentity cid = identityFromStatx(sx, entryPath);
        // Another mount, or another drive's root: not listed at all.
        if (otherFileSystem(n.id, cid) || driveRoots.contains(cid.dev, cid.ino)) return false;
        *id = cid;
        return true;
    }

    // The metadata of one listing, read in pieces: by the thread listing the
    // folder alone when it is small, by idle workers and the waiting caller's
    // thread too when it is large (a folder of tens of thousands of files
    // would otherwise hold the visit up on one thread). A piece is taken under
    // the queue's lock while the job is posted; the lister waits for every
    // piece taken before the listing goes on.
    struct StatJob {
        static constexpr std::size_t kPiece = 128;        // entries a piece
        static constexpr std::size_t kShareFrom = 4 * kPiece;  // posted from this many entries to read
        State& s;
        const WalkNode& n;
        int dirfd;
        Scratch& sc;
        const std::string& folderPath;  // for the mount rule's test hook and fallback
        bool folders;  // the entries that may be folders, else the others
        std::vector<std::uint32_t>& todo;  // entries whose metadata is read (the scratch's)
        std::size_t pieces = 0;
        std::atomic<std::size_t> next{0}, done{0};

        StatJob(State& st, const WalkNode& node, int fd, Scratch& scratch, const std::string& path, bool folderPhase)
            : s(st), n(node), dirfd(fd), sc(scratch), folderPath(path), folders(folderPhase),
              todo(folderPhase ? scratch.todoFolders : scratch.todoFiles) {}

        // Reads piece k; false when the walk was stopped.
        bool piece(std::size_t k) {
            const std::size_t end = std::min(todo.size(), (k + 1) * kPiece);
            for (std::size_t j = k * kPiece; j < end; ++j) {
                if (s.walk.stopped()) return false;
                if (!s.statEntry(dirfd, sc, todo[j], n, folderPath, folders ? &sc.ids[j] : nullptr))
                    sc.flags[todo[j]] |= Scratch::kDrop;
            }
            return true;
        }

        bool run(Pump& pump) {
            for (std::size_t i = 0; i < sc.entries.size(); ++i) {
                const bool maybeFolder = (sc.flags[i] & Scratch::kUnknown) || sc.entries[i].kind == EntryKind::Folder;
                if ((sc.flags[i] & (Scratch::kStat | Scratch::kDrop)) == Scratch::kStat && maybeFolder == folders)
                    todo.push_back(static_cast<std::uint32_t>(i));
            }
            if (folders) sc.ids.assign(todo.size(), FsIdentity());
            pieces = (todo.size() + kPiece - 1) / kPiece;
            const bool shared = todo.size() >= kShareFrom && s.workerCount > 0;
            if (shared) s.postJob(*this);
            bool ok = true;
            for (std::size_t k; (k = next.fetch_add(1)) < pieces;) {
                ok = piece(k) && ok;
                done.fetch_add(1, std::memory_order_release);
                if (pump.stopped()) ok = false;
            }
            if (shared) {
                s.withdrawJob(*this);
                // The last pieces taken by other threads: a moment, unless
                // such a thread was put aside, so the processor is given up
                // after a while.
                for (int spins = 0; done.load(std::memory_order_acquire) < pieces; ++spins) {
                    if (spins < 4096) cpuRelax();
                    else std::this_thread::yield();
                }
            }
            return ok && !s.walk.stopped();
        }
    };

    // --- shared metadata reading --------------------------------------------------

    std::vector<StatJob*> jobs;  // posted, under the queue's lock

    void postJob(StatJob& job) {
        // Before the workers start only the caller's thread lists: a large
        // folder is reason enough to start them.
        if (!started.load(std::memory_order_relaxed)) startWorkers();
        Guard lock(mu);
        jobs.push_back(&job);
        // Every sleeping worker can take a piece.
        if (idle.load(std::memory_order_relaxed) > 0) cvWork.notify_all();
    }
    void withdrawJob(StatJob& job) {
        Guard lock(mu);
        jobs.erase(std::find(jobs.begin(), jobs.end(), &job));
    }
    // Takes a piece of a posted job (under the queue's lock); null when none is left.
    StatJob* takePieceLocked(std::size_t& k) {
        for (StatJob* j : jobs) {
            k = j->next.fetch_add(1);
            if (k < j->pieces) return j;
        }
        return nullptr;
    }
    // Reads a piece taken outside the lock.
    static void readPiece(StatJob& j, std::size_t k) {
        j.piece(k);
        j.done.fetch_add(1, std::memory_order_release);  // the job may be gone from here on
    }

    // --- the queue -----------------------------------------------------------------
    //
    // Folders whose parent is listed wait in a heap by visit order; listing
    // threads take the first few at once and publish each result. The caller's
    // thread takes the folder it needs next itself when no thread has it yet,
    // lists others while a thread finishes the one it needs, and only then
    // sleeps. Threads sleep when nothing waits or the read-ahead is full, and
    // are woken only when enough waits for them.

    bool roomAhead() const {
        return aheadEntries.load(std::memory_order_relaxed) < kAheadEntries &&
               aheadFolders.load(std::memory_order_relaxed) < kAheadFolders;
    }
    bool belowLowMark() const {
        return aheadEntries.load(std::memory_order_relaxed) < kLowEntries &&
               aheadFolders.load(std::memory_order_relaxed) < kLowFolders;
    }

    // A listed (or failed) folder handed over: counted ahead (its sub-folders
    // were queued by its lister), then its state, which the caller's thread
    // may be reading.
    // gone: what a folder dropped while it was listed lets go, to be let go
    // after the lock (see drop()).
    void publishLocked(WalkNode& n, std::vector<NodePtr>& gone) {
        const WalkNode::St done = n.listedOk ? WalkNode::St::Listed : WalkNode::St::Failed;
        if (n.dropped || walk.stopped()) {
            // Sub-folders queued meanwhile are not wanted either.
            if (n.childrenQueued)
                for (const NodePtr& c : n.children)
                    if (markDroppedLocked(*c, gone)) gone.push_back(c);
            n.freeListing();
        } else if (done == WalkNode::St::Listed) {
            n.counted = true;
            aheadEntries.fetch_add(n.size(), std::memory_order_relaxed);
            aheadFolders.fetch_add(1, std::memory_order_relaxed);
        }
        n.st.store(done, std::memory_order_release);
        if (callerWaiting) cvDone.notify_one();
    }

    // Puts a folder's sub-folders in the queue, for whichever thread is free.
    void queueChildren(WalkNode& n) {
        Guard lock(mu);
        if (n.dropped || walk.stopped()) return;
        n.childrenQueued = true;
        for (const NodePtr& c : n.children) {
            heap.push_back(c);
            std::push_heap(heap.begin(), heap.end(), keyGreater);
        }
        queued.store(heap.size(), std::memory_order_relaxed);
        wakeWorkerLocked();
    }

    // Lets go of what publishing a dropped folder gave up; outside the lock.
    void release(WalkNode& n, std::vector<NodePtr>& gone) {
        if (n.dropped) dropFd(n);
        for (const NodePtr& d : gone) {
            dropFd(*d);
            d->freeListing();
        }
        gone.clear();
    }

    // How many workers the read-ahead wants listing: those listing go on up
    // to the high mark; below the low mark one is wanted, and more the closer
    // the visit comes to the end of what is listed, all of them when nothing
    // is left ahead.
    std::size_t wantedWorkers() const {
        const double full = std::max(double(aheadEntries.load(std::memory_order_relaxed)) / kLowEntries,
                                     double(aheadFolders.load(std::memory_order_relaxed)) / kLowFolders);
        if (full >= 1) return 0;
        const double n = double(workers.size());
        return std::clamp<std::size_t>(static_cast<std::size_t>(n - n * full + 0.999), 1, workers.size());
    }

    // Wakes one sleeping worker when the read-ahead wants more listing than
    // the workers awake give and enough waits for one more; each woken worker
    // does the same for the next.
    void wakeWorkerLocked() {
        const std::size_t sleeping = idle.load(std::memory_order_relaxed);
        if (sleeping == 0 || handlesShort.load(std::memory_order_relaxed)) return;
        const std::size_t busy = workers.size() - sleeping;
        if ((busy < wantedWorkers() && heap.size() >= kQueuedPerThread * (busy + 1)) || (busy == 0 && heavyWaitingLocked()))
            cvWork.notify_one();
    }

    // A heavy folder is queued and may be listed beyond the read-ahead's
    // limit, up to twice it: the visit would otherwise reach it unlisted, as
    // it is begun only when the workers are woken again.
    bool heavyWaitingLocked() const {
        return !heap.empty() && heap.front()->heavy &&
               aheadEntries.load(std::memory_order_relaxed) < 2 * kAheadEntries &&
               aheadFolders.load(std::memory_order_relaxed) < kAheadFolders;
    }

    // Takes up to a few queued folders in heap order for one thread to list.
    // The first is marked as being listed; the others stay queued until their
    // lister begins them (begin()), so that the caller's thread can still take
    // one it needs meanwhile. A heavy folder is taken alone.
    void claimLocked(std::vector<NodePtr>& batch, std::size_t most, bool heavyOnly = false) {
        while (batch.size() < most && !heap.empty() && (!heavyOnly || heap.front()->heavy)) {
            std::pop_heap(heap.begin(), heap.end(), keyGreater);
            NodePtr n = std::move(heap.back());
            heap.pop_back();
            if (n->dropped || n->st.load(std::memory_order_acquire) != WalkNode::St::Queued)
                continue;  // dropped, or taken by the caller's thread
            if (!batch.empty() && n->heavy) {
                heap.push_back(std::move(n));
                std::push_heap(heap.begin(), heap.end(), keyGreater);
                break;
            }
            if (batch.empty() && !begin(*n)) continue;
            const bool alone = n->heavy;
            batch.push_back(std::move(n));
            if (alone) break;
        }
        queued.store(heap.size(), std::memory_order_relaxed);
    }

    // A queued folder taken to be listed now; false when another thread took it.
    static bool begin(WalkNode& n) {
        WalkNode::St q = WalkNode::St::Queued;
        return n.st.compare_exchange_strong(q, WalkNode::St::Listing, std::memory_order_acq_rel);
    }

    // A folder the visit reached no longer counts ahead (caller's thread);
    // sleeping workers are woken once the read-ahead is down to its low mark.
    void uncount(WalkNode& n) {
        if (!uncountOnly(n)) return;
        const std::size_t sleeping = idle.load(std::memory_order_relaxed);
        if (sleeping > 0 && queued.load(std::memory_order_relaxed) > 0 && belowLowMark()) {
            Guard lock(mu);
            wakeWorkerLocked();
        }
    }
    bool uncountOnly(WalkNode& n) {
        if (!n.counted) return false;
        n.counted = false;
        aheadEntries.fetch_sub(n.size(), std::memory_order_relaxed);
        aheadFolders.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // A sub-tree no longer wanted: its listings are thrown away, its queued
    // folders never listed. Caller's thread.
    void drop(WalkNode& n) {
        // Marked under the queue's lock, so no thread takes or publishes
        // them as wanted; let go after it.
        std::vector<NodePtr> gone;
        bool ours;
        {
            Guard lock(mu);
            ours = markDroppedLocked(n, gone);
        }
        release(n, gone);  // n.dropped is set: its handle goes too
        if (ours) n.freeListing();
    }
    // False when a thread is listing it: that thread throws the listing away.
    bool markDroppedLocked(WalkNode& n, std::vector<NodePtr>& gone) {
        n.dropped = true;
        uncountOnly(n);
        // A queued folder is closed to listers (one may begin it without the
        // lock); one being listed is thrown away by its lister.
        WalkNode::St st = WalkNode::St::Queued;
        if (!n.st.compare_exchange_strong(st, WalkNode::St::Failed, std::memory_order_acq_rel) &&
            st == WalkNode::St::Listing)
            return false;
        for (const NodePtr& c : n.children)
            if (markDroppedLocked(*c, gone)) gone.push_back(c);
        return true;
    }

    void workerLoop() {
        std::vector<NodePtr> batch, gone;
        std::vector<FdPtr> toClose;
        Lock lock(mu);
        for (;;) {
            batch.clear();
            if (!closing.empty()) {
                toClose.swap(closing);
                lock.unlock();
                toClose.clear();
                lock.lock();
            }
            for (;;) {
                if (ending || walk.stopped()) return;
                // A piece of a large folder's metadata first: the visit
                // reaches that folder soon.
                std::size_t k;
                if (StatJob* j = takePieceLocked(k)) {
                    lock.unlock();
                    readPiece(*j, k);
                    lock.lock();
                    continue;
                }
                if (handlesShort.load(std::memory_order_relaxed)) {
                    // Out of handles: the caller's thread lists alone until it
                    // has one again.
                } else if (roomAhead()) {
                    // Several at once when many wait, so the lock is taken less
                    // than once a folder; one when few wait, so none is held
                    // back from a thread that could list it now.
                    const std::size_t busy = workers.size() - idle.load(std::memory_order_relaxed);
                    claimLocked(batch, std::clamp<std::size_t>(heap.size() / (kQueuedPerThread * busy), 1, kMaxBatch));
                } else if (heavyWaitingLocked()) {
                    claimLocked(batch, 1, true);
                }
                if (!batch.empty()) break;
                idle.fetch_add(1, std::memory_order_relaxed);
                cvWork.wait(lock);
                idle.fetch_sub(1, std::memory_order_relaxed);
            }
            wakeWorkerLocked();
            for (std::size_t b = 0; b < batch.size(); ++b) {
                NodePtr& n = batch[b];
                if (b > 0 && !begin(*n)) continue;  // the caller's thread took it
                listing.fetch_add(1, std::memory_order_relaxed);
                lock.unlock();
                list(*n, nullptr);
                lock.lock();
                publishLocked(*n, gone);
                listing.fetch_sub(1, std::memory_order_release);
                // A stop gives up the sub-folders of a folder that was not
                // dropped too: each one's listing is freed here, as a
                // folder and its sub-folders hold each other.
                if (n->dropped || !gone.empty()) {
                    lock.unlock();
                    release(*n, gone);
                    lock.lock();
                }
            }
        }
    }

    void startWorkers() {
        Guard lock(mu);
        ending = false;
        started.store(true, std::memory_order_relaxed);
        workers.reserve(workerCount);
        for (std::size_t i = 0; i < workerCount; ++i) workers.emplace_back([this] {
            pthread_setname_np(pthread_self(), "walk");  // tells the threads apart in top and profiles
            workerLoop();
        });
    }

    void stopWorkers() {
        {
            Guard lock(mu);
            ending = true;
        }
        cvWork.notify_all();
        for (std::thread& t : workers) t.join();
        Guard lock(mu);
        workers.clear();
        started.store(false, std::memory_order_relaxed);
        closing.clear();
        closeLater.clear();
        heap.clear();
        queued.store(0);
        {
            Guard fdLock(fdMu);
            for (auto& w : lru)
                if (NodePtr n = w.lock()) {
                    n->inLru = false;
                    n->fd.reset();
                }
            lru.clear();
            for (auto& w : keptNodes)
                if (NodePtr n = w.lock()) {
                    n->kept = false;
                    n->fd.reset();
                }
            keptNodes.clear();
        }
        handlesShort.store(false);
        aheadEntries.store(0);
        aheadFolders.store(0);
        kept = 0;
        soloListed = soloEntries = 0;
    }

    // Lists a folder on the caller's thread and publishes it; starts the
    // workers once the caller has listed enough alone.
    void listHere(WalkNode& n, WalkVisitor& visitor) {
        list(n, &visitor);
        std::vector<NodePtr> gone;
        {
            Guard lock(mu);
            publishLocked(n, gone);
            // Handles are to be had again: the workers may go on.
            if (n.listedOk && handlesShort.load(std::memory_order_relaxed)) {
                handlesShort.store(false, std::memory_order_relaxed);
                wakeWorkerLocked();
            }
        }
        release(n, gone);
        if (workerCount == 0 || started.load(std::memory_order_relaxed)) return;
        soloEntries += n.size();
        if ((++soloListed >= kSoloFolders || soloEntries >= kSoloEntries) && queued.load() > 0) startWorkers();
    }

    // The caller's thread lists the first queued folder while a worker
    // finishes the one it needs. False when none waits or the read-ahead is full.
    bool helpOne(WalkVisitor& visitor) {
        std::vector<NodePtr> one;
        {
            Lock lock(mu);
            std::size_t k;
            if (StatJob* j = takePieceLocked(k)) {
                lock.unlock();
                readPiece(*j, k);
                return true;
            }
            if (!roomAhead()) return false;
            claimLocked(one, 1);
        }
        if (one.empty()) return false;
        listHere(*one[0], visitor);
        return true;
    }

    // Waits until a sub-folder is listed, listing it here when no worker has
    // taken it. False when the walk was stopped meanwhile.
    bool awaitListing(WalkNode& c, WalkVisitor& visitor) {
        auto lastPump = std::chrono::steady_clock::now();
        for (;;) {
            WalkNode::St st = c.st.load(std::memory_order_acquire);
            if (st == WalkNode::St::Listed || st == WalkNode::St::Failed || walk.stopped()) break;
            if (st == WalkNode::St::Queued) {
                if (!c.st.compare_exchange_strong(st, WalkNode::St::Listing, std::memory_order_acq_rel)) continue;
                listHere(c, visitor);
                c.fresh = c.listedOk;
                break;
            }
            // A worker lists it: list what comes next meanwhile, else wait a
            // little, else sleep until it is published.
            if (helpOne(visitor)) continue;
            const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
            while (c.st.load(std::memory_order_acquire) == WalkNode::St::Listing &&
                   std::chrono::steady_clock::now() < spinEnd)
                cpuRelax();
            if (c.st.load(std::memory_order_acquire) != WalkNode::St::Listing) continue;
            Lock lock(mu);
            callerWaiting = true;
            while (c.st.load(std::memory_order_acquire) == WalkNode::St::Listing && !walk.stopped()) {
                cvDone.wait_for(lock, std::chrono::milliseconds(10));
                const auto now = std::chrono::steady_clock::now();
                if (c.st.load(std::memory_order_acquire) == WalkNode::St::Listing &&
                    now - lastPump >= std::chrono::milliseconds(10)) {
                    lastPump = now;
                    callerWaiting = false;
                    lock.unlock();
                    visitor.waiting(walk);
                    lock.lock();
                    callerWaiting = true;
                }
            }
            callerWaiting = false;
        }
        uncount(c);
        return !walk.stopped();
    }

    // A listed folder about to be visited must still be what its parent
    // lists under its name: a read-ahead listing of a folder removed or
    // replaced since is passed over, as the single-thread walk would find it.
    // 0 or the errno opening it would give.
    int stillThere(WalkNode& c, const FdPtr& parentFd) {
        struct statx sx;
        if (::statx(parentFd->fd, c.ownName().c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
                    &sx) != 0)
            return errno;
        if (!S_ISDIR(sx.stx_mode)) return ENOTDIR;  // a link to a folder too, as opening it says
        const std::uint64_t dev = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
        if (sx.stx_ino != c.id.ino || dev != c.id.dev) return ESTALE;
        return 0;
    }

    void leave(WalkNode& n, FdPtr pinned) {
        dropFdOfVisit(n);
        letGo(std::move(pinned));
        n.freeListing();
    }

    // Reads an entry's metadata relative to its folder's handle.
    bool statEntry(WalkNode& folder, std::size_t index, unsigned fields) {
        FdPtr fd = acquire(folder);
        if (!fd) return false;
        WalkEntry& e = folder.entry(index);
        struct statx sx;
        if (::statx(fd->fd, e.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxMaskFor(fields) | identityStatxMask(),
                    &sx) != 0)
            return false;
        // The entry's kind stays as listed: a name given meanwhile to
        // something else is not this entry.
        if (kindOfMode(sx.stx_mode) != e.kind) {
            errno = ESTALE;
            return false;
        }
        // Nor is a file mounted over it meanwhile.
        if (e.kind != EntryKind::Folder) {
            std::string path;
            if (identityNeedsPath()) {
                path = folder.hostPath();
                if (path.back() != '/') path += '/';
                path += e.hostName();
            }
            if (mountedOver(folder.id, identityFromStatx(sx, path))) {
                errno = EXDEV;
                return false;
            }
        }
        fillMeta(e, sx);
        return true;
    }

    // --- mount points ------------------------------------------------------------
    //
    // A file mounted over a file is no file of its folder. Where the walk
    // reads its metadata, statx says so (statEntry); where it does not, the
    // mount table read at the start of the run does, and the test hook where
    // one is set.

    void setMountPoints(const std::vector<std::string>& below) {
        mountPointsIn.clear();
        towardsMountPoints.clear();
        for (const std::string& rel : below) {
            const std::size_t slash = rel.rfind('/');
            const std::string folder = slash == std::string::npos ? std::string() : rel.substr(0, slash);
            mountPointsIn[folder].push_back(rel.substr(slash == std::string::npos ? 0 : slash + 1));
            for (std::size_t at = 0;; ++at) {
                at = rel.find('/', at);
                towardsMountPoints.insert(rel.substr(0, at == std::string::npos ? rel.size() : at));
                if (at == std::string::npos) break;
            }
            towardsMountPoints.insert(std::string());
        }
    }

    // The folder's path relative to the start of the run ("" for the start).
    static std::string relativePath(const WalkNode& n) {
        std::vector<const WalkFolder*> chain;
        for (const WalkFolder* f = &n; f->parent(); f = f->parent()) chain.push_back(f);
        std::string rel;
        for (std::size_t i = chain.size(); i-- > 0;) {
            if (!rel.empty()) rel += '/';
            rel += chain[i]->hostName();
        }
        return rel;
    }

    void leaveOutMountPoints(const WalkNode& n, Scratch& sc, const std::string& folderPath) {
        if (n.holdsMountPoints) {
            const auto it = mountPointsIn.find(relativePath(n));
            if (it != mountPointsIn.end())
                for (std::size_t i = 0; i < sc.entries.size(); ++i) {
                    const WalkEntry& e = sc.entries[i];
                    if (e.kind == EntryKind::Folder) continue;  // the folder rule's (an unknown kind is no folder yet)
                    if (std::find(it->second.begin(), it->second.end(), std::string_view(names(sc, e), e.nameLen)) !=
                        it->second.end())
                        sc.flags[i] |= Scratch::kDrop;
                }
        }
        if (!mountHookSet() || folderPath.empty()) return;
        for (std::size_t i = 0; i < sc.entries.size(); ++i) {
            const WalkEntry& e = sc.entries[i];
            if (e.kind == EntryKind::Folder) continue;
            std::string path = folderPath;
            if (path.back() != '/') path += '/';
            path.append(names(sc, e), e.nameLen);
            if (auto a = askMountHook(path); a && a->mountRoot) sc.flags[i] |= Scratch::kDrop;
        }
    }
};

// --- Walk ----------------------------------------------------------------------

Walk::Walk(WalkOptions options) : options_(std::move(options)), state_(std::make_unique<State>(*this, options_)) {
    State& s = *state_;
    int threads = g_threadsForTests.load() > 0 ? g_threadsForTests.load() : options_.threads;
    if (threads <= 0) threads = defaultThreads();
    s.threadsWanted = threads > 1 ? static_cast<std::size_t>(std::min<int>(threads, kMaxThreads)) : 0;
    s.statxMask = statxMaskFor(options_.fields);
    for (const DriveEntry& d : drives()) {
        struct statx sx;
        if (::statx(AT_FDCWD, d.hostRoot.c_str(), 0, STATX_INO, &sx) == 0)
            s.driveRoots.insert((static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor, sx.stx_ino);
    }
}

Walk::~Walk() {
    stop();
    state_->stopWorkers();
}

void Walk::setThreadsForTests(int n) { g_threadsForTests.store(n); }

void Walk::setOpenHookForTests(std::function<void()> hook) {
    g_openHookSet.store(false, std::memory_order_release);
    g_openHook = std::move(hook);
    g_openHookSet.store(static_cast<bool>(g_openHook), std::memory_order_release);
}

int Walk::reservedHandles() { return static_cast<int>(HandleBudget::reserveFor(HandleBudget::currentLimit())); }

int Walk::defaultThreads() {
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(hw ? hw : 1, 1, 8));
}

void Walk::stop() {
    stopped_.store(true);
    {
        Guard lock(state_->mu);
    }
    state_->cvWork.notify_all();
    state_->cvDone.notify_all();
}

int Walk::run(const std::string& winFolder, WalkVisitor& visitor) {
    const std::string norm = normalizeWinPath(winFolder);
    const auto host = toHost(norm.empty() ? winFolder : norm);
    if (!host) return ENOENT;
    if (enterRefused(*host)) return EACCES;
    state_->sizeHandles();
    const int fd = state_->handles.open([&] { return ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0) return unopened(errno);
    return runOwned(fd, *host, norm.empty() ? winFolder : norm, visitor);
}

int Walk::run(int folderFd, const std::string& hostFolder, const std::string& winFolder, WalkVisitor& visitor) {
    state_->sizeHandles();
    const int dupFd = state_->handles.open([&] { return ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0); });
    if (dupFd < 0) return unopened(errno);
    return runOwned(dupFd, hostFolder, winFolder, visitor);
}

int Walk::unopened(int error) {
    if (!State::outOfHandles(error)) return error;
    // No handle to be had beside the program's reserve: the start folder is
    // passed over, as any folder the walk cannot open.
    if (!stopped()) ++passedOver_;
    return 0;
}

int Walk::runOwned(int folderFd, const std::string& hostFolder, const std::string& winFolder, WalkVisitor& visitor) {
    State& s = *state_;
    auto root = std::make_shared<WalkNode>();
    root->fd = std::make_shared<Fd>(folderFd, s.handles);
    root->setPlace(nullptr, hostFolder, 0);
    root->pinned = true;
    if (int err = identityAt(folderFd, "", hostFolder, root->id)) return err;
    if (stopped()) return 0;
    if (!s.walkedIds.insert(root->id.dev, root->id.ino)) return 0;  // walked already
    // The mount table is read through a descriptor of its own, when the
    // budget has a place for one; else no folder below could be opened
    // either, and only the start folder's own listing goes without it.
    if (s.handles.take()) {
        s.setMountPoints(mountPointsBelow(folderFd));
        s.handles.give();
    } else {
        s.setMountPoints({});
    }
    root->holdsMountPoints = !s.towardsMountPoints.empty();

    s.winBuf = winFolder;
    s.callerThread = std::this_thread::get_id();
    root->setWinPath(&s.winBuf, s.winBuf.size());
    s.pins.clear();
    // However the run ends: the workers stopped, then every node let go (a
    // node and its parent hold each other until its listing is freed).
    struct Finish {
        State& s;
        NodePtr root;
        ~Finish() {
            s.stopWorkers();
            s.frames.clear();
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

    root->st.store(WalkNode::St::Listing);
    s.listHere(*root, visitor);
    s.uncount(*root);
    if (stopped() || root->st.load() != WalkNode::St::Listed) return 0;

    // Each folder on the way down keeps its handle while its sub-folders
    // are checked (the cache may have let it go since a thread listed it),
    // up to a number of the innermost ones, so depth needs no more handles.
    std::vector<State::Frame>& stack = s.frames;
    const std::size_t pinnedFrames = s.pinnedFrames;
    stack.push_back({root, 0, nullptr});
    ++walked_;
    visitor.enter(*this, *root);
    s.pins.clear();
    while (!stack.empty() && !stopped()) {
        State::Frame& f = stack.back();
        WalkNode& folder = *f.node;
        if (f.next < folder.children.size()) {
            const NodePtr c = folder.children[f.next++];
            const std::size_t index = c->indexInParent();
            const bool wanted = visitor.subFolder(*this, folder, index);
            s.pins.clear();
            if (stopped()) break;
            if (!wanted) {
                s.drop(*c);
                continue;
            }
            if (!s.awaitListing(*c, visitor)) break;
            bool listed = c->st.load(std::memory_order_acquire) == WalkNode::St::Listed;
            // A worker that found no handle to be had left the folder to this
            // thread, which can let go of more (the way down's among them).
            if (!listed && State::outOfHandles(c->error)) {
                c->error = 0;
                c->st.store(WalkNode::St::Listing, std::memory_order_release);
                s.listHere(*c, visitor);
                s.uncount(*c);
                if (stopped()) break;
                c->fresh = c->listedOk;
                listed = c->st.load(std::memory_order_acquire) == WalkNode::St::Listed;
            }
            // A listing read ahead must still be what the folder holds; one
            // read just now on this thread is.
            if (listed && !c->fresh) {
                if (!f.fd) f.fd = s.acquire(folder);
                const int gone = f.fd ? s.stillThere(*c, f.fd) : (errno ? errno : EBADF);
                if (gone) {
                    listed = false;
                    c->error = gone;
                }
            }
            if (!listed) {
                ++passedOver_;
                s.drop(*c);
                visitor.passedOver(*this, folder, index, c->error);
                s.pins.clear();
                continue;
            }
            if (!s.walkedIds.insert(c->id.dev, c->id.ino)) {
                s.drop(*c);
                continue;
            }
            s.winBuf.resize(folder.winPath().size());
            if (s.winBuf.empty() || s.winBuf.back() != '\\') s.winBuf += '\\';
            s.winBuf += hostNameToWin(c->ownName());
            c->setWinPath(&s.winBuf, s.winBuf.size());
            if (stack.size() >= pinnedFrames) stack[stack.size() - pinnedFrames].fd.reset();
            stack.push_back({c, 0, nullptr});
            ++walked_;
            visitor.enter(*this, *c);
            s.pins.clear();
        } else {
            visitor.leave(*this, folder);
            s.pins.clear();
            s.leave(folder, std::move(f.fd));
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
