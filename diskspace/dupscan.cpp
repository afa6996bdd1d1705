#include "diskspace/dupscan.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include <QDate>

#include "diskspace/helpers.h"
#include "platform/errors.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace dupscan {

namespace {

constexpr const char* kSearchPathMark = "*(SEARCHPATH)*";
constexpr std::size_t kNameWidth = 14;

std::size_t g_capacityLimit = 0;
std::atomic<std::size_t> g_linesUntilOutOfMemory{0};  // tests: 0 = never

inline unsigned char upperAZ(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }
inline char lowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Eight bytes of a text from offset on, a to z upper-cased, as one number
// that orders as the bytes do: most comparisons of the sort end in these.
std::uint64_t prefixKey(std::string_view s, std::size_t offset) {
    std::uint64_t k = 0;
    for (std::size_t i = offset; i < offset + 8; ++i) {
        k <<= 8;
        if (i < s.size()) k |= upperAZ(static_cast<unsigned char>(s[i]));
    }
    return k;
}
// The same of a row's line, which may run across its shared piece.
std::uint64_t prefixKey(const plat::RowText& t, std::size_t offset) {
    const std::string_view head = t.piece(0);
    if (offset + 8 <= head.size()) return prefixKey(head, offset);
    char bytes[8];
    const std::size_t n = t.copy(bytes, offset, 8);
    return prefixKey(std::string_view(bytes, n), 0);
}

// Where the line's first TAB ends (0: it has none).
std::size_t afterFirstTab(const plat::RowText& t) {
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string_view p = t.piece(i);
        const std::size_t tab = p.find('\t');
        if (tab != std::string_view::npos) return pos + tab + 1;
        pos += p.size();
    }
    return 0;
}

// f(first, last) over 0..n split into one slice per processor (at most
// eight), the slices at the same time; small counts in one go.
template <class F>
void parallelFor(std::size_t n, const F& f) {
    const unsigned cores = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    if (n < 50000 || cores == 1) {
        f(0, n);
        return;
    }
    std::vector<std::thread> threads;
    std::vector<std::exception_ptr> failed(cores);
    const std::size_t slice = (n + cores - 1) / cores;
    for (unsigned c = 1; c < cores; ++c) {
        const std::size_t first = std::min(n, c * slice), last = std::min(n, first + slice);
        if (first < last)
            threads.emplace_back([&f, &failed, c, first, last] {
                try {
                    f(first, last);
                } catch (...) {
                    failed[c] = std::current_exception();  // rethrown on the calling thread
                }
            });
    }
    try {
        f(0, std::min(n, slice));
    } catch (...) {
        failed[0] = std::current_exception();
    }
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// CompareIgnoringCase of two lines from the given offsets on.
int CompareLinesIgnoringCase(const plat::RowText& a, std::size_t fromA, const plat::RowText& b, std::size_t fromB) {
    if (a.piece(0).size() == a.size() && b.piece(0).size() == b.size())
        return CompareIgnoringCase(a.piece(0).substr(std::min(fromA, a.size())), b.piece(0).substr(std::min(fromB, b.size())));
    // Piece by piece: each step compares as many bytes as both have in one piece.
    struct Cursor {
        const plat::RowText& t;
        int piece = 0;
        std::string_view rest;
        Cursor(const plat::RowText& text, std::size_t from) : t(text) {
            rest = t.piece(0);
            skip(from);
        }
        void skip(std::size_t n) {
            for (;;) {
                if (n < rest.size()) {
                    rest.remove_prefix(n);
                    return;
                }
                n -= rest.size();
                rest = {};
                if (piece == 2) return;
                rest = t.piece(++piece);
            }
        }
        bool atEnd() {
            while (rest.empty() && piece < 2) rest = t.piece(++piece);
            return rest.empty();
        }
    };
    Cursor x(a, fromA), y(b, fromB);
    for (;;) {
        const bool endX = x.atEnd(), endY = y.atEnd();
        if (endX || endY) return endX == endY ? 0 : endX ? -1 : 1;
        const std::size_t n = std::min(x.rest.size(), y.rest.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char p = upperAZ(static_cast<unsigned char>(x.rest[i]));
            const unsigned char q = upperAZ(static_cast<unsigned char>(y.rest[i]));
            if (p != q) return p < q ? -1 : 1;
        }
        x.skip(n);
        y.skip(n);
    }
}

std::string_view tabField(std::string_view line, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return {};
        start = tab + 1;
    }
    const std::size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

// --- names as lines show them -----------------------------------------------

void AppendShown(std::string& out, std::string_view text, bool lower) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20) {
            out += '\xEF';
            out += '\x80';
            out += static_cast<char>(0x80 + u);
        } else {
            out += lower ? lowerAZ(c) : c;
        }
    }
}

