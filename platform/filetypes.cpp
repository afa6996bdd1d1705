/*
 * Turns freedesktop MIME database folders into a lookup table with two kinds of key: an extension
 * such as ".txt" yields a type name, and a type name yields its description. fromMimeFolders reads
 * the globs and descriptions of each folder in priority order, then builds the Impl that lookups
 * use. Extension answers are complete at that point, but per-type XML files are only noted by path
 * and parsed when defaultValue first needs one. After building, only the cache of descriptions
 * changes, under a mutex.
 */
#include "platform/filetypes.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace plat {
namespace {

// Folds only A to Z, whatever the locale; the bytes of multi-byte UTF-8 characters pass through,
// so non-ASCII letters keep their case.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx): "é" is two bytes and counts
// as one.
std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The suffix of a plain "*.ext" glob, or "" for any other pattern: wildcards,
// character sets, several dots ("*.tar.gz") and long suffixes have no key.
std::string simpleSuffix(const std::string& glob) {
    if (glob.size() < 3 || glob[0] != '*' || glob[1] != '.') return {};
    std::string suffix = glob.substr(2);
    if (suffix.find_first_of("*?[]\\. \t") != std::string::npos) return {};
    // Characters, not bytes: "*.html" passes with 4, while "*.xhtml" has 5 and gets no key.
    if (utf8Length(suffix) > 4) return {};
    return suffix;
}

struct GlobEntry {
    int weight;
    std::string type;
};

// One mime folder's extension globs, the heaviest type per suffix (the first
// listed among equals), and every type the globs name.
void readGlobs(const std::string& dir, std::unordered_map<std::string, GlobEntry>& out, std::set<std::string>& types) {
    // Lines of globs2 read weight:type:glob. The fallback, globs, has no weights, so its entries
    // all count as 50 and the first listed wins. A folder with neither file adds nothing.
    std::ifstream in(dir + "/globs2", std::ios::binary);
    bool weighted = true;
    if (!in) {
        in.clear();
        in.open(dir + "/globs", std::ios::binary);
        weighted = false;
        if (!in) return;
    }
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line, which would otherwise become part of
        // the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Splits at each colon and keeps empty fields: "50:text/plain:*.txt" gives three. Fields
        // beyond those read below are ignored.
        for (;;) {
            const std::size_t colon = line.find(':', start);
            fields.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
        int weight = 50;
        std::string type, glob;
        if (weighted) {
            if (fields.size() < 3) continue;
            weight = std::atoi(fields[0].c_str());
            type = fields[1];
            glob = fields[2];
        } else {
            if (fields.size() < 2) continue;
            type = fields[0];
            glob = fields[1];
        }
        if (type.empty()) continue;
        // Recorded before the glob is judged, so a type whose only pattern is "*.tar.gz" still
        // becomes a key.
        types.insert(type);
        const std::string suffix = simpleSuffix(glob);
        if (suffix.empty()) continue;
        const std::string key = "." + suffix;
        auto it = out.find(key);
        if (it == out.end())
            out.emplace(key, GlobEntry{weight, type});
        else if (weight > it->second.weight)
            it->second = GlobEntry{weight, type};
    }
}

bool isUntranslated(const QXmlStreamReader& xml) {
    return !xml.attributes().hasAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang")) &&
           !xml.attributes().hasAttribute(QStringLiteral("xml:lang"));
}

// The untranslated comment of a per-type file (<mime-type><comment>), if any.
std::optional<std::string> readTypeComment(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QXmlStreamReader xml(&f);
    // The root element has depth 1, so only its direct children, at depth 2, can supply the
    // comment.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("comment") && isUntranslated(xml))
                return xml.readElementText().trimmed().toStdString();
            if (depth == 2 && xml.name() == QLatin1String("comment")) {
                // This consumes the end tag as well, so the loop never sees it and the depth is
                // taken back here.
                xml.skipCurrentElement();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return std::nullopt;
}

// The types of a package file (<mime-info><mime-type type=...><comment>).
void readPackage(const QString& path, std::unordered_map<std::string, std::string>& comments,
                 std::set<std::string>& types) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    QXmlStreamReader xml(&f);
    int depth = 0;
    // The type of the enclosing mime-type element; empty outside one or when the type attribute is
    // missing, and comments are then passed over.
    std::string current;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && xml.name() == QLatin1String("mime-type")) {
                current = xml.attributes().value(QLatin1String("type")).toString().toStdString();
                if (!current.empty()) types.insert(current);
            } else if (depth == 3 && !current.empty() && xml.name() == QLatin1String("comment")) {
                if (isUntranslated(xml)) {
                    // emplace keeps the first comment of a type, so among package files, read in
                    // name order, the earlier one wins.
                    comments.emplace(current, xml.readElementText().trimmed().toStdString());
                } else {
                    xml.skipCurrentElement();
                }
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2) current.clear();
            --depth;
        }
    }
}

