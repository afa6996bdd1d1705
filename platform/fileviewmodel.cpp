#include "platform/fileviewmodel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/codec.h"
#include "platform/winpath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FILEVIEW_X86 1
#endif

namespace plat {
namespace {

// --- newlines of one block -----------------------------------------------------

// What counting needs of a block: its LFs, and whether every aligned chunk of
// it holds one. Where every chunk of h bytes holds an LF, two LFs lie less
// than 2h bytes apart, so no line in the block is long enough to be cut.
struct BlockStats {
    std::int64_t lfCount = 0;
    std::int64_t firstLF = -1;  // offsets in the block
    std::int64_t lastLF = -1;
    bool everyChunkHasLF = true;
    bool anyHigh = false;   // a byte of 128 or more: part of a longer character, perhaps
    bool tailHigh = false;  // such a byte in the block's last 4 (a cut just after the block looks back at them)
};

// Walks a block byte by byte.
struct StatsWalker {
    BlockStats s;
    std::int64_t chunk;
    std::int64_t chunkEnd;
    bool chunkHas = false;

    explicit StatsWalker(std::int64_t h) : chunk(h), chunkEnd(h) {}

    void endChunk() {
        if (!chunkHas) s.everyChunkHasLF = false;
        chunkHas = false;
        chunkEnd += chunk;
    }
    BlockStats bytes(const unsigned char* p, std::int64_t from, std::int64_t len) {
        for (std::int64_t i = from; i < len; ++i) {
            if (p[i] >= 0x80) s.anyHigh = true;
            if (p[i] == '\n') {
                ++s.lfCount;
                if (s.firstLF < 0) s.firstLF = i;
                s.lastLF = i;
                chunkHas = true;
            }
            if (i + 1 == chunkEnd) endChunk();
        }
        // A last chunk cut short by the end of the file must hold one too.
        if (len % chunk != 0 && !chunkHas) s.everyChunkHasLF = false;
        return s;
    }
};

BlockStats statsScalar(const unsigned char* p, std::int64_t len, std::int64_t h) {
    return StatsWalker(h).bytes(p, 0, len);
}

#ifdef FILEVIEW_X86
// Whole chunks of a multiple of 64 bytes (at most 4080 bytes, so that no
// byte counter overflows) counted in vector registers; the first and last LF
// come from memchr and memrchr, once per block.
template <class CountChunk>
BlockStats statsByChunks(const unsigned char* p, std::int64_t len, std::int64_t h, CountChunk&& countChunk) {
    BlockStats s;
    std::int64_t at = 0;
    for (; at + h <= len; at += h) {
        const std::int64_t n = countChunk(p + at, h, s.anyHigh);
        if (n == 0) s.everyChunkHasLF = false;
        s.lfCount += n;
    }
    if (at < len) {
        const BlockStats tail = statsScalar(p + at, len - at, h);
        s.lfCount += tail.lfCount;
        s.anyHigh = s.anyHigh || tail.anyHigh;
        if (tail.lfCount == 0) s.everyChunkHasLF = false;
    }
    if (s.lfCount > 0) {
        s.firstLF = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(len))) - p;
        s.lastLF = static_cast<const unsigned char*>(memrchr(p, '\n', static_cast<std::size_t>(len))) - p;
    }
    return s;
}

std::int64_t countChunkSse2(const unsigned char* p, std::int64_t n, bool& high) {
    const __m128i nl = _mm_set1_epi8('\n');
    __m128i acc = _mm_setzero_si128(), any = _mm_setzero_si128();
    for (std::int64_t i = 0; i < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, nl));
        any = _mm_or_si128(any, v);
    }
    high = high || _mm_movemask_epi8(any) != 0;
    const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    return _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
}

__attribute__((target("avx2"))) std::int64_t countChunkAvx2(const unsigned char* p, std::int64_t n, bool& high) {
    const __m256i nl = _mm256_set1_epi8('\n');
    __m256i acc = _mm256_setzero_si256(), any = _mm256_setzero_si256();
    for (std::int64_t i = 0; i < n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        acc = _mm256_sub_epi8(acc, _mm256_cmpeq_epi8(v, nl));
        any = _mm256_or_si256(any, v);
    }
    high = high || _mm256_movemask_epi8(any) != 0;
    const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) + _mm256_extract_epi64(sums, 2) +
           _mm256_extract_epi64(sums, 3);
}

bool haveAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

BlockStats blockStats(const unsigned char* p, std::int64_t len, std::int64_t h) {
    BlockStats s;
#ifdef FILEVIEW_X86
    if (h % 64 == 0 && h <= 4080) s = haveAvx2() ? statsByChunks(p, len, h, countChunkAvx2) : statsByChunks(p, len, h, countChunkSse2);
    else
#endif
        s = statsScalar(p, len, h);
    for (std::int64_t i = std::max<std::int64_t>(0, len - 4); i < len; ++i) s.tailHigh = s.tailHigh || p[i] >= 0x80;
    return s;
}

