#include "platform/findfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/mounts.h"
#include "platform/winpath.h"

namespace {

// ---------------------------------------------------------------------------
// Masks. The mask is turned into the directory search's own wildcards, as the
// Windows file search does before it asks the file system:
//   '?'                      -> QM:   one character other than '.', or nothing
//                                     when the name is at a '.' or its end
//   '*' before a '.'         -> DSTAR: any run that leaves the name's last '.'
//   '.' before '?', '*', end -> DDOT: a '.', or nothing at the name's end
// That is what makes "*.*" match a name without a dot and "*." only such names.

enum class Tok : unsigned char { Lit, Star, DStar, QM, DDot };

inline char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline Tok tokKind(std::uint16_t t) { return static_cast<Tok>(t >> 8); }
inline char tokChar(std::uint16_t t) { return static_cast<char>(t & 0xFF); }

}  // namespace

WinMask::WinMask(std::string_view mask) {
    matchAll_ = (mask == "*" || mask == "*.*");
    toks_.reserve(mask.size());
    const auto tok = [](Tok k, char c) {
        return static_cast<std::uint16_t>((static_cast<unsigned>(k) << 8) | static_cast<unsigned char>(c));
    };
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        const char next = i + 1 < mask.size() ? mask[i + 1] : '\0';
        const bool atEnd = i + 1 == mask.size();
        if (c == '?')
            toks_.push_back(tok(Tok::QM, 0));
        else if (c == '*')
            toks_.push_back(tok(next == '.' ? Tok::DStar : Tok::Star, 0));
        else if (c == '.' && (atEnd || next == '?' || next == '*'))
            toks_.push_back(tok(Tok::DDot, 0));
        else
            toks_.push_back(tok(Tok::Lit, upperAZ(c)));
    }
}

bool WinMask::hasWildcards() const {
    for (std::uint16_t t : toks_)
        if (tokKind(t) == Tok::Star || tokKind(t) == Tok::DStar || tokKind(t) == Tok::QM) return true;
    return false;
}

bool WinMask::matches(std::string_view name) const {
    if (matchAll_) return true;
    const std::size_t m = toks_.size();
    // The set of mask positions reached, on the stack for any usual mask.
    unsigned char small[2][65];
    std::vector<unsigned char> big;
    unsigned char* cur = small[0];
    unsigned char* nxt = small[1];
    if (m + 1 > sizeof small[0]) {
        big.assign(2 * (m + 1), 0);
        cur = big.data();
        nxt = big.data() + m + 1;
    }
    std::fill(cur, cur + m + 1, 0);
    cur[0] = 1;
    const std::size_t lastDot = name.rfind('.');
    for (std::size_t pos = 0;; ++pos) {
        const bool end = pos == name.size();
        const char c = end ? '\0' : name[pos];
        // Moves that take no character; states only move forward, so one
        // pass in order closes the set.
        for (std::size_t i = 0; i < m; ++i) {
            if (!cur[i]) continue;
            switch (tokKind(toks_[i])) {
            case Tok::Star:
            case Tok::DStar: cur[i + 1] = 1; break;
            case Tok::QM:
                if (end || c == '.') cur[i + 1] = 1;
                break;
            case Tok::DDot:
                if (end) cur[i + 1] = 1;
                break;
            case Tok::Lit: break;
            }
        }
        if (end) return cur[m] != 0;
        std::fill(nxt, nxt + m + 1, 0);
        bool any = false;
        const char uc = upperAZ(c);
        for (std::size_t i = 0; i < m; ++i) {
            if (!cur[i]) continue;
            switch (tokKind(toks_[i])) {
            case Tok::Lit:
                if (tokChar(toks_[i]) == uc) nxt[i + 1] = 1, any = true;
                break;
            case Tok::Star: nxt[i] = 1, any = true; break;
            case Tok::DStar:
                if (c != '.' || pos != lastDot) nxt[i] = 1, any = true;
                break;
            case Tok::QM:
                if (c != '.') nxt[i + 1] = 1, any = true;
                break;
            case Tok::DDot:
                if (c == '.') nxt[i + 1] = 1, any = true;
                break;
            }
        }
        if (!any) return false;
        std::swap(cur, nxt);
    }
}

