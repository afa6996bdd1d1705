#pragma once
// Directory search by Windows mask with the run-time library's attribute filter.
// readdir + lstat underneath: "." and ".." come back as on Windows; Directory
// is a real folder (never a link), Hidden a name starting with ".", ReadOnly the
// owner's write bit off, SysFile anything neither a regular file nor a folder,
// Archive a regular file. A folder of another mount (a bind mount too; the
// rule of platform/mounts.h) is not listed: a walk never crosses into it. Nor
// is a file that is a mount point (a file mounted over a file, as containers
// do for /etc/hosts): it is no file of the drive, as the walk has it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// FILETIME units: 100-ns intervals since 1601-01-01 UTC; 0 = not recorded.
struct TWin32FindData {
    std::int64_t ftCreationTime = 0;    // statx birth time
    std::int64_t ftLastAccessTime = 0;  // atime
    std::int64_t ftLastWriteTime = 0;   // mtime
};

struct FindState;

struct TSearchRec {
    std::int32_t Time = 0;  // last write as a packed DOS date-time (local), 0 if none
    std::int64_t Size = 0;  // bytes, 64-bit (0 for folders)
    int Attr = 0;
    std::string Name;       // Windows view of the name (see plat::hostNameToWin)
    int ExcludeAttr = 0;
    TWin32FindData FindData;
    std::string HostPath;   // exact host path of the entry (layer use, tests)
    std::shared_ptr<FindState> state;
};

// 0 on success, else a system error number (ENOENT when nothing matched).
// An entry is returned when it has none of Hidden, SysFile and Directory, or
// when each of those it has was asked for in Attr.
int FindFirst(const std::string& winPathMask, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// Windows mask rules: "*" and "?", a-z compared ignoring case, "*.*" matches
// every name (one without a dot too), "*." a name without a dot.
bool MatchesMask(std::string_view name, std::string_view mask);

// The same mask compiled once, for many names; matches() may be called from
// several threads at once.
class WinMask {
public:
    explicit WinMask(std::string_view mask);
    bool matches(std::string_view name) const;
    bool matchesAll() const { return matchAll_; }
    bool hasWildcards() const;

private:
    std::vector<std::uint16_t> toks_;
    bool matchAll_ = false;
};

namespace plat {
// FILETIME (UTC) -> packed DOS date-time of the local time; 0 for 0 or out of
// the years 1980..2107.
std::int32_t fileTimeToDosDateTime(std::int64_t fileTime);
std::int64_t unixToFileTime(std::int64_t sec, std::int64_t nsec);
}  // namespace plat
