/*
 * Translates between Windows paths and host paths by way of a table of drive letters and host
 * folders. A Windows path is first made absolute and free of "." and "..", then its letter picks
 * the drive's folder and its components are converted and looked up below that folder. In the
 * other direction, a host path is cleaned, matched against the drive folders and rebuilt below the
 * deepest match. The table is built on first use and stays until it is replaced or reloaded.
 * Relative Windows paths depend on the process's own current folder, which is read afresh from the
 * system each time.
 */
#include "platform/winpath.h"

#include "platform/mounts.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace plat {
namespace {

// Shared state behind drives(). The flag is separate from the vector because a table can be loaded
// and still be empty, for example when no entry of DOS_DRIVES is usable.
std::vector<DriveEntry> g_drives;
bool g_drivesLoaded = false;
std::function<bool(std::string_view)> g_enterHook;

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 sequence pass through
// untouched.
char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Resolves symbolic links, so that a drive's folder compares equal to what getcwd reports inside
// it. When realpath fails, for instance on a folder that does not exist, the path stays as given
// except for trailing slashes; "/" itself is kept.
std::string canonicalFolder(const std::string& p) {
    char buf[PATH_MAX];
    std::string s = realpath(p.c_str(), buf) ? std::string(buf) : p;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Decides by the exact type string. A type not listed, such as "nfs" or "fuse.sshfs", counts as
// real and can get a letter. A folder on a listed type gets no letter of its own but can still be
// reached through the drive above it.
bool isPseudoFileSystem(const std::string& type, const std::string& source) {
    static const std::set<std::string> pseudo = {
        "proc", "sysfs", "devtmpfs", "tmpfs", "devpts", "cgroup", "cgroup2", "squashfs", "mqueue",
        "hugetlbfs", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl",
        "binfmt_misc", "autofs", "rpc_pipefs", "nsfs", "efivarfs", "ramfs", "selinuxfs", "overlay",
        "iso9660", "udf", "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse", "nfsd", "devfs", "none"};
    (void)source;
    return pseudo.count(type) > 0 || type == "fuse.lxcfs";
}

// A non-empty DOS_DRIVES replaces the mount scan altogether, even if all its entries turn out to
// be malformed.
std::vector<DriveEntry> drivesFromEnvironment() {
    std::vector<DriveEntry> out;
    if (const char* spec = std::getenv("DOS_DRIVES"); spec && *spec) {
        std::stringstream ss(spec);
        std::string item;
        while (std::getline(ss, item, ';')) {
            // Just the first character before "=" counts as the letter, so "D:=/tmp/x" and
            // "D=/tmp/x" mean the same. An entry without "=", or starting with it, is skipped.
            auto eq = item.find('=');
            if (eq == std::string::npos || eq < 1) continue;
            char letter = upperAZ(item[0]);
            if (letter < 'A' || letter > 'Z') continue;
            std::string folder = item.substr(eq + 1);
            if (folder.empty() || folder[0] != '/') continue;
            // A later entry for the same letter wins: "C:=/a;C:=/b" leaves C: on /b.
            out.erase(std::remove_if(out.begin(), out.end(), [&](const DriveEntry& d) { return d.letter == letter; }), out.end());
            out.push_back({letter, canonicalFolder(folder)});
        }
    } else {
        // "/" is C:, then every further mount point of a real file system, bind
        // mounts included, in the order of its mount point. A file mounted
        // over a file is no drive.
        out.push_back({'C', "/"});
        // The set sorts the mount points and drops repeats, since several file systems can be
        // mounted on one point. With /data and /mnt/usb mounted, D: is /data and E: is /mnt/usb.
        std::set<std::string> points;
        for (const MountEntry& m : readMountInfo()) {
            // "/" already has its letter, whatever its file system type, so a root on an overlay
            // still becomes C:.
            if (m.mountPoint == "/" || m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
            if (isPseudoFileSystem(m.fsType, m.source)) continue;
            struct stat st {};
            if (stat(m.mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            points.insert(m.mountPoint);
        }
        char next = 'D';
        for (const std::string& point : points) {
            // D to Z gives room for 23 mount points; those sorted after them get no letter and are
            // reached through a drive above.
            if (next > 'Z') break;
            out.push_back({next++, point});
        }
    }
    // Entries from DOS_DRIVES arrive in the order they were written, while the table is promised
    // sorted by letter.
    std::sort(out.begin(), out.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    return out;
}

// Empty pieces are dropped, so leading, trailing and doubled backslashes vanish: "\A\\B\" gives
// "A" and "B".
std::vector<std::string> splitComponents(std::string_view s) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('\\', i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) parts.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

// "/" is not listed because a host name cannot contain it.
bool forbiddenInWindowsName(unsigned char c) {
    return c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
}

// U+F000 + c for a forbidden byte c shows c in a Windows name; U+F000 itself
// (the stand-in for byte 0, which no name holds) escapes a host name's own
// stand-in characters.
constexpr unsigned char kEscape = 0;

// Writes the three UTF-8 bytes of U+F000 + c. For ":" (0x3A) that is U+F03A, or EF 80 BA; for "|"
// (0x7C) the sixth bit moves into the middle byte and gives EF 81 BC.
void appendStandIn(std::string& out, unsigned char c) {
    const unsigned cp = 0xF000u + c;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The code c when `s` holds the stand-in U+F000 + c at byte i (EF 80 80 ..
// EF 81 BF in UTF-8) and c is the escape or a forbidden byte.
std::optional<unsigned char> standInAt(std::string_view s, size_t i) {
    if (i + 2 >= s.size()) return std::nullopt;
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // The mask 0xFE lets the middle byte be 80 or 81; its lowest bit is bit 6 of the code. EF 81
    // BC thus gives 0x40 | 0x3C = 0x7C, the "|" again.
    if (b(i) != 0xEF || (b(i + 1) & 0xFE) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return std::nullopt;
    const auto c = static_cast<unsigned char>(((b(i + 1) & 0x01u) << 6) | (b(i + 2) & 0x3Fu));
    if (c != kEscape && !forbiddenInWindowsName(c)) return std::nullopt;
    return c;
}

// The exact host name in folder `dir` for Windows name `winName` ignoring a-z case.
std::optional<std::string> findIgnoringCase(const std::string& dir, const std::string& winName) {
    DIR* d = opendir(dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (equalIgnoringAZ(hostNameToWin(n), winName)) {
            found = std::string(n);
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

bool equalIgnoringAZ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upperAZ(a[i]) != upperAZ(b[i])) return false;
    return true;
}

// The reference is to the shared table itself, so setDrives and reloadDrives change what a caller
// sees through it and invalidate pointers to its entries.
const std::vector<DriveEntry>& drives() {
    if (!g_drivesLoaded) {
        g_drives = drivesFromEnvironment();
        g_drivesLoaded = true;
    }
    return g_drives;
}

void setDrives(std::vector<DriveEntry> table) {
    if (table.empty()) {
        reloadDrives();
        return;
    }
    // Brings the entries into the form the lookups rely on: driveRoot compares upper-case letters,
    // and toWindows compares folders component by component.
    for (auto& d : table) {
        d.letter = upperAZ(d.letter);
        d.hostRoot = canonicalFolder(d.hostRoot);
    }
    std::sort(table.begin(), table.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
    g_drives = std::move(table);
    g_drivesLoaded = true;
}

void reloadDrives() {
    g_drives = drivesFromEnvironment();
    g_drivesLoaded = true;
}

std::optional<std::string> driveRoot(char letter) {
    letter = upperAZ(letter);
    for (const auto& d : drives())
        if (d.letter == letter) return d.hostRoot;
    return std::nullopt;
}

std::string hostNameToWin(std::string_view hostName) {
    std::string out;
    out.reserve(hostName.size());
    for (size_t i = 0; i < hostName.size(); ++i) {
        const auto c = static_cast<unsigned char>(hostName[i]);
        if (forbiddenInWindowsName(c)) {
            appendStandIn(out, c);
        } else if (standInAt(hostName, i)) {
            // The host name holds a character the scheme itself produces:
            // escaped, or it would share its Windows name with another name.
            appendStandIn(out, kEscape);
            // Copies the three-byte character unchanged after the escape; the loop's own ++i adds
            // the third step to i += 2.
            out.append(hostName.substr(i, 3));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string winNameToHost(std::string_view winName) {
    std::string out;
    out.reserve(winName.size());
    for (size_t i = 0; i < winName.size(); ++i) {
        const auto code = standInAt(winName, i);
        if (code == kEscape && standInAt(winName, i + 3)) {
            out.append(winName.substr(i + 3, 3));
            i += 5;
        } else if (code && *code != kEscape) {
            out += static_cast<char>(*code);
            i += 2;
        } else {
            // A lone escape also ends up here and is copied byte by byte.
            out += winName[i];
        }
    }
    return out;
}

// Works on the text alone: nothing checks that the path or its drive exists, and ".." removes the
// previous component even if that is a symbolic link on the host.
std::string normalizeWinPath(std::string_view winPath) {
    std::string p(winPath);
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.empty()) return {};
    char letter = 0;
    std::string rest;
    std::string base;  // a normalized absolute path to start from
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        letter = upperAZ(p[0]);
        rest = p.substr(2);
        // "C:X" is relative to the current folder if that is on C:, otherwise to the root of C:.
        // With C:\WORK current, "C:X" gives C:\WORK\X, but "D:X" gives D:\X.
        if (rest.empty() || rest[0] != '\\') {
            std::string cur = GetCurrentDir();
            base = (!cur.empty() && cur[0] == letter) ? cur : std::string(1, letter) + ":\\";
        }
    } else if (p[0] == '\\') {
        if (p.size() > 1 && p[1] == '\\') return {};  // no network shares here
        std::string cur = GetCurrentDir();
        if (cur.empty()) return {};
        letter = cur[0];
        rest = p;
    } else {
        base = GetCurrentDir();
        if (base.empty()) return {};
        letter = base[0];
        rest = p;
    }
    std::vector<std::string> out;
    // Skips the letter and colon of the base; its components go in first so that ".." in the rest
    // can climb out of them.
    if (!base.empty())
        for (auto& c : splitComponents(std::string_view(base).substr(2))) out.push_back(c);
    for (auto& c : splitComponents(rest)) {
        if (c == ".") continue;
        if (c == "..") {
            // At the root there is nothing to remove, so "C:\..\A" stays on the drive as C:\A.
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    // The result has at least the three characters "C:\", which toHost relies on when it cuts them
    // off.
    std::string result(1, letter);
    result += ":\\";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) result += '\\';
        result += out[i];
    }
    return result;
}

std::optional<std::string> toHost(std::string_view winPath, Lookup mode) {
    // No Windows name holds a NUL byte, and the system would end the host path
    // there: "C:\..\0" would name the folder above the drive's.
    if (winPath.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string norm = normalizeWinPath(winPath);
    if (norm.empty()) return std::nullopt;
    auto root = driveRoot(norm[0]);
    if (!root) return std::nullopt;
    const auto comps = splitComponents(std::string_view(norm).substr(3));
    std::string host = *root;
    if (mode == Lookup::CaseFallback) {
        // Most paths exist as spelled: one lstat instead of one per level.
        std::string exact = host;
        // Each component is decoded here, after splitting, so a backslash held in a host name
        // cannot be taken for a separator.
        for (const auto& comp : comps) exact += (exact == "/" ? "" : "/") + winNameToHost(comp);
        struct stat st {};
        // This also lets the exact spelling win over entries that differ in case. lstat counts a
        // symbolic link as existing even when its target is gone.
        if (lstat(exact.c_str(), &st) == 0) return exact;
    }
    // Once a level is found neither as spelled nor by case, nothing below it can exist, so the
    // remaining names are taken as spelled without further lookups. That is how a path for a new
    // file comes out: if the drive holds Work, "C:\WORK\new.txt" becomes Work/new.txt below its
    // folder.
    bool parentExists = true;
    for (const auto& comp : comps) {
        std::string name = winNameToHost(comp);
        std::string candidate = host == "/" ? "/" + name : host + "/" + name;
        if (mode == Lookup::CaseFallback && parentExists) {
            struct stat st {};
            if (lstat(candidate.c_str(), &st) != 0) {
                if (auto found = findIgnoringCase(host, comp)) {
                    candidate = host == "/" ? "/" + *found : host + "/" + *found;
                } else {
                    parentExists = false;
                }
            }
        }
        host = std::move(candidate);
    }
    return host;
}

std::optional<std::string> toWindows(std::string_view hostPath) {
    std::string p(hostPath);
    if (p.empty()) return std::nullopt;
    if (p[0] != '/') {
        char buf[PATH_MAX];
        if (!getcwd(buf, sizeof buf)) return std::nullopt;
        // The system's current folder is used directly; GetCurrentDir would call back into this
        // function.
        p = std::string(buf) + "/" + p;
    }
    // Lexical clean-up: "//", "/./" and "/../".
    std::vector<std::string> comps;
    {
        size_t i = 0;
        while (i <= p.size()) {
            size_t j = p.find('/', i);
            if (j == std::string::npos) j = p.size();
            std::string c = p.substr(i, j - i);
            if (c == "..") {
                if (!comps.empty()) comps.pop_back();
            } else if (!c.empty() && c != ".") {
                comps.push_back(std::move(c));
            }
            i = j + 1;
        }
    }
    const DriveEntry* best = nullptr;
    size_t bestDepth = 0;
    for (const auto& d : drives()) {
        std::vector<std::string> rc;
        if (d.hostRoot != "/") {
            std::stringstream ss(d.hostRoot.substr(1));
            std::string c;
            while (std::getline(ss, c, '/')) rc.push_back(c);
        }
        // Comparing whole components keeps a drive on /data from claiming /database.
        if (rc.size() > comps.size() || !std::equal(rc.begin(), rc.end(), comps.begin())) continue;
        // The deepest folder wins, and on a tie the lower letter, which comes first. With C: on /
        // and D: on /data, /data/x/y has bestDepth 1 and becomes D:\x\y.
        if (!best || rc.size() > bestDepth) {
            best = &d;
            bestDepth = rc.size();
        }
    }
    if (!best) return std::nullopt;
    std::string out(1, best->letter);
    out += ":\\";
    for (size_t i = bestDepth; i < comps.size(); ++i) {
        if (i > bestDepth) out += '\\';
        out += hostNameToWin(comps[i]);
    }
    return out;
}

// A relative XDG_CONFIG_HOME is ignored and HOME is tried next; without either, a fixed folder is
// used, so the result is never empty.
std::string settingsFolderHost() {
    std::string host;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') host = x;
    else if (const char* h = std::getenv("HOME"); h && *h) host = std::string(h) + "/.config";
    else host = "/root/.config";
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return host;
}

std::string homeFolderHost() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // getpwuid returns storage that later calls may overwrite; the folder is copied into the
    // returned string at once.
    if (const struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string windowsFolder() {
    auto w = toWindows(settingsFolderHost());
    return w ? *w : std::string();
}

std::string pathVariableWin() {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string out;
    std::stringstream ss(path);
    std::string item;
    bool first = true;
    while (std::getline(ss, item, ':')) {
        // Empty and relative entries are skipped, since toWindows would tie them to whatever
        // folder is current now.
        if (item.empty() || item[0] != '/') continue;
        auto w = toWindows(item);
        if (!w) continue;
        if (!first) out += ';';
        out += *w;
        first = false;
    }
    return out;
}

void setEnterFailureHook(std::function<bool(std::string_view)> hook) { g_enterHook = std::move(hook); }
// Testing the hook first matters: calling an empty std::function throws. Without a hook no folder
// is refused.
bool enterRefused(std::string_view hostPath) { return g_enterHook && g_enterHook(hostPath); }
bool enterFailureHookSet() { return static_cast<bool>(g_enterHook); }

}  // namespace plat

std::string GetCurrentDir() {
    char buf[PATH_MAX];
    // getcwd can fail, for example when the current folder has been deleted; callers then get ""
    // just as for a folder outside the drives, and normalizeWinPath cannot resolve relative paths.
    if (!getcwd(buf, sizeof buf)) return {};
    auto w = plat::toWindows(buf);
    return w ? *w : std::string();
}

// Changes the folder of the whole process, and with it the meaning of later relative paths. Both
// early refusals set errno themselves and leave the folder as it was; after that chdir sets it.
bool SetCurrentDir(const std::string& winPath) {
    auto host = plat::toHost(winPath);
    if (!host) {
        errno = ENOENT;
        return false;
    }
    if (plat::enterRefused(*host)) {
        errno = EACCES;
        return false;
    }
    return chdir(host->c_str()) == 0;
}

std::string ExpandFileName(const std::string& winPath) { return plat::normalizeWinPath(winPath); }

namespace {
// "/" does not count as a delimiter here, unlike in normalizeWinPath. The colon does, so "C:X.TXT"
// splits into "C:" and "X.TXT".
size_t lastDelimiter(const std::string& s) { return s.find_last_of("\\:"); }
}  // namespace

std::string ExtractFilePath(const std::string& winPath) {
    size_t i = lastDelimiter(winPath);
    return i == std::string::npos ? std::string() : winPath.substr(0, i + 1);
}

std::string ExtractFileName(const std::string& winPath) {
    size_t i = lastDelimiter(winPath);
    return i == std::string::npos ? winPath : winPath.substr(i + 1);
}

std::string ExtractFileExt(const std::string& winPath) {
    // Searching for the delimiters too keeps a dot in a folder name from counting: in
    // "C:\A.B\FILE" the last hit is the backslash, so there is no extension. "X.TAR.GZ" gives
    // ".GZ".
    size_t i = winPath.find_last_of(".\\:");
    if (i == std::string::npos || winPath[i] != '.') return {};
    return winPath.substr(i);
}

bool FileExists(const std::string& winPath) {
    auto host = plat::toHost(winPath);
    struct stat st {};
    // The order matters: host must be known to hold a path before it is dereferenced, and st is
    // meaningful only once stat has succeeded.
    return host && stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& winPath) {
    auto host = plat::toHost(winPath);
    struct stat st {};
    return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