// --- display lines -------------------------------------------------------------

struct ScanState {
    std::int64_t ends = 0;  // display lines ended so far
    std::int64_t cs = 0;    // where the running line starts
};

// Where a line reaching past c is cut: at c, or at the start of a UTF-8
// sequence that begins in the 3 bytes before c (no further back than just
// after the line's start) and would end past it.
std::int64_t cutPosition(const unsigned char* buf, std::int64_t bufStart, std::int64_t c, std::int64_t cs) {
    for (std::int64_t b = c - 1; b >= c - 3 && b > cs; --b) {
        const unsigned char x = buf[b - bufStart];
        if (x < 0x80 || x >= 0xF8) return c;
        if (x < 0xC0) continue;  // a continuation byte: look further back
        const int len = x >= 0xF0 ? 4 : x >= 0xE0 ? 3 : 2;
        return b + len > c ? b : c;
    }
    return c;
}

// Finds the display line ends in the file's bytes [bufStart, bufEnd) at buf,
// going on at pos (no LF lies in [st.cs, pos)); it reads no byte before
// max(st.cs, pos - 4), which must lie in the buffer. eof: the data ends at
// bufEnd. Each end is offered to onEnd(lineNumber, span): true takes it and
// goes on, false stops before it. Returns true when onEnd stopped it, false
// when it needs more bytes or the data ended (a last line without an end is
// then [st.cs, bufEnd)).
template <class OnEnd>
bool scanLines(const unsigned char* buf, std::int64_t bufStart, std::int64_t bufEnd, std::int64_t pos, bool eof,
               std::int64_t maxLine, ScanState& st, OnEnd&& onEnd) {
    for (;;) {
        const std::int64_t c = st.cs + maxLine;
        const std::int64_t searchEnd = std::min(bufEnd, c + 2);
        const void* hit = pos < searchEnd ? std::memchr(buf + (pos - bufStart), '\n', static_cast<std::size_t>(searchEnd - pos))
                                          : nullptr;
        ViewLineSpan span;
        std::int64_t next = pos;
        if (hit) {
            const std::int64_t p = bufStart + (static_cast<const unsigned char*>(hit) - buf);
            const bool cr = p - 1 >= st.cs && buf[p - 1 - bufStart] == '\r';
            const std::int64_t ce = p - (cr ? 1 : 0);
            if (ce - st.cs > maxLine) {
                span = {st.cs, cutPosition(buf, bufStart, c, st.cs), 0};
            } else {
                span = {st.cs, ce, cr ? 2 : 1};
                next = p + 1;
            }
        } else if (searchEnd == c + 2 || (eof && bufEnd - st.cs > maxLine)) {
            // The line goes on past c: cut it.
            span = {st.cs, cutPosition(buf, bufStart, c, st.cs), 0};
            next = std::max(pos, searchEnd);
        } else {
            return false;
        }
        if (!onEnd(st.ends, span)) return true;
        ++st.ends;
        st.cs = span.next();
        pos = std::max(next, st.cs);
    }
}

// --- search ----------------------------------------------------------------------

const unsigned char* foldTable() {
    static const auto table = [] {
        static unsigned char t[256];
        for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
        return t;
    }();
    return table;
}

struct Needle {
    std::string bytes;  // folded (a to z) when fold
    bool fold = false;
    unsigned char first = 0, last = 0;
    unsigned char firstOr = 0, lastOr = 0;  // 0x20 where a letter matches either case

    Needle(std::string_view text, bool matchCase) : bytes(text), fold(!matchCase) {
        if (fold)
            for (char& ch : bytes) ch = static_cast<char>(foldTable()[static_cast<unsigned char>(ch)]);
        first = static_cast<unsigned char>(bytes.front());
        last = static_cast<unsigned char>(bytes.back());
        if (fold) {
            firstOr = first >= 'a' && first <= 'z' ? 0x20 : 0;
            lastOr = last >= 'a' && last <= 'z' ? 0x20 : 0;
        }
    }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }

    bool matchesAt(const unsigned char* p) const {
        const std::size_t n = bytes.size();
        if (!fold) return std::memcmp(p, bytes.data(), n) == 0;
        const unsigned char* f = foldTable();
        for (std::size_t i = 0; i < n; ++i)
            if (f[p[i]] != static_cast<unsigned char>(bytes[i])) return false;
        return true;
    }
    bool candidate(const unsigned char* p) const {
        return ((p[0] | firstOr) == first) && ((p[bytes.size() - 1] | lastOr) == last);
    }
};

// The first (or with last, the last) start in hay[from, to) of a match that
// fits in hay[0, n); -1 when none. to <= n - needle size + 1.
std::int64_t scanScalar(const unsigned char* hay, std::int64_t from, std::int64_t to, const Needle& nd, bool last) {
    std::int64_t found = -1;
    for (std::int64_t i = from; i < to; ++i) {
        if (nd.candidate(hay + i) && nd.matchesAt(hay + i)) {
            if (!last) return i;
            found = i;
        }
    }
    return found;
}