std::size_t CharCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// --- size condition and labels -----------------------------------------------

bool SizePasses(std::int64_t size, const ScanOptions& o) {
    const std::int64_t L = static_cast<std::int64_t>(o.lowerK) * 1024;
    const std::int64_t H = static_cast<std::int64_t>(o.upperK) * 1024;
    switch (o.rule) {
    case SizeRule::Larger: return size >= L;
    case SizeRule::Smaller: return size <= L;
    case SizeRule::Between: return L <= size && size <= H;
    }
    return false;
}

std::string KiloToMega(std::int64_t k) {
    if (k < 1024) return "KB (" + std::to_string(k * 1024) + " bytes)";
    // "%4.1f" with the locale's decimal separator; to_chars ignores the C
    // library's locale, so the separator is the one the program formats with.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(k) / 1024.0, std::chars_format::fixed, 1);
    std::string num(buf, res.ptr);
    const std::size_t dot = num.find('.');
    if (dot != std::string::npos) num.replace(dot, 1, plat::decimalSeparator());
    if (CharCount(num) < 4) num.insert(0, 4 - CharCount(num), ' ');
    return "KB (" + num + " Meg)";
}

// --- lines and keys ----------------------------------------------------------

std::string GetDupKey(std::string_view line) {
    std::string key(tabField(line, 1));
    key += '\t';
    key += tabField(line, 2);
    return key;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = upperAZ(static_cast<unsigned char>(a[i]));
        const unsigned char y = upperAZ(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// --- the sorted list ---------------------------------------------------------

void SortedResultList::setCapacityLimit(std::size_t n) { g_capacityLimit = n; }

bool SortedResultList::add(ResultLine line) {
    if (g_capacityLimit && lines_.size() >= g_capacityLimit) return false;
    if (lines_.size() >= UINT32_MAX) return false;
    try {
        lines_.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void SortedResultList::clear() { std::deque<ResultLine>().swap(lines_); }

ResultLine SortedResultList::takeFirst() {
    ResultLine line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::deque<ResultLine> SortedResultList::takeAll() {
    std::deque<ResultLine> all;
    all.swap(lines_);
    return all;
}

ResultLine SortedResultList::takeLast() {
    ResultLine line = std::move(lines_.back());
    lines_.pop_back();
    return line;
}

namespace {

// A line's sort key: three words of its bytes (in file-hogs mode the size in
// bytes and two words after the size text, which equal sizes share), and
// where the line lies: 32 bytes a line. Most comparisons end in the key; the
// lines themselves are read only where keys are equal.
struct SortKey {
    std::uint64_t k[3];
    std::uint32_t index;
};

// Sorts the keys on several threads: the range is split at its median (all
// keys before it are less), each part is split again, and the parts are
// sorted at the same time. Keys are a total order, so the result is the one
// a single sort gives.
template <class Less>
void parallelSort(SortKey* first, SortKey* last, const Less& less,
                  int depth) {
    if (depth == 0 || last - first < 50000) {
        std::sort(first, last, less);
        return;
    }
    const auto mid = first + (last - first) / 2;
    std::nth_element(first, mid, last, less);
    std::thread left([&] { parallelSort(first, mid, less, depth - 1); });
    parallelSort(mid, last, less, depth - 1);
    left.join();
}

}  // namespace

void SortedResultList::sort(bool bySize) {
    const std::size_t n = lines_.size();
    std::vector<std::uint32_t> order;
    {
        // Not cleared first: the threads that fill the keys are the first to
        // touch their memory, so its page faults are spread over them.
        const std::unique_ptr<SortKey[]> keys(new SortKey[n]);
        parallelFor(n, [&](std::size_t first, std::size_t last) {
            for (std::size_t j = first; j < last; ++j) {
                const auto i = static_cast<std::uint32_t>(j);
                const plat::RowText& t = lines_[i].text;
                if (bySize) {
                    const std::size_t rest = std::min(t.size(), afterFirstTab(t));
                    keys[j] = {{static_cast<std::uint64_t>(std::max<std::int64_t>(lines_[i].object.size, 0)),
                                prefixKey(t, rest), prefixKey(t, rest + 8)},
                               i};
                } else {
                    keys[j] = {{prefixKey(t, 0), prefixKey(t, 8), prefixKey(t, 16)}, i};
                }
            }
        });
        const auto less = [this, bySize](const SortKey& a, const SortKey& b) {
            for (int i = 0; i < 3; ++i)
                if (a.k[i] != b.k[i]) return a.k[i] < b.k[i];
            // Equal keys: equal up to the keyed bytes (equal sizes have equal
            // size texts), so the rest of the lines decides.
            const plat::RowText& x = lines_[a.index].text;
            const plat::RowText& y = lines_[b.index].text;
            const std::size_t keyed = bySize ? std::min(x.size(), afterFirstTab(x)) + 16 : 24;
            if (x.size() > keyed || y.size() > keyed) {
                const int c = CompareLinesIgnoringCase(x, keyed, y, keyed);
                if (c != 0) return c < 0;
            }
            return a.index < b.index;
        };
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        parallelSort(keys.get(), keys.get() + n, less, cores >= 8 ? 3 : cores >= 4 ? 2 : cores >= 2 ? 1 : 0);
        order.reserve(n);
        for (std::size_t j = 0; j < n; ++j) order.push_back(keys[j].index);
    }
    // Put the lines in that order where they are: position i takes line
    // order[i], one cycle of the permutation at a time. The cycle's next
    // places are known from the order alone, so the lines a few steps ahead
    // are asked of memory while the one at hand moves: their cache misses
    // overlap instead of coming one after the other.
    constexpr int kAhead = 16;
    const auto prefetch = [this](std::size_t i) {
        const char* p = reinterpret_cast<const char*>(&lines_[i]);
        __builtin_prefetch(p, 1);
        __builtin_prefetch(p + sizeof(ResultLine) - 1, 1);
    };
    std::vector<bool> placed(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        if (placed[start]) continue;
        ResultLine held = std::move(lines_[start]);
        std::size_t pos = start;
        std::size_t scout = start;
        for (int k = 0; k < kAhead && order[scout] != start; ++k) {
            scout = order[scout];
            prefetch(scout);
        }
        while (true) {
            placed[pos] = true;
            const std::size_t from = order[pos];
            if (from == start) {
                lines_[pos] = std::move(held);
                break;
            }
            if (order[scout] != start) {
                scout = order[scout];
                prefetch(scout);
            }
            lines_[pos] = std::move(lines_[from]);
            pos = from;
        }
    }
}

// --- the walk ----------------------------------------------------------------

bool ShowsAsItself(std::string_view hostName) {
    // One table look-up a byte: names are tested by the million.
    static constexpr auto kOther = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : std::string_view("\\:*?\"<>|\xEF")) t[c] = true;
        return t;
    }();
    for (char c : hostName)
        if (kOther[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool MaskPasses(const WinMask& mask, std::string_view hostName) {
    if (mask.matchesAll()) return true;
    return ShowsAsItself(hostName) ? mask.matches(hostName) : mask.matches(plat::hostNameToWin(hostName));
}

std::string WinName(std::string_view hostName) {
    return ShowsAsItself(hostName) ? std::string(hostName) : plat::hostNameToWin(hostName);
}

void AppendWinName(std::string& out, std::string_view hostName) {
    if (ShowsAsItself(hostName)) out += hostName;
    else out += plat::hostNameToWin(hostName);
}

// The scan's side of the walk: the folder shown as it is entered and left,
// window messages let run between entries, and a folder's own files taken
// when it is left.
class DupScanner::Visitor final : public plat::WalkVisitor {
public:
    explicit Visitor(DupScanner& s) : s_(s) {}

    void enter(plat::Walk& walk, const plat::WalkFolder& folder) override {
        if (s_.aborted_) return walk.stop();
        if (s_.hooks_.status) s_.hooks_.status(std::string(folder.winPath()));
    }
    bool subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) override {
        s_.poll();
        if (!s_.aborted_) return true;
        walk.stop();
        return false;
    }
    void leave(plat::Walk& walk, const plat::WalkFolder& folder) override {
        if (s_.aborted_) return walk.stop();
        s_.scanfiles(walk, std::string(folder.winPath()), folder);
    }
    void waiting(plat::Walk& walk) override {
        s_.poll();
        if (s_.aborted_) walk.stop();
    }

private:
    DupScanner& s_;
};

// Files of one or more folders whose lines are put together on another
// thread: a few thousand a time, so that the threads are woken a few hundred
// times in a scan of a million files, not once per folder.
struct DupScanner::Batch {
    struct File {
        std::uint32_t folder;  // in folders
        std::uint32_t nameAt, nameLength;  // in names
        std::int64_t size;
        TimeTexts written;
        const std::string* accessed;
        const std::string* type;
    };
    std::vector<std::shared_ptr<const FolderTexts>> folders;
    std::vector<File> files;
    std::string names;  // the files' Windows names, one after the other
    std::vector<ResultLine> lines;
    bool outOfMemory = false;  // the lines stop short: memory ran out
    bool done = false;         // guarded by the composers' mutex

    // take(line) for each file's line, in order, until it says no.
    template <class Take>
    void compose(const LineBuilder& builder, std::string& buffer, Take take) {
        for (const File& f : files) {
            const FileItem item{std::string_view(names).substr(f.nameAt, f.nameLength), f.size, f.written, f.accessed,
                                f.type};
            if (!take(builder.composeLine(*folders[f.folder], item, buffer))) return;
        }
    }
};
constexpr std::size_t kBatchFiles = 4096;

// Threads that put result lines together: the texts are looked up on the
// walk's thread, the lines (the bulk of a scan's own work) are built here.
class DupScanner::Composers {
public:
    Composers(const DupScanner& owner, int threads) : owner_(owner) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "lines");
            run();
        });
    }
    ~Composers() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            ending_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void send(std::shared_ptr<Batch> b) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            queue_.push_back(std::move(b));
        }
        work_.notify_one();
    }
    bool done(const Batch& b) {
        std::lock_guard<std::mutex> lock(mu_);
        return b.done;
    }
    void wait(const Batch& b) {
        std::unique_lock<std::mutex> lock(mu_);
        done_.wait(lock, [&] { return b.done; });
    }