// Where a type's description is found: a comment already read from a package
// source, or a per-type file read when the description is first asked for.
struct Source {
    bool isFile;
    std::string text;  // the comment, or the file's path
};
using Sources = std::unordered_map<std::string, std::vector<Source>>;  // type -> in folder order

// One mime folder's descriptions: the per-type files that the database
// generates when they are there, else its package sources.
void readDescriptions(const std::string& dir, Sources& sources, std::set<std::string>& types) {
    const QDir root(QString::fromStdString(dir));
    bool perType = false;
    for (const QString& media : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (media == QLatin1String("packages")) continue;
        const QDir mediaDir(root.filePath(media));
        for (const QString& file : mediaDir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            perType = true;
            // The folder is the media part and the file name without ".xml" the rest: "text" and
            // "plain.xml" give "text/plain".
            const std::string type = (media + u'/' + file.chopped(4)).toStdString();
            types.insert(type);
            sources[type].push_back({true, mediaDir.filePath(file).toStdString()});
        }
    }
    // A single per-type file is enough to leave this folder's packages unread; the choice is made
    // for each folder separately.
    if (perType) return;
    const QDir packages(root.filePath(QStringLiteral("packages")));
    std::unordered_map<std::string, std::string> comments;
    for (const QString& file : packages.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        readPackage(packages.filePath(file), comments, types);
    for (auto& [type, comment] : comments) sources[type].push_back({false, comment});
}

// Puts the user's folder first, then the system ones as XDG_DATA_DIRS orders them; fromMimeFolders
// takes its precedence from that order. An empty variable counts as unset, and without
// XDG_DATA_HOME or HOME there is no user folder.
std::vector<std::string> xdgMimeFolders() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) {
        dirs.push_back(std::string(home) + "/mime");
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dirs.push_back(std::string(h) + "/.local/share/mime");
    }
    const char* sys = std::getenv("XDG_DATA_DIRS");
    std::string list = sys && *sys ? sys : "/usr/local/share/:/usr/share/";
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ':')) {
        if (item.empty()) continue;
        while (item.size() > 1 && item.back() == '/') item.pop_back();
        dirs.push_back(item + "/mime");
    }
    return dirs;
}

}  // namespace

// Filled once by fromMimeFolders. Afterwards only described changes, from the const defaultValue,
// which is why it and its mutex are mutable.
struct ClassesRoot::Impl {
    std::unordered_map<std::string, std::string> extExact;   // ".ext" -> type
    std::unordered_map<std::string, std::string> extFolded;  // lower-case ".ext" -> type
    std::unordered_map<std::string, std::vector<Source>> classes;  // lower-case type -> sources
    std::vector<std::string> names;
    // Descriptions read so far; reading all of them up front would cost a
    // file per type at the first lookup.
    mutable std::mutex mutex;
    // An empty optional is an answer too: no source gave a description, and they are not tried
    // again.
    mutable std::unordered_map<std::string, std::optional<std::string>> described;
};