#ifdef FILEVIEW_X86
// Checks the starts i + each bit of m; true when the search is over (the first match was asked for).
inline bool checkCandidates(const unsigned char* hay, std::int64_t i, std::uint32_t m, const Needle& nd, bool last,
                            std::int64_t& found) {
    for (; m; m &= m - 1) {
        const std::int64_t at = i + std::countr_zero(m);
        if (nd.matchesAt(hay + at)) {
            found = at;
            if (!last) return true;
        }
    }
    return false;
}

std::int64_t scanSse2(const unsigned char* hay, std::int64_t to, const Needle& nd, bool last) {
    const std::int64_t tail = nd.size() - 1;
    const __m128i f = _mm_set1_epi8(static_cast<char>(nd.first)), fo = _mm_set1_epi8(static_cast<char>(nd.firstOr));
    const __m128i l = _mm_set1_epi8(static_cast<char>(nd.last)), lo = _mm_set1_epi8(static_cast<char>(nd.lastOr));
    std::int64_t found = -1, i = 0;
    for (; i + 16 <= to; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i)), fo);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + tail)), lo);
        const auto m = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l))));
        if (checkCandidates(hay, i, m, nd, last, found)) return found;
    }
    const std::int64_t rest = scanScalar(hay, i, to, nd, last);
    return rest >= 0 ? rest : found;
}

__attribute__((target("avx2"))) std::int64_t scanAvx2(const unsigned char* hay, std::int64_t to, const Needle& nd, bool last) {
    const std::int64_t tail = nd.size() - 1;
    const __m256i f = _mm256_set1_epi8(static_cast<char>(nd.first)), fo = _mm256_set1_epi8(static_cast<char>(nd.firstOr));
    const __m256i l = _mm256_set1_epi8(static_cast<char>(nd.last)), lo = _mm256_set1_epi8(static_cast<char>(nd.lastOr));
    std::int64_t found = -1, i = 0;
    for (; i + 32 <= to; i += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i)), fo);
        const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + tail)), lo);
        const auto m = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, f), _mm256_cmpeq_epi8(b, l))));
        if (checkCandidates(hay, i, m, nd, last, found)) return found;
    }
    const std::int64_t rest = scanScalar(hay, i, to, nd, last);
    return rest >= 0 ? rest : found;
}
#endif

// The first or last match start in hay[0, n), -1 when none.
std::int64_t findIn(const unsigned char* hay, std::int64_t n, const Needle& nd, bool last) {
    const std::int64_t to = n - nd.size() + 1;  // starts that leave room for the needle
    if (to <= 0) return -1;
#ifdef FILEVIEW_X86
    return haveAvx2() ? scanAvx2(hay, to, nd, last) : scanSse2(hay, to, nd, last);
#else
    return scanScalar(hay, 0, to, nd, last);
#endif
}

// --- text of a line ----------------------------------------------------------------

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;  // no surrogates
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else return false;
        if (i + static_cast<std::size_t>(len) > n) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// --- opening -----------------------------------------------------------------------

std::string openErrorText(const std::string& name, int err) {
    switch (err) {
    case EISDIR:
    case EINVAL:
        return name + " is not a regular file.";
    case ENOENT: {
        // A missing file in an existing folder, or a folder (or drive) missing.
        const std::string full = normalizeWinPath(name);
        if (full.empty()) return "Path not found.";
        const std::string folder = ExtractFilePath(full);
        return DirectoryExists(folder) ? "File not found." : "Path not found.";
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "Path not found.";
    case EACCES:
    case EPERM:
        return "File access denied.";
    case EMFILE:
    case ENFILE:
        return "Too many open files.";
    default:
        return "I/O error " + std::to_string(err) + ".";
    }
}

constexpr std::int64_t kPrefix = 8;  // bytes read before a counting chunk, for the look back of a cut

}  // namespace

// --- line text ---------------------------------------------------------------------

std::size_t ViewLineText::charAtColumn(std::int64_t col) const {
    if (col < 0) return 0;
    if (col >= width()) return size();
    const auto it = std::upper_bound(colOf.begin(), colOf.end() - 1, col);
    return static_cast<std::size_t>(it - colOf.begin()) - 1;
}

std::size_t ViewLineText::charFromColumn(std::int64_t col) const {
    const auto it = std::lower_bound(colOf.begin(), colOf.end() - 1, col);
    return static_cast<std::size_t>(it - colOf.begin());
}

std::string ViewLineText::drawnText(std::size_t from, std::size_t to) const {
    std::string out;
    to = std::min(to, size());
    for (std::size_t i = from; i < to; ++i) {
        if (chars[i] == U'\t') out.append(static_cast<std::size_t>(colOf[i + 1] - colOf[i]), ' ');
        else appendUtf8(out, chars[i]);
    }
    return out;
}