private:
    void run() {
        std::string buffer;
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            work_.wait(lock, [&] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::shared_ptr<Batch> b = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            // Out of memory here would end the program: the lines made so
            // far go to the list, which is then full.
            try {
                b->lines.reserve(b->files.size());
                b->compose(owner_.lines_, buffer, [&](ResultLine line) {
                    b->lines.push_back(std::move(line));
                    return true;
                });
            } catch (const std::bad_alloc&) {
                b->outOfMemory = true;
            }
            lock.lock();
            b->done = true;
            done_.notify_all();
        }
    }

    const DupScanner& owner_;
    std::mutex mu_;
    std::condition_variable work_, done_;
    std::deque<std::shared_ptr<Batch>> queue_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

DupScanner::DupScanner(ScanOptions options, bool& scanAborted, SortedResultList& lbList, WalkHooks hooks)
    : options_(std::move(options)),
      aborted_(scanAborted),
      hooks_(std::move(hooks)),
      lbList_(lbList),
      mask_(options_.pattern),
      // "*.*" and "*" take every name: no mask to apply to each file.
      matchAll_(mask_.matchesAll()),
      lines_(options_.dupMode) {
    const int threads = options_.threads > 0 ? options_.threads : plat::Walk::defaultThreads();
    if (threads > 1) composers_ = std::make_unique<Composers>(*this, std::min(threads, 4));
}