ClassesRoot ClassesRoot::fromMimeFolders(const std::vector<std::string>& mimeDirs) {
    // Earlier folders win, as the user's own database comes before the system's.
    std::unordered_map<std::string, std::string> extensions;  // ".ext" -> type
    Sources sources;
    std::set<std::string> types;
    for (const auto& dir : mimeDirs) {
        std::unordered_map<std::string, GlobEntry> globs;
        readGlobs(dir, globs, types);
        // Weights count within one folder only: a suffix with weight 40 in an earlier folder beats
        // weight 80 in a later one.
        for (auto& [key, entry] : globs) extensions.emplace(key, entry.type);
        readDescriptions(dir, sources, types);
    }

    auto impl = std::make_shared<Impl>();
    // Extension keys that differ only in case stay apart for lookups (".C" is
    // C++, ".c" is C); the list names each once, the lower-case spelling first.
    std::vector<std::string> extKeys;
    for (auto& [key, type] : extensions) extKeys.push_back(key);
    // Groups spellings by their folded form, the one equal to it first, so ".c" precedes ".C". The
    // inserts below keep the first of each group: names shows ".c", and a spelling without an
    // exact entry gets the type of ".c".
    std::sort(extKeys.begin(), extKeys.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lowerAscii(a), lb = lowerAscii(b);
        if (la != lb) return la < lb;
        return (a == la) > (b == lb) || ((a == la) == (b == lb) && a < b);
    });
    std::unordered_set<std::string> listed;
    for (const auto& key : extKeys) {
        const std::string& type = extensions[key];
        impl->extExact.emplace(key, type);
        const std::string low = lowerAscii(key);
        impl->extFolded.emplace(low, type);
        if (listed.insert(low).second) impl->names.push_back(key);
    }
    for (const auto& type : types) {
        const std::string low = lowerAscii(type);
        if (!listed.insert(low).second) continue;
        impl->names.push_back(type);
        auto& list = impl->classes[low];
        // A type known from globs alone has no sources; it keeps an empty list, so it is still a
        // key but has no description.
        if (auto it = sources.find(type); it != sources.end()) list = std::move(it->second);
    }
    // Merges extensions and types into one order ignoring ASCII case. No two names tie, since
    // listed let in one spelling of each.
    std::stable_sort(impl->names.begin(), impl->names.end(),
                     [](const std::string& a, const std::string& b) { return lowerAscii(a) < lowerAscii(b); });
    ClassesRoot root;
    root.impl_ = std::move(impl);
    return root;
}

// Built at the first call, with concurrent callers waiting for it; later changes to the
// environment or the globs are not noticed.
const ClassesRoot& ClassesRoot::instance() {
    static const ClassesRoot root = fromMimeFolders(xdgMimeFolders());
    return root;
}

// A leading dot selects the extension maps, exact spelling before folded, which need no lock as
// they no longer change. Any other key is a type, matched ignoring ASCII case. nullopt means an
// unknown key or a type without a description.
std::optional<std::string> ClassesRoot::defaultValue(const std::string& key) const {
    if (!impl_ || key.empty()) return std::nullopt;
    if (key[0] == '.') {
        if (auto it = impl_->extExact.find(key); it != impl_->extExact.end()) return it->second;
        if (auto it = impl_->extFolded.find(lowerAscii(key)); it != impl_->extFolded.end()) return it->second;
        return std::nullopt;
    }
    const std::string low = lowerAscii(key);
    const auto cls = impl_->classes.find(low);
    if (cls == impl_->classes.end()) return std::nullopt;
    // Held while the sources are read, so threads asking for the same type parse its files once;
    // lookups of other types wait meanwhile.
    std::lock_guard lock(impl_->mutex);
    if (auto it = impl_->described.find(low); it != impl_->described.end()) return it->second;
    std::optional<std::string> value;
    // Sources stand in folder order. A file that cannot be opened or has no untranslated comment
    // passes the turn to the next; an empty comment counts as found and ends the search.
    for (const auto& src : cls->second) {
        value = src.isFile ? readTypeComment(QString::fromStdString(src.text)) : std::optional<std::string>(src.text);
        if (value) break;
    }
    impl_->described.emplace(low, value);
    return value;
}

const std::vector<std::string>& ClassesRoot::keyNames() const {
    // Static, so that the returned reference stays valid when there is no table.
    static const std::vector<std::string> none;
    return impl_ ? impl_->names : none;
}

}  // namespace plat
