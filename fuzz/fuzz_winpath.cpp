// Windows paths and host paths. Input: lines, each taken as a Windows path, as
// a name and as a host path below drive C:'s folder. Drives: C: and D: side by
// side, E: mounted on a folder of C:; the current folder is C:\work.
// What must hold: a normalized path is absolute with no ".", ".." or empty
// names; no Windows path reaches outside its drive's folder on the host (as
// the system sees the host path, which ends at its first NUL byte); a path
// mapped to the host and back is the same path, each name taken as the host
// name it stands for shows it (or, below E:'s folder, the same host path); a
// host path below a drive maps to Windows and back to itself, and one below
// no drive maps to nothing; every name maps to a Windows name without
// forbidden characters and back exactly, a Windows name made so maps to a host
// name and back to itself, and a name holding no forbidden character and no
// stand-in character maps to itself both ways.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz.h"
#include "platform/winpath.h"

namespace {

struct Folders {
    std::string c, d, e;
};

const Folders& folders() {
    static const Folders f = [] {
        namespace fs = std::filesystem;
        const std::string root = fuzz::scratchFolder();
        Folders r{root + "/c", root + "/d", root + "/c/mnt"};
        for (const char* dir : {"/c/Docs", "/c/sub/Deep", "/c/mnt/Inner", "/c/work", "/d/Data"})
            fs::create_directories(root + dir);
        std::ofstream(root + "/c/Docs/Report.TXT") << "x";
        std::ofstream(root + "/d/Data/a.b") << "x";
        plat::setDrives({{'C', r.c}, {'D', r.d}, {'E', r.e}});
        // The drive table holds canonical folders.
        r = {*plat::driveRoot('C'), *plat::driveRoot('D'), *plat::driveRoot('E')};
        if (chdir((r.c + "/work").c_str()) != 0) std::abort();
        return r;
    }();
    return f;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t j = s.find(sep, i);
        out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
        if (j == std::string_view::npos) return out;
        i = j + 1;
    }
}

bool below(std::string_view path, std::string_view root) {
    return path == root || (path.size() > root.size() && path.substr(0, root.size()) == root && path[root.size()] == '/');
}

// The bytes a Windows name cannot hold.
bool hasForbidden(std::string_view s) { return s.find_first_of("\\:*?\"<>|") != std::string_view::npos; }

// The private-use characters standing for those bytes, and U+F000, in UTF-8.
bool hasStandIn(std::string_view s) {
    static const char* const standIns[] = {"\xEF\x80\x80", "\xEF\x81\x9C", "\xEF\x80\xBA", "\xEF\x80\xAA",
                                           "\xEF\x80\xBF", "\xEF\x80\xA2", "\xEF\x80\xBC", "\xEF\x80\xBE",
                                           "\xEF\x81\xBC"};
    for (const char* c : standIns)
        if (s.find(c) != std::string_view::npos) return true;
    return false;
}

// A normalized Windows path with each name as the host name it stands for shows it.
std::string shownAgain(const std::string& n) {
    std::string out = n.substr(0, 3);
    if (n.size() > 3) {
        bool first = true;
        for (auto c : split(std::string_view(n).substr(3), '\\')) {
            if (!first) out += '\\';
            out += plat::hostNameToWin(plat::winNameToHost(c));
            first = false;
        }
    }
    return out;
}

// "//", "/./" and "/../" taken out of an absolute host path, as a string.
std::string cleanHost(std::string_view p) {
    std::vector<std::string_view> keep;
    for (auto c : split(p, '/')) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!keep.empty()) keep.pop_back();
        } else {
            keep.push_back(c);
        }
    }
    std::string out;
    for (auto c : keep) {
        out += '/';
        out.append(c);
    }
    return out.empty() ? "/" : out;
}

void checkNormalized(std::string_view w, const std::string& n) {
    const std::string detail = fuzz::shown(w) + " -> " + fuzz::shown(n);
    FUZZ_CHECK_MSG(n.size() >= 3 && n[0] >= 'A' && n[0] <= 'Z' && n[1] == ':' && n[2] == '\\', detail);
    FUZZ_CHECK_MSG(n.find('/') == std::string::npos, detail);
    if (n.size() > 3)
        for (auto c : split(std::string_view(n).substr(3), '\\'))
            FUZZ_CHECK_MSG(!c.empty() && c != "." && c != "..", detail);
    FUZZ_CHECK_MSG(plat::normalizeWinPath(n) == n, detail);
}