DupScanner::~DupScanner() = default;

void DupScanner::poll() {
    if (hooks_.poll) hooks_.poll();
}

plat::WalkOptions DupScanner::walkOptions() const {
    plat::WalkOptions o;
    o.threads = options_.threads;
    o.fields = plat::MetaSize | plat::MetaTimes;
    // Only the files the scan takes are looked at: regular files, not
    // hidden, matching the pattern.
    o.stat = plat::WalkOptions::Stat::Picked;
    o.pick = [mask = mask_](std::string_view name, plat::EntryKind kind) {
        return kind == plat::EntryKind::File && name[0] != '.' && MaskPasses(mask, name);
    };
    return o;
}

void DupScanner::ScanAllDrives(const std::vector<std::string>& captions) {
    // One walk for every drive: a folder reached again through another drive
    // is not scanned twice.
    plat::Walk walk(walkOptions());
    Visitor visitor(*this);
    std::string lastRoot;
    for (const std::string& caption : captions) {
        if (caption.empty() || !IsDriveReady(caption[0])) continue;
        const std::string root = std::string(1, caption[0]) + ":\\";
        if (walk.run(root, visitor) != 0) {
            if (hooks_.cantOpenDrive) hooks_.cantOpenDrive(caption);
            continue;
        }
        lastRoot = root;
    }
    sendPending();
    takeBatches(nullptr, true);
    foldersPassedOver_ += walk.foldersPassedOver();
    // Where the drive-by-drive walk of the window leaves the current folder.
    if (!lastRoot.empty()) SetCurrentDir(lastRoot);
}