ViewLineText layoutViewLine(std::string_view bytes, bool expandTabs, int tabSize) {
    ViewLineText t;
    const int tab = std::max(1, tabSize);
    const bool utf8 = isValidUtf8(bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    t.chars.reserve(n);
    t.byteOf.reserve(n + 1);
    t.colOf.reserve(n + 1);
    std::int64_t col = 0;
    std::size_t i = 0;
    while (i < n) {
        char32_t c = p[i];
        std::size_t len = 1;
        if (utf8 && c >= 0x80) {
            if (c < 0xE0) len = 2, c &= 0x1F;
            else if (c < 0xF0) len = 3, c &= 0x0F;
            else len = 4, c &= 0x07;
            for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
        }
        std::int64_t width = 1;
        if (c == U'\t') width = expandTabs ? tab - col % tab : 1;
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = kControlShown;
        t.chars.push_back(c);
        t.byteOf.push_back(static_cast<std::int32_t>(i));
        t.colOf.push_back(col);
        col += width;
        i += len;
    }
    t.byteOf.push_back(static_cast<std::int32_t>(n));
    t.colOf.push_back(col);
    return t;
}

// --- hex lines ---------------------------------------------------------------------

int hexPairColumn(int digits, int i) { return digits + 2 + 3 * i + (i >= 8 ? 1 : 0); }
int hexCharColumn(int digits, int i) { return digits + 52 + i; }
int hexLineLength(int digits) { return digits + 68; }

std::string formatHexLine(std::int64_t offset, std::string_view bytes, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    auto v = static_cast<std::uint64_t>(offset);
    for (int i = digits - 1; i >= 0 && v; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kHex[v & 15];
    out += "  ";
    const std::size_t n = std::min<std::size_t>(bytes.size(), 16);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i < n) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += "  ";
        }
        if (i < 15) out += i == 7 ? "  " : " ";
    }
    out += "  ";
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += b >= 32 && b <= 126 ? static_cast<char>(b) : '.';
    }
    return out;
}

// --- work on several threads ----------------------------------------------------------

// A piece of work for the pool: a read and what is found in it.
struct FileViewModel::Task {
    virtual ~Task() = default;
    virtual void run() = 0;
    bool done = false;  // under the pool's lock
};

// Counting: the LFs of each block of a read.
// Reads go through a small buffer of the thread's own, so that what is read
// is still in the processor's cache when it is looked at.
constexpr std::int64_t kSlice = 128 * 1024;

unsigned char* threadBuffer(std::int64_t size) {
    static thread_local std::vector<unsigned char> buffer;
    if (static_cast<std::int64_t>(buffer.size()) < size) buffer.resize(static_cast<std::size_t>(size));
    return buffer.data();
}

// Counting: the LFs of each block of a piece of the file.
struct FileViewModel::CountJob : Task {
    const ReadOnlyFile* file = nullptr;
    std::int64_t blockSize = 0, chunk = 0;
    std::int64_t start = 0;     // the blocks [start, end) were asked for
    std::int64_t end = 0;
    std::int64_t validEnd = 0;  // the end of what was read: end, or less after a short read
    std::vector<BlockStats> stats;

    void run() override {
        const std::int64_t slice = std::max<std::int64_t>(blockSize, kSlice / blockSize * blockSize);
        unsigned char* buf = threadBuffer(slice);
        validEnd = start;
        for (std::int64_t pos = start; pos < end; pos += slice) {
            const std::int64_t want = std::min(slice, end - pos);
            const std::int64_t got = std::max<std::int64_t>(0, file->readAt(pos, buf, want));
            for (std::int64_t b = 0; b < got; b += blockSize)
                stats.push_back(blockStats(buf + b, std::min(got, b + blockSize) - b, chunk));
            validEnd = pos + got;
            if (got < want) break;
        }
    }
};

class FileViewModel::WorkPool {
public:
    explicit WorkPool(int threads) {
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }
    ~WorkPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }
    void submit(std::shared_ptr<Task> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
    }
    // True when the task is done, false after waiting ms for it.
    bool waitFor(Task& task, int ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return task.done; });
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task->run();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                task->done = true;
            }
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// --- the model -----------------------------------------------------------------------

namespace {
int countingThreads(int asked) {
    if (asked > 0) return asked;
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(hw, 1u, 4u));
}

// The chunk in which every part must hold an LF for a block to need no cut:
// two LFs then lie less than two chunks apart.
std::int64_t lfChunk(const FileViewTuning& t) {
    return std::max<std::int64_t>(1, std::min<std::int64_t>({2048, t.blockSize, t.maxLineBytes / 2}));
}
}  // namespace

