#pragma once
// The one walk of a folder tree under every scan and every folder-tree
// deletion.
//
// Order. The caller's thread visits a tree in exactly the order of the
// sequential walk the windows were written for: a folder is entered (its whole
// listing given at once), then its sub-folders are walked one by one in
// listing order, each whole before the next, and then the folder is left (its
// own files are handled there). For a folder F with sub-folders A and B:
//
//     enter(F)  subFolder(F,a) enter(A) ... leave(A)  subFolder(F,b) enter(B) ... leave(B)  leave(F)
//
// Listing order is the order the file system lists a folder (getdents64), the
// same as FindFirst/FindNext give.
//
// Speed. Worker threads list folders ahead of the visit (in the order the
// visit will need them) while the caller's thread visits; read-ahead is
// bounded (listed entries waiting, folders holding open handles), so memory
// stays small on a tree of any size. The caller's thread lists alone until it
// has listed a few dozen folders (a small walk needs no threads), takes the
// folder it needs itself when no worker has it yet, and lists what comes next
// while a worker finishes the one it needs. Workers take queued folders a few
// at a time, stop when the read-ahead is full and are woken only when the
// visit has used half of it, more of them the closer it comes to its end: a
// wake-up costs more than listing a small folder. A folder's sub-folders are
// queued as soon as they are known, before its files' metadata is read; a
// large folder (a directory of 64 KiB or more) is listed before smaller ones
// and has its metadata read by several threads. Which thread listed a folder
// never shows: the visit, its order and every entry are those of the
// single-thread walk (threads = 1).
//
// Safety. Folders are opened relative to their parent's handle, never by a
// whole path and never through the process's current folder: no limit from
// PATH_MAX or from the open-file limit, and nothing the caller does to the
// current folder between two callbacks can misplace the walk. The program
// around the walk keeps what it needs: a walk never holds more descriptors
// at once, on all its threads together, than the open-file limit less those
// the process held when the run began and a reserve of max(8, 4 + limit/16)
// left free (the descriptors a window's connections need meanwhile). When
// the program opens more meanwhile and the kernel answers EMFILE, or a
// descriptor comes back whose number shows fewer than the reserve free, that
// descriptor is closed at once and the walk opens no more than is left
// above the reserve. Handles are closed and opened again as needed: each run
// sizes its listing threads and the handles it keeps from that budget (a
// low limit gets fewer threads, down to the caller's thread alone), and when
// it is used up (or the process runs out all the same: EMFILE, ENFILE) the
// walk lets go of every handle it can open again and tries again; with a
// single handle to spare beside the start folder's, it opens a folder by its
// path below the start folder in one step (no link followed, no mount
// crossed). A folder is passed over for want of handles only when not even
// that one is to be had (or that path passes PATH_MAX); the start folder
// itself too, when the budget has no place for it. A symbolic link is never
// followed. Leaving out of a listing, and so never entering:
//   - a folder of another mount (a mount root, bind mounts included, or a
//     folder whose mount ID differs from its parent's; see platform/mounts.h);
//     a btrfs subvolume that is not mounted on its own is an ordinary folder;
//   - another drive's root (its device and inode in the drive table).
// A file that is a mount point (a file mounted over a file, as containers do
// for /etc/hosts) is left out too: it is no file of the drive, whatever
// metadata the walk reads (by statx where it reads it, else by the mount
// table read at the start of each run). The file mounted, where it lies in
// the tree, is an ordinary file.
// A sub-folder that cannot be opened or listed is passed over (the visitor is
// told, and it is counted); the walk goes on. The same folder reached twice in
// one Walk (a bind mount given its own drive, nested drives, both checked) is
// walked the first time only, so no entry is listed twice in one scan; hard
// links in different folders are different entries and are listed each time.
//
// Metadata. A listing gives each entry's name and kind from the directory
// entry. The workers read metadata (statx, only the fields asked for) for every
// entry or only for the entries a predicate picks; the visitor reads any other
// entry's on request (stat(), on its own thread). Sub-folders always carry
// theirs (their identity is needed anyway).
//
// Threads. Every callback runs on the thread that called run(). The visitor
// may let window messages run inside a callback (at most every 20 ms), test its
// abort flag and call stop(): no further callback comes, run() returns at once
// and the workers drop what is pending within a few milliseconds.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/findfile.h"