void DupScanner::scan_dir() {
    plat::Walk walk(walkOptions());
    Visitor visitor(*this);
    walk.run(GetCurrentDir(), visitor);
    sendPending();
    takeBatches(nullptr, true);
    foldersPassedOver_ += walk.foldersPassedOver();
}

// A folder's own files, as the search for the pattern with the attributes
// read-only, volume and archive returns them: regular files that are not hidden.
void DupScanner::scanfiles(plat::Walk& walk, const std::string& D, const plat::WalkFolder& folder) {
    if (hooks_.status) hooks_.status(D);
    bool first = true;
    bool inBatch = false;  // this folder's texts are in the pending batch
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const plat::WalkEntry& e = folder[i];
        if (e.kind != plat::EntryKind::File || e.hidden() || (!matchAll_ && !MaskPasses(mask_, e.hostName()))) continue;
        if (!first) poll();
        first = false;
        if (aborted_) break;
        if (!e.hasMeta && !walk.stat(folder, i)) continue;  // gone meanwhile
        ++filesScanned_;
        if (!SizePasses(e.size, options_)) continue;
        if (!pending_) {
            pending_ = std::make_shared<Batch>();
            pending_->files.reserve(kBatchFiles + folder.size());
        }
        Batch& b = *pending_;
        if (!inBatch) {
            b.folders.push_back(lines_.folderTexts(D));
            inBatch = true;
        }
        const TimeTexts written = lines_.timeTexts(lines_.dosTime(e.lastWrite));
        const std::string& accessed = *lines_.timeTexts(lines_.dosTime(e.lastAccess)).date;
        const std::size_t at = b.names.size();
        AppendWinName(b.names, e.hostName());
        const std::string_view name = std::string_view(b.names).substr(at);
        const std::string& type = lines_.typeName(name);
        b.files.push_back({static_cast<std::uint32_t>(b.folders.size() - 1), static_cast<std::uint32_t>(at),
                           static_cast<std::uint32_t>(name.size()), e.size, written, &accessed, &type});
    }
    if (pending_ && (!composers_ || pending_->files.size() >= kBatchFiles)) sendPending();
    // Lines ready go into the list as the walk goes on; a long way behind,
    // the walk waits for them.
    takeBatches(&walk, batches_.size() > 64);
    if (aborted_) walk.stop();
}