FileViewModel::FileViewModel(FileViewTuning tuning) : tuning_(tuning) {
    tuning_.blockSize = std::max<std::int64_t>(1, tuning_.blockSize);
    tuning_.maxLineBytes = std::max(1, tuning_.maxLineBytes);
    tuning_.streamBytes = std::max(tuning_.blockSize, tuning_.streamBytes / tuning_.blockSize * tuning_.blockSize);
    tuning_.cacheBytes = std::max(tuning_.cacheBytes, 2 * tuning_.blockSize);
    tuning_.threads = countingThreads(tuning_.threads);
    close();
}

FileViewModel::~FileViewModel() { close(); }

void FileViewModel::close() {
    inflight_.clear();
    pool_.reset();  // joins the workers before the file goes
    file_.close();
    name_.clear();
    size_ = dataEnd_ = 0;
    hexDigits_ = 8;
    index_.assign(1, IndexEntry{0, 0});
    ends_ = cs_ = countedEnd_ = nextJob_ = 0;
    prevTailHigh_ = false;
    finished_ = true;
    lineCount_ = 0;
    cursorLine_ = -1;
    blocks_.clear();
    blockMap_.clear();
}

void FileViewModel::open(const std::string& winPath) {
    close();
    if (!file_.open(winPath)) throw EViewerError(openErrorText(winPath, errno));
    const std::int64_t size = file_.size();
    if (size < 0) {
        const int err = errno;
        file_.close();
        throw EViewerError(openErrorText(winPath, err));
    }
    name_ = winPath;
    size_ = dataEnd_ = size;
    while (hexDigits_ < 16 && size_ > 1 && (static_cast<std::uint64_t>(size_ - 1) >> (4 * hexDigits_)) != 0) ++hexDigits_;
    finished_ = size_ == 0;
    lineCount_ = finished_ ? 0 : -1;
    // What the first screens need, on this thread: a small file is then counted at once.
    while (!finished_ && countedEnd_ < tuning_.countAtOpen) {
        auto job = runJob(countedEnd_);
        stitch(*job);
    }
    nextJob_ = countedEnd_;
}

std::int64_t FileViewModel::lineCount() const {
    if (hex_) return (size_ + 15) / 16;
    return finished_ ? lineCount_ : -1;
}

std::int64_t FileViewModel::linesKnown() const {
    if (hex_) return (size_ + 15) / 16;
    return finished_ ? lineCount_ : ends_;
}

std::int64_t FileViewModel::estimatedLineCount() const {
    if (lineCountKnown()) return lineCount();
    // The counted part's average line, at least one line for what is left.
    const double avg = ends_ > 0 ? static_cast<double>(countedEnd_) / static_cast<double>(ends_)
                                 : static_cast<double>(tuning_.maxLineBytes);
    const auto rest = static_cast<std::int64_t>(static_cast<double>(dataEnd_ - cs_) / std::max(avg, 1.0));
    return ends_ + std::max<std::int64_t>(rest, 1);
}

std::shared_ptr<FileViewModel::CountJob> FileViewModel::newJob(std::int64_t start) {
    auto job = std::make_shared<CountJob>();
    job->file = &file_;
    job->blockSize = tuning_.blockSize;
    job->chunk = lfChunk(tuning_);
    job->start = start;
    job->end = std::min(dataEnd_, start + tuning_.streamBytes);
    return job;
}

std::shared_ptr<FileViewModel::CountJob> FileViewModel::runJob(std::int64_t start) {
    auto job = newJob(start);
    job->run();
    job->done = true;
    return job;
}

void FileViewModel::stitch(CountJob& job) {
    const std::int64_t B = tuning_.blockSize;
    const std::int64_t maxLine = tuning_.maxLineBytes;
    const bool shortRead = job.validEnd < job.end;
    std::size_t i = 0;
    for (std::int64_t bs = job.start; bs < job.validEnd; bs += B, ++i) {
        std::int64_t be = std::min(job.validEnd, bs + B);
        bool eof = be >= dataEnd_ || (shortRead && be == job.validEnd);
        const BlockStats& st = job.stats[i];
        if (st.everyChunkHasLF && st.firstLF >= 0 && bs + st.firstLF - cs_ <= maxLine && 2 * lfChunk(tuning_) <= maxLine) {
            ends_ += st.lfCount;
            cs_ = bs + st.lastLF + 1;
        } else if (st.lfCount == 0 && !st.anyHigh && !prevTailHigh_) {
            // No line end and no byte of a longer character, here or where a
            // cut looks back: the line is cut every maxLine bytes, as the
            // scan would cut it.
            for (;;) {
                const std::int64_t c = cs_ + maxLine;
                if (c + 2 > be && !(eof && be - cs_ > maxLine)) break;
                ++ends_;
                cs_ = c;
            }
        } else {
            // A block that may hold a line to cut: its bytes again, with the
            // few before it that a cut looks back at.
            const std::int64_t from = std::max<std::int64_t>(0, bs - kPrefix);
            slowBuffer_.resize(static_cast<std::size_t>(be - from));
            const std::int64_t got = std::max<std::int64_t>(0, file_.readAt(from, slowBuffer_.data(), be - from));
            if (from + got < be) {
                be = std::max(bs, from + got);  // the file ends early now
                eof = true;
            }
            ScanState s{ends_, cs_};
            scanLines(slowBuffer_.data(), from, be, bs, eof, maxLine, s, [](std::int64_t, const ViewLineSpan&) { return true; });
            ends_ = s.ends;
            cs_ = s.cs;
        }
        countedEnd_ = be;
        prevTailHigh_ = st.tailHigh;
        if (eof) {
            finishCount(be);
            return;
        }
        index_.push_back({ends_, cs_});
    }
    // A read that gave nothing at all: the data ends here.
    if (shortRead && job.validEnd == job.start) finishCount(job.start);
}