namespace {

// statx gives the birth time in the same call; where a sandbox refuses it,
// fstatat serves and the creation time stays 0.
std::atomic<bool> g_statxMissing{false};

struct EntryStat {
    mode_t mode;
    plat::FsIdentity id;  // which mount it lies on
    std::int64_t size;
    std::int64_t mtimeSec, mtimeNsec, atimeSec, atimeNsec;
    bool hasBirth;
    std::int64_t btimeSec, btimeNsec;
};

// hostPath: the entry's, when plat::identityNeedsPath() asks for it.
int statEntry(int dirfd, const char* name, std::string_view hostPath, EntryStat& out) {
    if (!g_statxMissing) {
        struct statx sx;
        if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH),
                  STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME |
                      plat::identityStatxMask(),
                  &sx) == 0) {
            out.mode = sx.stx_mode;
            out.id = plat::identityFromStatx(sx, hostPath);
            out.size = static_cast<std::int64_t>(sx.stx_size);
            out.mtimeSec = sx.stx_mtime.tv_sec, out.mtimeNsec = sx.stx_mtime.tv_nsec;
            out.atimeSec = sx.stx_atime.tv_sec, out.atimeNsec = sx.stx_atime.tv_nsec;
            out.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
            out.btimeSec = sx.stx_btime.tv_sec, out.btimeNsec = sx.stx_btime.tv_nsec;
            return 0;
        }
        if (errno != ENOSYS && errno != EPERM) return errno;
        g_statxMissing = true;
    }
    struct stat st;
    if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH)) != 0)
        return errno;
    out.mode = st.st_mode;
    out.id = plat::FsIdentity{};
    out.id.dev = plat::deviceNumber(st.st_dev);
    out.id.ino = st.st_ino;
    out.size = static_cast<std::int64_t>(st.st_size);
    out.mtimeSec = st.st_mtim.tv_sec, out.mtimeNsec = st.st_mtim.tv_nsec;
    out.atimeSec = st.st_atim.tv_sec, out.atimeNsec = st.st_atim.tv_nsec;
    out.hasBirth = false;
    out.btimeSec = out.btimeNsec = 0;
    return 0;
}

constexpr int kSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

inline bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

}  // namespace

struct FindState {
    DIR* dir = nullptr;
    std::string hostFolder;  // with a trailing '/'
    WinMask mask;
    int exclude = 0;
    plat::FsIdentity id;  // the folder's own: a sub-folder of another mount is not listed
    bool driveRoot = false;  // a drive's root lists no "." and ".."
    std::string single;      // the one exact host name to report, when not scanning

    explicit FindState(std::string_view m) : mask(m) {}
    ~FindState() { closeDir(); }
    FindState(const FindState&) = delete;
    FindState& operator=(const FindState&) = delete;
    void closeDir() {
        if (dir) closedir(dir);
        dir = nullptr;
    }
};

namespace {

// Fills rec for one entry; false when the filter or the mount rule leaves it out.
bool takeEntry(FindState& st, int dirfd, const char* hostName, std::string&& winName, TSearchRec& rec) {
    EntryStat es;
    const std::string idPath = plat::identityNeedsPath() ? st.hostFolder + hostName : std::string();
    if (statEntry(dirfd, hostName, idPath, es) != 0) return false;  // gone since it was read, or not to be seen
    const bool dots = isDotOrDotDot(hostName);
    int a = 0;
    if (S_ISDIR(es.mode)) {
        if (!dots && plat::otherFileSystem(st.id, es.id)) return false;  // another mount: never crossed
        a |= faDirectory;
    } else if (plat::mountedOver(st.id, es.id)) {
        return false;  // a file mounted over a file: no file of this drive
    } else if (S_ISREG(es.mode)) {
        a |= faArchive;
    } else {
        a |= faSysFile;
    }
    if (hostName[0] == '.' && !dots) a |= faHidden;
    if (!(es.mode & S_IWUSR)) a |= faReadOnly;
    if (a & st.exclude) return false;

    rec.Attr = a;
    rec.Size = S_ISREG(es.mode) ? es.size : 0;
    rec.Name = std::move(winName);
    rec.ExcludeAttr = st.exclude;
    rec.FindData.ftLastWriteTime = plat::unixToFileTime(es.mtimeSec, es.mtimeNsec);
    rec.FindData.ftLastAccessTime = plat::unixToFileTime(es.atimeSec, es.atimeNsec);
    rec.FindData.ftCreationTime = es.hasBirth ? plat::unixToFileTime(es.btimeSec, es.btimeNsec) : 0;
    rec.Time = plat::fileTimeToDosDateTime(rec.FindData.ftLastWriteTime);
    rec.HostPath.assign(st.hostFolder);
    rec.HostPath.append(hostName);
    return true;
}

// Cheap refusals from the name and the directory entry's type, before any stat.
bool refusedEarly(const FindState& st, const dirent* de) {
    const char* n = de->d_name;
    const bool dots = isDotOrDotDot(n);
    if (dots && st.driveRoot) return true;
    if ((st.exclude & faHidden) && n[0] == '.' && !dots) return true;
    switch (de->d_type) {
    case DT_DIR: return (st.exclude & faDirectory) != 0;
    case DT_REG:
    case DT_UNKNOWN: return false;
    default: return (st.exclude & faSysFile) != 0;
    }
}

int scanNext(FindState& st, TSearchRec& rec) {
    if (!st.dir) return ENOENT;
    const int fd = dirfd(st.dir);
    for (;;) {
        errno = 0;
        const dirent* de = readdir(st.dir);
        if (!de) {
            const int err = errno;
            st.closeDir();  // a deep walk keeps no descriptor it no longer needs
            return err ? err : ENOENT;
        }
        if (refusedEarly(st, de)) continue;
        std::string winName = plat::hostNameToWin(de->d_name);
        if (!st.mask.matches(winName)) continue;
        if (takeEntry(st, fd, de->d_name, std::move(winName), rec)) return 0;
    }
}

bool isDriveRootFolder(const std::string& host) {
    for (const plat::DriveEntry& d : plat::drives())
        if (d.hostRoot == host) return true;
    return false;
}

}  // namespace