void DupScanner::sendPending() {
    if (!pending_) return;
    std::shared_ptr<Batch> batch = std::move(pending_);
    pending_.reset();
    if (composers_) {
        composers_->send(batch);
        batches_.push_back(std::move(batch));
        return;
    }
    try {
        batch->compose(lines_, lineBuffer_, [this](ResultLine line) { return addLine(nullptr, std::move(line)); });
    } catch (const std::bad_alloc&) {
        listFull(nullptr);
    }
}

bool DupScanner::addLine(plat::Walk* walk, ResultLine line) {
    if (lbList_.add(std::move(line))) return true;
    listFull(walk);
    return false;
}

void DupScanner::listFull(plat::Walk* walk) {
    aborted_ = true;
    if (hooks_.listFull) hooks_.listFull();
    if (walk) walk->stop();
}

void DupScanner::takeBatches(plat::Walk* walk, bool wait) {
    while (!batches_.empty()) {
        Batch& b = *batches_.front();
        if (!composers_->done(b)) {
            if (!wait) return;
            composers_->wait(b);
        }
        bool full = false;
        for (ResultLine& line : b.lines)
            if (!addLine(walk, std::move(line))) {
                full = true;
                break;
            }
        if (!full && b.outOfMemory) {
            listFull(walk);
            full = true;
        }
        batches_.pop_front();
        if (full) {
            // The list takes nothing more: what was sent after is dropped.
            for (const auto& rest : batches_) composers_->wait(*rest);
            batches_.clear();
            return;
        }
    }
}

ResultLine DupScanner::makeLine(const std::string& D, const std::string& name, std::int64_t size,
                                std::int32_t time, const TWin32FindData& findData) {
    return lines_.makeLine(D, name, size, time, findData);
}

// --- result lines ------------------------------------------------------------

std::shared_ptr<const LineBuilder::FolderTexts> LineBuilder::folderTexts(const std::string& D) {
    if (!folder_ || folder_->folder != D) {
        auto f = std::make_shared<FolderTexts>();
        f->folder = D;
        f->exact = plat::SharedText(D);
        AppendShown(f->shown, D, lower_);
        if (D.empty() || D.back() != '\\') f->shown += '\\';
        f->shownText = plat::SharedText(f->shown);
        f->mark = IsOnSearchPath(D) ? kSearchPathMark : "";
        folder_ = std::move(f);
    }
    return folder_;
}

LineBuilder::TimeTexts LineBuilder::timeTexts(std::int32_t dosTime) {
    const auto v = static_cast<std::uint32_t>(dosTime);
    const std::uint32_t date = v >> 16, clock = v & 0xFFFFu;
    if (v != 0) {
        if (dates_.empty()) {
            dates_.assign(0x10000, nullptr);
            clock_.assign(0x10000, nullptr);
        }
        // Each half is tested and its text made once; a half that is no
        // valid date or time is marked as such.
        const std::string*& d = dates_[date];
        if (!d)
            d = QDate::isValid(1980 + static_cast<int>(date >> 9), static_cast<int>((date >> 5) & 0x0F),
                               static_cast<int>(date & 0x1F))
                    ? &texts_.emplace_back(DosDateToText(dosTime))
                    : &invalidHalf_;
        const std::string*& c = clock_[clock];
        if (!c)
            c = (clock >> 11) < 24 && ((clock >> 5) & 0x3F) < 60 && (clock & 0x1F) < 30
                    ? &texts_.emplace_back(DosTimeToText(dosTime))
                    : &invalidHalf_;
        if (d != &invalidHalf_ && c != &invalidHalf_) return {d, c};
    }
    auto it = odd_.find(dosTime);
    if (it == odd_.end()) it = odd_.emplace(dosTime, std::make_pair(DosDateToText(dosTime), DosTimeToText(dosTime))).first;
    return {&it->second.first, &it->second.second};
}