void FileViewModel::finishCount(std::int64_t dataEnd) {
    dataEnd_ = dataEnd;
    countedEnd_ = dataEnd;
    finished_ = true;
    lineCount_ = ends_ + (cs_ < dataEnd ? 1 : 0);
    inflight_.clear();
}

bool FileViewModel::countUntil(const std::function<bool()>& enough, const Poll& poll) {
    if (finished_ || enough()) return true;
    if (counting_) return false;  // asked again from a message run while counting
    counting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{counting_};
    while (!finished_ && !enough()) {
        std::shared_ptr<CountJob> job;
        if (tuning_.threads <= 1) {
            job = runJob(countedEnd_);
        } else {
            if (!pool_) pool_ = std::make_unique<WorkPool>(tuning_.threads);
            if (inflight_.empty()) nextJob_ = countedEnd_;
            while (inflight_.size() < static_cast<std::size_t>(2 * tuning_.threads) && nextJob_ < dataEnd_) {
                auto j = newJob(nextJob_);
                nextJob_ = j->end;
                inflight_.push_back(j);
                pool_->submit(std::move(j));
            }
            job = inflight_.front();
            while (!pool_->waitFor(*job, 20))
                if (poll && !poll()) return false;
            inflight_.pop_front();
        }
        stitch(*job);
        if (poll && !poll()) return finished_ || enough();
    }
    return true;
}

bool FileViewModel::ensureLine(std::int64_t line, const Poll& poll) {
    if (hex_) return true;
    return countUntil([&] { return ends_ > line; }, poll);
}

bool FileViewModel::countAll(const Poll& poll) {
    if (hex_) return true;
    return countUntil([] { return false; }, poll);
}

bool FileViewModel::ensureOffset(std::int64_t offset, const Poll& poll) {
    if (hex_) return true;
    // Past this the line holding the offset has surely ended.
    const std::int64_t needed = offset + tuning_.maxLineBytes + 2;
    return countUntil([&] { return countedEnd_ > needed; }, poll);
}

// --- display reads ----------------------------------------------------------------------

const FileViewModel::Block& FileViewModel::block(std::int64_t index) {
    if (auto it = blockMap_.find(index); it != blockMap_.end()) {
        blocks_.splice(blocks_.begin(), blocks_, it->second);
        return *it->second;
    }
    const std::int64_t B = tuning_.blockSize;
    if (static_cast<std::int64_t>(blocks_.size()) * B >= tuning_.cacheBytes) {
        blockMap_.erase(blocks_.back().index);
        blocks_.pop_back();
    }
    Block b;
    b.index = index;
    const std::int64_t start = index * B;
    const std::int64_t want = std::clamp<std::int64_t>(size_ - start, 0, B);
    b.data.resize(static_cast<std::size_t>(want));
    const std::int64_t got = want > 0 ? file_.readAt(start, b.data.data(), want) : 0;
    b.data.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    blocks_.push_front(std::move(b));
    blockMap_[index] = blocks_.begin();
    return blocks_.front();
}

std::string FileViewModel::readRange(std::int64_t from, std::int64_t to) {
    std::string out;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, size_);
    if (!file_.isOpen() || from >= to) return out;
    out.reserve(static_cast<std::size_t>(to - from));
    const std::int64_t B = tuning_.blockSize;
    for (std::int64_t pos = from; pos < to;) {
        const Block& b = block(pos / B);
        const std::int64_t at = pos - b.index * B;
        const auto have = static_cast<std::int64_t>(b.data.size());
        if (at >= have) break;  // the file ends early now
        const std::int64_t n = std::min(have - at, to - pos);
        out.append(reinterpret_cast<const char*>(b.data.data() + at), static_cast<std::size_t>(n));
        pos += n;
        if (have < std::min(B, size_ - b.index * B)) break;
    }
    return out;
}

const FileViewModel::IndexEntry& FileViewModel::entryForLine(std::int64_t line) const {
    // The last entry whose line is at or before the one asked for.
    const auto it = std::upper_bound(index_.begin(), index_.end(), line,
                                     [](std::int64_t l, const IndexEntry& e) { return l < e.ends; });
    return it == index_.begin() ? index_.front() : *(it - 1);
}

