#include "platform/inifile.h"

#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "platform/errors.h"
#include "platform/replacefile.h"
#include "platform/winpath.h"


namespace {

// ---- The file as lines -----------------------------------------------------

enum class Kind { Other, Section, Key };

struct Line {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n" or "" (a last line without an end)
    Kind kind = Kind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // a key's raw value, trimmed
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a'; }

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void classify(Line& line) {
    const std::string t = trim(line.text);
    line.kind = Kind::Other;
    if (t.empty() || t[0] == ';') return;
    if (t[0] == '[') {
        const std::size_t close = t.rfind(']');
        if (close != std::string::npos && close > 0) {
            line.kind = Kind::Section;
            line.name = trim(std::string_view(t).substr(1, close - 1));
        }
        return;
    }
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return;
    std::string name = trim(std::string_view(t).substr(0, eq));
    if (name.empty()) return;
    line.kind = Kind::Key;
    line.name = std::move(name);
    line.value = trim(std::string_view(t).substr(eq + 1));
}

std::vector<Line> parse(const std::string& content) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const std::size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            std::size_t end = nl;
            if (end > pos && content[end - 1] == '\r') --end;
            line.text = content.substr(pos, end - pos);
            line.eol = content.substr(end, nl + 1 - end);
            pos = nl + 1;
        }
        classify(line);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string join(const std::vector<Line>& lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

// New lines take the file's own line end (the first one it has).
std::string lineEnd(const std::vector<Line>& lines) {
    for (const auto& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\n";
}

// Which lines lie in the section: a section named twice is one section, its
// parts taken in file order.
std::vector<bool> sectionMembers(const std::vector<Line>& lines, std::string_view section) {
    std::vector<bool> in(lines.size(), false);
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Kind::Section) {
            inside = equalsNoCase(lines[i].name, section);
            continue;
        }
        in[i] = inside;
    }
    return in;
}

std::optional<std::size_t> findKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    const auto in = sectionMembers(lines, section);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (in[i] && lines[i].kind == Kind::Key && equalsNoCase(lines[i].name, key)) return i;
    return std::nullopt;
}

// A value as the profile functions hand it out: trimmed, and one pair of
// matching quotes around it taken off.
std::string unquote(const std::string& v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// A whole number as the run-time library reads one: optional sign, then
// decimal digits or "$"/"0x" and hex digits (hex taken as the bit pattern of
// the type, so $FFFFFFFF is -1 for 32 bits). nullopt for anything else or out
// of range.
std::optional<std::int64_t> parseWhole(std::string_view s, int bits) {
    bool neg = false;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= s.size()) return std::nullopt;
    const std::uint64_t limit = base == 16 ? (bits == 64 ? UINT64_MAX : 0xFFFFFFFFull)
                                           : (bits == 64 ? std::uint64_t(INT64_MAX) + (neg ? 1 : 0)
                                                         : std::uint64_t(INT32_MAX) + (neg ? 1 : 0));
    std::uint64_t mag = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        if (mag > (limit - d) / base) return std::nullopt;
        mag = mag * base + d;
    }
    if (base == 16) {
        // The bit pattern of the type, its sign then applied as the type wraps.
        if (bits == 32) {
            const std::uint32_t u = static_cast<std::uint32_t>(mag);
            return static_cast<std::int32_t>(neg ? 0u - u : u);
        }
        return static_cast<std::int64_t>(neg ? 0 - mag : mag);
    }
    const std::int64_t v = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return v;
}

// A line break in a name or value would end the line and start another key
// or section: it is written as a blank.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

// ---- Reading and writing the file on disk ---------------------------------

enum class ReadResult { Ok, Missing, Failed };

// read, when given, gets the device and inode of the file read.
ReadResult readWhole(const std::string& host, std::string& out, struct stat* read = nullptr) {
    out.clear();
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    // Only a regular file is read: a FIFO would block, a device never ends.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (read) *read = st;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

bool isBareName(const std::string& name) { return name.find_first_of("\\/:") == std::string::npos; }

std::string winFullPath(const std::string& fileName) {
    if (isBareName(fileName)) {
        const std::string folder = plat::windowsFolder();
        if (folder.empty()) return {};
        return folder.back() == '\\' ? folder + fileName : folder + "\\" + fileName;
    }
    const std::string norm = plat::normalizeWinPath(fileName);
    return norm.empty() ? fileName : norm;
}

// Where the file lies. A bare name lies in the settings folder, found by its
// host path: the settings stay reachable when no drive holds that folder.
std::optional<std::string> hostOf(const std::string& fileName, plat::Lookup mode) {
    if (isBareName(fileName)) {
        const std::string folder = plat::settingsFolderHost();
        std::string exact = folder + "/" + plat::winNameToHost(fileName);
        struct stat st {};
        if (mode == plat::Lookup::Exact || ::lstat(exact.c_str(), &st) == 0) return exact;
        // Read by the name in another case, as every Windows path is.
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                if (plat::equalIgnoringAZ(plat::hostNameToWin(e->d_name), fileName)) {
                    exact = folder + "/" + e->d_name;
                    break;
                }
            }
            ::closedir(d);
        }
        return exact;
    }
    const std::string win = winFullPath(fileName);
    if (win.empty()) return std::nullopt;
    return plat::toHost(win, mode);
}