const std::string& TypeNames::of(std::string_view name) {
    // The extension: from the name's last ".", "" when it has none.
    const std::size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    auto it = types_.find(ext);
    if (it == types_.end()) it = types_.emplace(std::string(ext), GetFileTypeName(std::string(ext))).first;
    return it->second;
}

const std::string& LineBuilder::typeName(std::string_view name) { return types_.of(name); }

ResultLine LineBuilder::makeLine(const std::string& D, const std::string& name, std::int64_t size,
                                std::int32_t time, const TWin32FindData& findData) {
    const FileItem item{name, size, timeTexts(time), timeTexts(dosTime(findData.ftLastAccessTime)).date,
                        &typeName(name)};
    return composeLine(*folderTexts(D), item, lineBuffer_);
}

void SetOutOfMemoryAfterLinesForTests(std::size_t n) { g_linesUntilOutOfMemory = n; }

ResultLine LineBuilder::composeLine(const FolderTexts& folder, const FileItem& file, std::string& line) const {
    if (g_linesUntilOutOfMemory.load(std::memory_order_relaxed) != 0 &&
        g_linesUntilOutOfMemory.fetch_sub(1, std::memory_order_relaxed) == 1)
        throw std::bad_alloc();
    line.clear();
    if (dupMode_) {
        AppendShown(line, file.name, lower_);
        const std::size_t chars = CharCount(file.name);
        if (chars < kNameWidth) line.append(kNameWidth - chars, ' ');
        line += '\t';
    }
    // FormatSizeK's text without a string of its own: whole K padded to 5
    // characters, or below 1 K "     0." and the tenths.
    char digits[24];
    if (file.size >= 1024) {
        const auto res = std::to_chars(digits, digits + sizeof digits, file.size / 1024);
        const std::size_t n = static_cast<std::size_t>(res.ptr - digits);
        if (n < 5) line.append(5 - n, ' ');
        line.append(digits, n);
    } else {
        std::int64_t tenths = file.size / 103;
        if (tenths == 0 && file.size > 0) tenths = 1;  // any non-empty file shows at least 0.1 K
        line += "     0.";
        const auto res = std::to_chars(digits, digits + sizeof digits, tenths);
        line.append(digits, res.ptr);
    }
    line += " K";
    line += '\t';
    line += *file.written.date;
    line += '\t';
    line += *file.written.time;
    line += '\t';
    line += *file.accessed;
    line += '\t';
    // The folder as shown is the line's shared piece: one copy for all the
    // folder's lines.
    const std::size_t at = line.size();
    if (!dupMode_) AppendShown(line, file.name, lower_);
    line += folder.mark;
    line += '\t';
    line += *file.type;

    ResultLine result;
    result.text = plat::RowText(line, folder.shownText, static_cast<std::uint32_t>(at), true);
    result.object.folder = folder.exact;
    result.object.name = plat::SharedText::pooled(file.name);
    result.object.size = file.size;
    return result;
}

// --- into the grid -----------------------------------------------------------

void addToGrid(TStringGrid& grid, std::int64_t& RowsUsed, ResultLine line) {
    ++RowsUsed;
    if (RowsUsed >= grid.RowCount()) grid.setRowCount(grid.RowCount() + 50);
    grid.setRowLine(RowsUsed, std::move(line.text), std::move(line.object));
}

void addToGrid(GridTarget& t, ResultLine line) { addToGrid(t.grid, t.RowsUsed, std::move(line)); }