namespace {
// Runs scanLines over the display reads from a state until onEnd stops it
// (1), the data ends (0; end is then where) or the scan passes limit (-1:
// the file no longer gives what the index says). Reads window bytes at a
// time, keeping only what the scan may still look back at.
template <class Read, class OnEnd>
int replayLines(Read&& read, std::int64_t dataEnd, std::int64_t maxLine, std::int64_t window, std::int64_t limit,
                ScanState& st, std::int64_t& end, OnEnd&& onEnd) {
    std::string buf;
    std::int64_t bufStart = st.cs;
    std::int64_t pos = st.cs;
    for (;;) {
        const std::int64_t readFrom = bufStart + static_cast<std::int64_t>(buf.size());
        const std::int64_t want = std::min(dataEnd, readFrom + window);
        const std::string more = read(readFrom, want);
        buf += more;
        const std::int64_t bufEnd = bufStart + static_cast<std::int64_t>(buf.size());
        const bool eof = bufEnd >= dataEnd || static_cast<std::int64_t>(more.size()) < want - readFrom;
        if (scanLines(reinterpret_cast<const unsigned char*>(buf.data()), bufStart, bufEnd, pos, eof, maxLine, st, onEnd))
            return 1;
        if (eof) {
            end = bufEnd;
            return 0;
        }
        pos = bufEnd;
        if (pos > limit) return -1;
        const std::int64_t keep = std::max({bufStart, st.cs, pos - 4});
        buf.erase(0, static_cast<std::size_t>(keep - bufStart));
        bufStart = keep;
    }
}
}  // namespace

bool FileViewModel::locate(std::int64_t line, ViewLineSpan& span) {
    const std::int64_t maxLine = tuning_.maxLineBytes;
    ScanState st;
    std::int64_t limit;
    // Lines from the index: up to a block of them; the next line: a little.
    std::int64_t window = std::max<std::int64_t>(tuning_.blockSize, 256);
    if (cursorLine_ >= 0 && line == cursorLine_) {
        span = cursorSpan_;
        return true;
    }
    if (cursorLine_ >= 0 && line == cursorLine_ + 1) {
        st = {line, cursorSpan_.next()};
        limit = st.cs + maxLine + 2;
        window = std::clamp<std::int64_t>(tuning_.blockSize * 16, 64, 1024);
    } else {
        const IndexEntry& e = entryForLine(line);
        const auto k = static_cast<std::size_t>(&e - index_.data());
        st = {e.ends, e.cs};
        limit = k + 1 < index_.size() ? static_cast<std::int64_t>(k + 1) * tuning_.blockSize + maxLine + 2 : dataEnd_;
    }
    bool found = false;
    std::int64_t end = 0;
    const int r = replayLines([this](std::int64_t a, std::int64_t b) { return readRange(a, b); }, dataEnd_, maxLine, window,
                              limit, st, end, [&](std::int64_t n, const ViewLineSpan& s) {
                                  if (n < line) return true;
                                  span = s;
                                  found = true;
                                  return false;
                              });
    if (r == 0 && st.ends == line && st.cs < end) {
        span = {st.cs, end, 0};
        found = true;
    }
    if (found) {
        cursorLine_ = line;
        cursorSpan_ = span;
    }
    return found;
}

ViewLineSpan FileViewModel::lineSpan(std::int64_t line) {
    ViewLineSpan span;
    if (line < 0 || line >= linesKnown() || !locate(line, span)) {
        // Nothing can be read there now: an empty line at the end of what is known.
        const std::int64_t at = std::min(cs_, dataEnd_);
        return {at, at, 0};
    }
    return span;
}

std::string FileViewModel::lineBytes(std::int64_t line) {
    if (hex_) return readRange(line * 16, line * 16 + 16);
    const ViewLineSpan s = lineSpan(line);
    return readRange(s.start, s.end);
}

std::string FileViewModel::hexLine(std::int64_t line) {
    return formatHexLine(line * 16, readRange(line * 16, line * 16 + 16), hexDigits_);
}

std::int64_t FileViewModel::lineStart(std::int64_t line) {
    if (hex_) return std::min(line * 16, size_);
    return lineSpan(line).start;
}

bool FileViewModel::findOffsetLine(std::int64_t offset, std::int64_t& line) {
    const std::int64_t B = tuning_.blockSize;
    const auto k = std::min<std::size_t>(static_cast<std::size_t>(offset / B), index_.size() - 1);
    ScanState st{index_[k].ends, index_[k].cs};
    const std::int64_t limit = offset + tuning_.maxLineBytes + 2 + B;
    std::int64_t end = 0;
    bool found = false;
    const int r = replayLines([this](std::int64_t a, std::int64_t b) { return readRange(a, b); }, dataEnd_,
                              tuning_.maxLineBytes, std::max<std::int64_t>(B, 256), limit, st,
                              end, [&](std::int64_t n, const ViewLineSpan& s) {
                                  if (s.next() <= offset) return true;
                                  line = n;
                                  found = true;
                                  return false;
                              });
    if (!found && r == 0) {
        // In the last line, or past the end of what can be read: the last line.
        line = st.cs < end ? st.ends : std::max<std::int64_t>(st.ends - 1, 0);
        found = true;
    }
    return found;
}