int FindFirst(const std::string& winPathMask, int attr, TSearchRec& rec) {
    FindClose(rec);
    const std::size_t cut = winPathMask.find_last_of("\\/:");
    const std::string_view maskPart =
        cut == std::string::npos ? std::string_view(winPathMask) : std::string_view(winPathMask).substr(cut + 1);
    if (maskPart.empty()) return ENOENT;

    std::string host;
    if (cut == std::string::npos) {
        char buf[PATH_MAX];
        if (!getcwd(buf, sizeof buf)) return errno;
        host = buf;
    } else {
        auto h = plat::toHost(std::string_view(winPathMask).substr(0, cut + 1), plat::Lookup::CaseFallback);
        if (!h) return ENOENT;
        host = std::move(*h);
    }
    if (plat::enterRefused(host)) return EACCES;

    auto st = std::make_shared<FindState>(maskPart);
    st->exclude = ~attr & kSpecial;
    st->driveRoot = isDriveRootFolder(host);
    st->hostFolder = host;
    if (st->hostFolder.empty() || st->hostFolder.back() != '/') st->hostFolder += '/';

    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    {
        EntryStat self;
        if (const int err = statEntry(fd, "", plat::identityNeedsPath() ? host : std::string(), self)) {
            close(fd);
            return err;
        }
        st->id = self.id;
    }

    // A name without wildcards is looked up as it stands first: no scan of a
    // large folder to find one file. When it is not there, the scan below finds
    // it ignoring case.
    if (!st->mask.hasWildcards()) {
        const std::string hostName = plat::winNameToHost(maskPart);
        const bool dots = isDotOrDotDot(hostName.c_str());
        if (hostName.find('/') == std::string::npos && !(dots && st->driveRoot)) {
            EntryStat es;
            if (statEntry(fd, hostName.c_str(), {}, es) == 0) {
                const int rc = takeEntry(*st, fd, hostName.c_str(), plat::hostNameToWin(hostName), rec) ? 0 : ENOENT;
                close(fd);
                if (rc == 0) rec.state = std::move(st);
                return rc;
            }
        }
    }

    st->dir = fdopendir(fd);
    if (!st->dir) {
        const int err = errno;
        close(fd);
        return err;
    }
    const int rc = scanNext(*st, rec);
    if (rc == 0) rec.state = std::move(st);
    return rc;
}

int FindNext(TSearchRec& rec) {
    if (!rec.state) return EBADF;
    return scanNext(*rec.state, rec);
}

void FindClose(TSearchRec& rec) { rec.state.reset(); }

bool MatchesMask(std::string_view name, std::string_view mask) { return WinMask(mask).matches(name); }

namespace plat {

namespace {
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kEpochDiffSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01
}  // namespace

std::int64_t unixToFileTime(std::int64_t sec, std::int64_t nsec) {
    return (sec + kEpochDiffSeconds) * kTicksPerSecond + nsec / 100;
}

std::int32_t fileTimeToDosDateTime(std::int64_t fileTime) {
    if (fileTime == 0) return 0;
    std::int64_t ticks = fileTime;
    std::int64_t sec = ticks / kTicksPerSecond;
    if (ticks % kTicksPerSecond < 0) --sec;  // floor
    const time_t t = static_cast<time_t>(sec - kEpochDiffSeconds);
    struct tm lt;
    if (!localtime_r(&t, &lt)) return 0;
    const int year = lt.tm_year + 1900;
    if (year < 1980 || year > 2107) return 0;
    const std::uint32_t v = (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(lt.tm_mon + 1) << 21) |
                            (static_cast<std::uint32_t>(lt.tm_mday) << 16) | (static_cast<std::uint32_t>(lt.tm_hour) << 11) |
                            (static_cast<std::uint32_t>(lt.tm_min) << 5) | static_cast<std::uint32_t>(lt.tm_sec / 2);
    return static_cast<std::int32_t>(v);
}

}  // namespace plat