namespace {
// The key of addDups without a copy: the padded name, or with exact the line
// up to its second TAB (GetDupKey). A line whose key runs into its shared
// piece is put together in scratch first.
std::string_view dupKey(std::string_view line, bool exact) {
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return line;
    if (!exact) return line.substr(0, tab);
    const std::size_t tab2 = line.find('\t', tab + 1);
    return line.substr(0, tab2);
}
std::string_view dupKey(const plat::RowText& text, bool exact, std::string& scratch) {
    const std::string_view head = text.piece(0);
    const std::size_t tab = head.find('\t');
    if (head.size() == text.size() || (tab != std::string_view::npos && (!exact || head.find('\t', tab + 1) != std::string_view::npos)))
        return dupKey(head, exact);
    scratch = text.str();
    return dupKey(std::string_view(scratch), exact);
}

void addShown(GridTarget& t, ResultLine& line) {
    t.lbFiles.push_back(line.text);
    addToGrid(t, std::move(line));
}
}  // namespace

namespace {
// The row count the grid reaches when m rows are added one at a time to a
// grid of r rows, each add growing it by 50 when the row does not exist yet.
std::int64_t grownRowCount(std::int64_t r, std::int64_t m) {
    if (m < r) return r;
    return r + 50 * ((m - r) / 50 + 1);
}

// Rows already in order into the grid and lbFiles. Into a grid with no
// rows yet, the grid takes the rows as they are; else one at a time.
void addAll(std::deque<ResultLine>& rows, GridTarget& t) {
    t.lbFiles.reserve(t.lbFiles.size() + rows.size());
    if (t.RowsUsed == 0) {
        const std::size_t before = t.lbFiles.size();
        for (const ResultLine& row : rows) t.lbFiles.push_back(row.text);
        const auto m = static_cast<std::int64_t>(rows.size());
        if (t.grid.gridModel().takeRows(rows, grownRowCount(t.grid.RowCount(), m))) {
            t.RowsUsed = m;
            return;
        }
        t.lbFiles.resize(before);
    }
    for (ResultLine& row : rows) addShown(t, row);
    rows.clear();
}
}  // namespace

void addDups(SortedResultList& list, bool exact, GridTarget& t) {
    // Which lines have the key of the line before them, found on several
    // threads first: reading a million lines in an order other than the one
    // they lie in memory costs a cache miss each, and those overlap there.
    const std::size_t n = list.count();
    std::vector<std::uint8_t> same(n, 0);
    parallelFor(n, [&](std::size_t first, std::size_t last) {
        std::string before, scratch;
        std::string_view previous;
        if (first > 0) previous = dupKey(list[first - 1].text, exact, before);
        for (std::size_t i = first; i < last; ++i) {
            const std::string_view key = dupKey(list[i].text, exact, scratch);
            same[i] = i > 0 && CompareIgnoringCase(key, previous) == 0;
            // The next line compares with this one: keep its key where it stays.
            if (key.data() == scratch.data()) {
                std::swap(before, scratch);
                previous = std::string_view(before).substr(0, key.size());
            } else {
                previous = key;
            }
        }
    });
    // Every run of two or more lines with one key stays, in order; the
    // others go. The rows move up in place.
    std::deque<ResultLine> rows = list.takeAll();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!same[i] && !(i + 1 < n && same[i + 1])) continue;
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
    }
    rows.resize(kept);
    t.grid.BeginUpdate();
    try {
        addAll(rows, t);
    } catch (...) {
        t.grid.EndUpdate();
        throw;
    }
    t.grid.EndUpdate();
}

void reSort(SortedResultList& list, GridTarget& t) {
    // Largest first: the sorted list read backwards.
    std::deque<ResultLine> rows = list.takeAll();
    std::reverse(rows.begin(), rows.end());
    t.grid.BeginUpdate();
    try {
        addAll(rows, t);
    } catch (...) {
        t.grid.EndUpdate();
        throw;
    }
    t.grid.EndUpdate();
}

}  // namespace dupscan