std::optional<std::int64_t> FileViewModel::lineOfOffset(std::int64_t offset, const Poll& poll) {
    offset = std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(size_, 0));
    if (hex_) return std::min(offset / 16, std::max<std::int64_t>(lineCount() - 1, 0));
    if (!ensureOffset(offset, poll)) return std::nullopt;
    std::int64_t line = 0;
    if (!findOffsetLine(offset, line)) line = std::max<std::int64_t>(linesKnown() - 1, 0);
    return std::min(line, std::max<std::int64_t>(linesKnown() - 1, 0));
}

// --- search ---------------------------------------------------------------------------------

// Search: one piece of the starts to look at, read with the needle's length
// less one byte after it.
struct FileViewModel::SearchJob : Task {
    const ReadOnlyFile* file = nullptr;
    std::shared_ptr<const Needle> needle;
    std::shared_ptr<std::atomic<bool>> cancelled;
    bool last = false;            // the last match of the piece, not the first
    std::int64_t first = 0;       // the starts [first, end) are looked at
    std::int64_t end = 0;
    bool shortRead = false;       // the file ended early
    std::int64_t found = -1;      // the file offset of the match

    void run() override {
        const std::int64_t len = needle->size();
        unsigned char* buf = threadBuffer(kSlice + len - 1);
        // Slices of starts, each read with len - 1 bytes after it, from the
        // front (first match) or from the back (last match).
        for (std::int64_t k = 0; first + k * kSlice < end && !*cancelled; ++k) {
            const std::int64_t s = last ? std::max(first, end - (k + 1) * kSlice) : first + k * kSlice;
            const std::int64_t e = last ? end - k * kSlice : std::min(end, s + kSlice);
            const std::int64_t want = e - s + len - 1;
            const std::int64_t got = std::max<std::int64_t>(0, file->readAt(s, buf, want));
            const std::int64_t at = findIn(buf, got, *needle, last);
            if (at >= 0) {
                found = s + at;
                return;
            }
            if (got < want) {
                shortRead = true;
                return;
            }
        }
    }
};

FileViewModel::SearchResult FileViewModel::search(std::string_view text, std::int64_t from, bool backward,
                                                  bool matchCase, const Poll& poll) {
    SearchResult r;
    if (text.empty() || !file_.isOpen()) return r;
    const auto needle = std::make_shared<const Needle>(text, matchCase);
    const std::int64_t len = needle->size();
    const std::int64_t stream = tuning_.streamBytes;
    from = std::clamp<std::int64_t>(from, 0, dataEnd_);
    // The starts to look at, [first, end): forward those at or after from,
    // backward those of matches ending at or before it; cut into pieces
    // taken in the search's order, several read and searched at once.
    const std::int64_t first = backward ? 0 : from;
    const std::int64_t end = backward ? from - len + 1 : dataEnd_ - len + 1;
    if (first >= end) return r;
    std::int64_t next = backward ? end : first;
    const int threads = tuning_.threads;
    const std::size_t depth = threads > 1 ? static_cast<std::size_t>(2 * threads) : 1;
    if (threads > 1 && !pool_) pool_ = std::make_unique<WorkPool>(threads);
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    struct Cancel {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Cancel() { *flag = true; }
    } cancelOnReturn{cancelled};
    std::deque<std::shared_ptr<SearchJob>> queue;

    for (;;) {
        while (queue.size() < depth && (backward ? next > first : next < end)) {
            auto job = std::make_shared<SearchJob>();
            job->file = &file_;
            job->needle = needle;
            job->cancelled = cancelled;
            job->last = backward;
            job->first = backward ? std::max(first, next - stream) : next;
            job->end = backward ? next : std::min(end, next + stream);
            next = backward ? job->first : job->end;
            if (threads > 1) pool_->submit(job);
            queue.push_back(std::move(job));
        }
        if (queue.empty()) return r;
        const std::shared_ptr<SearchJob> job = queue.front();
        queue.pop_front();
        // The lines of what is read are counted first, so a match has its line.
        if (!hex_ && !backward && !ensureOffset(job->end + len - 1, poll)) return r.stopped = true, r;
        if (threads > 1) {
            while (!pool_->waitFor(*job, 20))
                if (poll && !poll()) return r.stopped = true, r;
        } else {
            job->run();
        }
        if (job->found >= 0) {
            r.found = true;
            r.offset = job->found;
            return r;
        }
        if (job->shortRead) return r;  // the file ends early now
        if (poll && !poll()) return r.stopped = true, r;
    }
}

}  // namespace plat