// The file's name in messages: its Windows path, else its host path.
std::string shownName(const std::string& fileName) {
    const std::string win = winFullPath(fileName);
    if (!win.empty()) return win;
    const auto host = hostOf(fileName, plat::Lookup::Exact);
    return host ? *host : fileName;
}

std::vector<Line> readLines(const std::string& fileName) {
    const auto host = hostOf(fileName, plat::Lookup::CaseFallback);
    if (!host) return {};
    std::string content;
    if (readWhole(*host, content) != ReadResult::Ok) return {};
    return parse(content);
}

[[noreturn]] void writeFailed(const std::string& win) { throw EIniFileException("Unable to write to " + win); }

// The path the new file replaces: a symbolic link is followed, so the link
// stays and its target gets the new text.
std::string replaceTarget(const std::string& host) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(host.c_str(), nullptr)) {
            std::string r = real;
            std::free(real);
            return r;
        }
    }
    return host;
}

// Sets a key of a section in the file's lines: in place when the key is
// there, else after the section's last key, else in a new section at the end.
void setValue(std::vector<Line>& lines, const std::string& sec, const std::string& name, const std::string& val) {
    const std::string eol = lineEnd(lines);
    if (const auto i = findKey(lines, sec, name)) {
        Line& l = lines[*i];
        l.text = l.name + "=" + val;  // keeps the key's spelling in the file
        l.value = trim(val);
        return;
    }
    const auto in = sectionMembers(lines, sec);
    Line added;
    added.text = name + "=" + val;
    added.kind = Kind::Key;
    added.name = name;
    added.eol = eol;
    // After the section's last key, else after its header.
    std::optional<std::size_t> after;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (in[i] && lines[i].kind == Kind::Key) after = i;
        if (!after && lines[i].kind == Kind::Section && equalsNoCase(lines[i].name, sec)) after = i;
    }
    if (after) {
        if (lines[*after].eol.empty()) lines[*after].eol = eol;
        const bool last = *after + 1 == lines.size();
        if (last) added.eol = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*after + 1), std::move(added));
        return;
    }
    // A new section at the end, a blank line from what stands before it.
    if (!lines.empty()) {
        if (lines.back().eol.empty()) lines.back().eol = eol;
        if (!trim(lines.back().text).empty()) {
            Line blank;
            blank.eol = eol;
            lines.push_back(std::move(blank));
        }
    }
    Line header;
    header.text = "[" + sec + "]";
    header.kind = Kind::Section;
    header.name = sec;
    header.eol = eol;
    lines.push_back(std::move(header));
    lines.push_back(std::move(added));
}

// The lock every write of a settings file holds from its read to its rename.
// Threads of this process take turns on a mutex, and the process holds the
// flock through one descriptor at a time: an flock belongs to its open file
// description, so a second descriptor of this process would wait for the
// first.
std::mutex g_writeMutex;
thread_local bool t_writing = false;

class WriteLock {
public:
    WriteLock(const std::string& host, const std::string& shown) {
        // A write inside a write would wait for itself, or lose the outer one's reading.
        if (t_writing) throw std::logic_error("a settings file written inside its own update");
        guard_ = std::unique_lock<std::mutex>(g_writeMutex);
        const std::string lockPath = host + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) writeFailed(shown);
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            writeFailed(shown);
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            writeFailed(shown);
        }
        t_writing = true;
    }
    ~WriteLock() {
        t_writing = false;
        ::close(fd_);  // closing lets the flock go
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    std::unique_lock<std::mutex> guard_;
    int fd_ = -1;
};

// Whether the file at path is still the one read (or still missing).
bool stillAsRead(const std::string& path, ReadResult r, const struct stat& read) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0) return r == ReadResult::Missing && errno == ENOENT;
    return r == ReadResult::Ok && now.st_dev == read.st_dev && now.st_ino == read.st_ino;
}