// The host path as the system takes it stays in the drive's folder and names
// no "." or ".." below it.
void checkInsideDrive(std::string_view w, const std::string& host, const std::string& root) {
    const std::string seen(host.c_str());
    const std::string detail = fuzz::shown(w) + " -> " + fuzz::shown(host) + " root " + root;
    FUZZ_CHECK_MSG(below(seen, root), detail);
    if (seen.size() > root.size())
        for (auto c : split(std::string_view(seen).substr(root.size() + 1), '/'))
            FUZZ_CHECK_MSG(c != "." && c != "..", detail);
}

void checkWindowsPath(std::string_view w) {
    const Folders& f = folders();
    const std::string n = plat::normalizeWinPath(w);
    if (!n.empty()) checkNormalized(w, n);
    const std::optional<std::string> root = n.empty() ? std::nullopt : plat::driveRoot(n[0]);
    for (const auto mode : {plat::Lookup::Exact, plat::Lookup::CaseFallback}) {
        const auto host = plat::toHost(w, mode);
        if (!host) continue;
        FUZZ_CHECK_MSG(root.has_value(), fuzz::shown(w));
        checkInsideDrive(w, *host, *root);
    }
    const auto host = plat::toHost(w, plat::Lookup::Exact);
    if (!host || hasForbidden(std::string_view(n).substr(3))) return;
    // Back again: the same path, or the same host path through the drive mounted inside C:.
    const auto back = plat::toWindows(*host);
    const std::string detail = fuzz::shown(w) + " -> " + fuzz::shown(*host);
    FUZZ_CHECK_MSG(back.has_value(), detail);
    if (below(*host, f.e) && n[0] != 'E') {
        FUZZ_CHECK_MSG((*back)[0] == 'E', detail + " -> " + fuzz::shown(*back));
        FUZZ_CHECK_MSG(plat::toHost(*back, plat::Lookup::Exact) == host, detail + " -> " + fuzz::shown(*back));
    } else {
        FUZZ_CHECK_MSG(*back == shownAgain(n), detail + " -> " + fuzz::shown(*back));
    }
}

void checkName(std::string_view s) {
    const std::string win = plat::hostNameToWin(s);
    const std::string detail = fuzz::shown(s) + " -> " + fuzz::shown(win);
    FUZZ_CHECK_MSG(!hasForbidden(win), detail);
    FUZZ_CHECK_MSG(plat::winNameToHost(win) == s, detail);
    FUZZ_CHECK_MSG(plat::hostNameToWin(plat::winNameToHost(win)) == win, detail);
    if (!hasForbidden(s) && !hasStandIn(s)) {
        FUZZ_CHECK_MSG(win == s, detail);
        FUZZ_CHECK_MSG(plat::winNameToHost(s) == s, fuzz::shown(s));
    }
}

void checkHostPath(std::string_view line) {
    const Folders& f = folders();
    const std::string hostPath = f.c + "/" + std::string(line);
    const std::string clean = cleanHost(hostPath);
    const auto win = plat::toWindows(hostPath);
    const std::string detail = fuzz::shown(hostPath) + " clean " + fuzz::shown(clean);
    const bool onDrive = below(clean, f.c) || below(clean, f.d);
    FUZZ_CHECK_MSG(win.has_value() == onDrive, detail);
    // No host name holds a NUL byte.
    if (!win || line.find('\0') != std::string_view::npos) return;
    FUZZ_CHECK_MSG(plat::toHost(*win, plat::Lookup::Exact) == clean, detail + " -> " + fuzz::shown(*win));
}

void checkParts(std::string_view w) {
    const std::string s(w);
    const std::string path = ExtractFilePath(s), name = ExtractFileName(s), ext = ExtractFileExt(s);
    FUZZ_CHECK_MSG(path + name == s, fuzz::shown(w));
    FUZZ_CHECK_MSG(ext.empty() || (ext[0] == '.' && name.size() >= ext.size() &&
                                   name.compare(name.size() - ext.size(), ext.size(), ext) == 0),
                   fuzz::shown(w));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    folders();
    const auto ls = fuzz::lines(fuzz::asText(data, size));
    for (std::size_t i = 0; i < ls.size() && i < 64; ++i) {
        checkWindowsPath(ls[i]);
        checkName(ls[i]);
        checkHostPath(ls[i]);
        checkParts(ls[i]);
    }
    return 0;
}