namespace plat {

// What a directory entry is. Folder: a real folder (never a link to one).
// Other: FIFO, socket, device.
enum class EntryKind : std::uint8_t { File, Folder, Link, Other };

// The metadata fields a walk reads, as a bit set.
enum MetaField : unsigned {
    MetaSize = 1u << 0,   // size in bytes
    MetaMode = 1u << 1,   // permission bits (the read-only attribute)
    MetaTimes = 1u << 2,  // last access, last write and creation (birth) time
    MetaAll = MetaSize | MetaMode | MetaTimes,
};

// One entry of a listing. Valid while its folder is being visited (from its
// enter to its leave).
struct WalkEntry {
    const char* name = nullptr;  // host name, NUL-terminated
    std::uint32_t nameLen = 0;
    EntryKind kind = EntryKind::File;
    bool hasMeta = false;        // the fields below were read
    std::uint32_t mode = 0;      // st_mode: type and permission bits
    std::int64_t size = 0;       // bytes, as the file system gives them (a link: its own length)
    // FILETIME units (100-ns intervals since 1601-01-01 UTC); 0 where the file
    // system keeps none (creation: statx birth time).
    std::int64_t lastAccess = 0, lastWrite = 0, creation = 0;

    std::string_view hostName() const { return {name, nameLen}; }
    bool hidden() const { return nameLen > 0 && name[0] == '.'; }
};

// A folder being visited: its place and its whole listing ("." and ".."
// excluded, folders of other mounts and other drives' roots left out).
class WalkFolder {
public:
    // The folder as a Windows path, as GetCurrentDir would give it standing in
    // it ("C:\" at a drive's root, else without a trailing "\"). Valid until
    // the callback returns.
    std::string_view winPath() const;
    // The folder as a host path (built on demand; may exceed PATH_MAX).
    std::string hostPath() const;
    // Its own host name in its parent ("" for the folder the walk started at).
    std::string_view hostName() const { return parent_ ? std::string_view(name_) : std::string_view(); }
    // 0 for the folder the walk started at, 1 for its sub-folders, ...
    int depth() const { return depth_; }
    // The folder it lies in (null for the start); alive while this one is visited.
    const WalkFolder* parent() const { return parent_; }
    // Its entry in the parent's listing.
    std::size_t indexInParent() const { return indexInParent_; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const WalkEntry& operator[](std::size_t i) const { return entries_[i]; }
    const WalkEntry* begin() const { return entries_; }
    const WalkEntry* end() const { return entries_ + size_; }

    // errno when the listing ended early (the entries read until then are
    // given); 0 when it is complete.
    int listError() const { return listError_; }

protected:
    WalkFolder() = default;
    ~WalkFolder() = default;
    WalkFolder(const WalkFolder&) = delete;
    WalkFolder& operator=(const WalkFolder&) = delete;

    // The listing in one block: the entries, then their names, each
    // NUL-terminated.
    std::unique_ptr<char[]> listing_;
    WalkEntry* entries_ = nullptr;
    std::size_t size_ = 0;
    std::string name_;
    const WalkFolder* parent_ = nullptr;
    std::size_t indexInParent_ = 0;
    std::size_t winPathLen_ = 0;
    const std::string* winPathBuf_ = nullptr;
    int depth_ = 0;
    int listError_ = 0;
};

class Walk;

// What a scan or a deletion does with the walk. Callbacks come on the caller's
// thread, in the order described at the top of this file; after stop() none.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // The folder is entered; its listing is complete. Its sub-folders are
    // walked after this returns.
    virtual void enter(Walk& walk, const WalkFolder& folder) = 0;
    // The sub-folder at `index` of the folder's listing is about to be walked.
    // False: it is not walked (no enter/leave or passedOver for it).
    virtual bool subFolder(Walk& walk, const WalkFolder& folder, std::size_t index) {
        (void)walk, (void)folder, (void)index;
        return true;
    }
    // The sub-folder at `index` could not be walked: it could not be opened or
    // listed, or it is no longer the folder that was listed (removed, replaced
    // by a link or a mount). error: errno. Comes where its walk would have come.
    virtual void passedOver(Walk& walk, const WalkFolder& folder, std::size_t index, int error) {
        (void)walk, (void)folder, (void)index, (void)error;
    }
    // Every sub-folder of the folder has been walked: its own files now.
    virtual void leave(Walk& walk, const WalkFolder& folder) = 0;
    // The walk waits for a listing a worker is still reading (a very large
    // folder): called about every 10 ms meanwhile, to let window messages run
    // and to stop the walk.
    virtual void waiting(Walk& walk) { (void)walk; }
};

struct WalkOptions {
    // Hidden folders (name starting with ".") are walked too (deletion). The
    // scans never enter them; their entries are listed all the same.
    bool enterHidden = false;
    // The metadata read, by the workers and by stat().
    unsigned fields = MetaAll;
    // Which entries the workers read metadata for: none, all, or those that
    // `pick` answers true for. Sub-folders always carry theirs.
    enum class Stat : std::uint8_t { None, All, Picked };
    Stat stat = Stat::All;
    // Runs on worker threads, for every entry that is not a sub-folder: must be
    // thread-safe and touch no widget. Its answer may differ from a later
    // choice of the visitor's; stat() fills in what it did not pick.
    std::function<bool(std::string_view hostName, EntryKind kind)> pick;
    // Threads that list folders: 0 = one per hardware thread (capped);
    // 1 = the caller's thread alone (the single-thread walk).
    int threads = 0;
};

class Walk {
public:
    explicit Walk(WalkOptions options = {});
    ~Walk();  // stops the workers and waits for them
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Walks the folder of a Windows path (a drive's root for a scan) and
    // everything under it, calling the visitor. 0, or errno when the folder
    // cannot be opened (nothing is visited then); a folder that cannot be
    // opened for want of handles is passed over (counted, nothing visited,
    // 0) as any other the walk meets. A folder this Walk has
    // walked already (through another drive or mount) is not walked again: 0,
    // nothing visited. One Walk may run several folders in turn (one scan of
    // several drives); a stopped Walk runs nothing more.
    int run(const std::string& winFolder, WalkVisitor& visitor);
    // The same from an open folder handle (the walk uses a duplicate of it),
    // shown as winFolder; hostFolder is its host path (messages, test hooks).
    int run(int folderFd, const std::string& hostFolder, const std::string& winFolder, WalkVisitor& visitor);

    // Ends the walk: no further callback, run() returns after the current
    // callback, pending listings are dropped. Any thread.
    void stop();
    bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

    // Folders passed over (could not be opened or listed) and folders walked,
    // over every run of this Walk.
    std::int64_t foldersPassedOver() const { return passedOver_; }
    std::int64_t foldersWalked() const { return walked_; }

    // Reads the metadata of an entry of a folder being visited, when the
    // listing did not (caller's thread, inside a callback). False when the
    // entry is gone or cannot be read; hasMeta tells afterwards.
    bool stat(const WalkFolder& folder, std::size_t index);

    // The entry as FindFirst would return it: Name (the Windows view of the
    // host name), Attr, Size (0 but for regular files), Time (last write as a
    // packed DOS date-time), FindData (the three times), HostPath. Reads the
    // metadata when the walk has not read all of it; false when it cannot.
    bool searchRec(const WalkFolder& folder, std::size_t index, TSearchRec& rec);

    // An open handle of a folder being visited, to act on its entries
    // relative to it (removing them). Owned by the walk: valid until the
    // callback returns. -1 (errno set) when it cannot be opened again or is no
    // longer the folder that was listed.
    int folderFd(const WalkFolder& folder);

    // Tests: every Walk created from now on lists with n threads (1: the
    // caller's thread alone); 0 puts back the options' choice.
    static void setThreadsForTests(int n);
    // Tests: called on the thread that opened it just after every descriptor
    // a walk opens, before the walk looks at it (null: none). Set it while
    // no walk runs.
    static void setOpenHookForTests(std::function<void()> hook);
    // The descriptors every walk leaves free for the program at the current
    // open-file limit (see Safety above).
    static int reservedHandles();
    // The thread count `threads = 0` stands for on this machine.
    static int defaultThreads();

private:
    struct State;
    friend struct State;

    // run()'s answer when the start folder could not be opened.
    int unopened(int error);
    // run() on a folder handle the walk owns from here on.
    int runOwned(int folderFd, const std::string& hostFolder, const std::string& winFolder, WalkVisitor& visitor);

    WalkOptions options_;
    std::unique_ptr<State> state_;
    std::atomic<bool> stopped_{false};
    std::int64_t passedOver_ = 0;
    std::int64_t walked_ = 0;
};

// The attributes FindFirst gives an entry: faDirectory for a folder, faArchive
// for a regular file, faSysFile for anything else, faHidden for a name
// starting with ".", faReadOnly when the owner's write bit is off (only known
// with the mode read; never for a link).
int EntryAttr(const WalkEntry& entry);
// FindFirst's attribute filter: an entry is returned when it has none of
// Hidden, SysFile and Directory, or each of those it has was asked for.
bool AttrPasses(int attr, int searchAttr);

}  // namespace plat