// Reads the file fresh under the write lock, lets edit change its lines and
// writes it back when anything changed. When a writer outside the lock
// replaced the file between the read and the rename, the file is read and
// edited again, once.
template <class Edit>
void update(const std::string& fileName, Edit edit) {
    const std::string shown = shownName(fileName);
    if (isBareName(fileName)) {
        // The Windows folder is made when it is missing.
        std::error_code ec;
        std::filesystem::create_directories(plat::settingsFolderHost(), ec);
        if (ec) writeFailed(shown);
    }
    const auto host = hostOf(fileName, plat::Lookup::Exact);
    if (!host) writeFailed(shown);
    const WriteLock lock(*host, shown);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string target = replaceTarget(*host);
        std::string content;
        struct stat read {};
        const ReadResult r = readWhole(target, content, &read);
        // A file that exists but cannot be read is never replaced: its keys would be lost.
        if (r == ReadResult::Failed) writeFailed(shown);
        std::vector<Line> lines = parse(content);
        edit(lines);
        const std::string result = join(lines);
        if (result == content && (r == ReadResult::Ok || result.empty())) return;
        plat::ReplacingFile out;
        int err = out.openHost(*host);
        // The writer replaces the file it opened: that must be the file read.
        if (!err && !stillAsRead(target, r, read)) err = plat::kErrChangedDuringRun;
        if (!err) err = out.write(result);
        if (!err) err = out.commit(true);
        if (!err) return;
        if (err != plat::kErrChangedDuringRun) break;
    }
    writeFailed(shown);
}

std::string folded(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The section's keys, each once in its first spelling, with its first value.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::vector<Line>& lines, std::string_view section) {
    const auto in = sectionMembers(lines, section);
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (in[i] && lines[i].kind == Kind::Key && seen.insert(folded(lines[i].name)).second)
            entries.emplace_back(lines[i].name, unquote(lines[i].value));
    return entries;
}

}  // namespace

TIniFile::TIniFile(const std::string& fileName) : fileName_(fileName) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const auto lines = readLines(fileName_);
    const auto i = findKey(lines, section, key);
    return i ? unquote(lines[*i].value) : def;
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const {
    const auto lines = readLines(fileName_);
    const auto i = findKey(lines, section, key);
    if (!i) return def;
    const auto v = parseWhole(unquote(lines[*i].value), 32);
    return v ? static_cast<std::int32_t>(*v) : def;
}

std::int64_t TIniFile::ReadInt64(const std::string& section, const std::string& key, std::int64_t def) const {
    const auto lines = readLines(fileName_);
    const auto i = findKey(lines, section, key);
    if (!i) return def;
    const auto v = parseWhole(unquote(lines[*i].value), 64);
    return v ? *v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string sec = oneLine(section), name = oneLine(key), val = oneLine(value);
    update(fileName_, [&](std::vector<Line>& lines) { setValue(lines, sec, name, val); });
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(const std::string& section) {
    update(fileName_, [&](std::vector<Line>& lines) {
        std::vector<Line> kept;
        bool inside = false;
        for (auto& l : lines) {
            if (l.kind == Kind::Section) inside = equalsNoCase(l.name, section);
            if (!inside) kept.push_back(std::move(l));
        }
        lines = std::move(kept);
    });
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    update(fileName_, [&](std::vector<Line>& lines) {
        const auto in = sectionMembers(lines, section);
        std::vector<Line> kept;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (!(in[i] && lines[i].kind == Kind::Key && equalsNoCase(lines[i].name, key)))
                kept.push_back(std::move(lines[i]));
        lines = std::move(kept);
    });
}

// A section exists when it holds a key: a header with no key under it is none.
bool TIniFile::SectionExists(const std::string& section) const {
    return !entriesOf(readLines(fileName_), section).empty();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return findKey(readLines(fileName_), section, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> out;
    for (auto& [key, value] : entriesOf(readLines(fileName_), section)) out.push_back(key);
    return out;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> out;
    for (auto& [key, value] : entriesOf(readLines(fileName_), section)) out.push_back(key + "=" + value);
    return out;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& l : readLines(fileName_))
        if (l.kind == Kind::Section && seen.insert(folded(l.name)).second) out.push_back(l.name);
    return out;
}

std::string TIniFile::hostPath() const {
    const auto host = hostOf(fileName_, plat::Lookup::CaseFallback);
    return host ? *host : std::string();
}

void TIniFile::WriteStrings(const std::string& section,
                            const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string sec = oneLine(section);
    update(fileName_, [&](std::vector<Line>& lines) {
        for (const auto& [key, value] : values) setValue(lines, sec, oneLine(key), oneLine(value));
    });
}

void TIniFile::UpdateStrings(
    const std::string& section,
    const std::function<std::vector<std::pair<std::string, std::string>>(const TIniSection&)>& change) {
    const std::string sec = oneLine(section);
    update(fileName_, [&](std::vector<Line>& lines) {
        TIniSection stored;
        stored.entries_ = entriesOf(lines, section);
        for (const auto& [key, value] : change(stored)) setValue(lines, sec, oneLine(key), oneLine(value));
    });
}

std::string TIniSection::ReadString(const std::string& key, const std::string& def) const {
    for (const auto& [name, value] : entries_)
        if (equalsNoCase(name, key)) return value;
    return def;
}

std::int64_t TIniSection::ReadInt64(const std::string& key, std::int64_t def) const {
    for (const auto& [name, value] : entries_)
        if (equalsNoCase(name, key)) {
            const auto v = parseWhole(value, 64);
            return v ? *v : def;
        }
    return def;
}
