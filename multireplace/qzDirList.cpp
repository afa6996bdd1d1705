#include "multireplace/qzDirList.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fileops.h"
#include "platform/folderfd.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace {

// The mask text split at ";", empty pieces dropped, pieces not trimmed.
std::vector<std::string> splitMasks(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find(';', i);
        if (j == std::string::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// From the last "." to the end, unless a ":" or "\" follows it; else empty.
std::string_view extensionOf(std::string_view s) {
    size_t i = s.find_last_of(".:\\");
    if (i == std::string_view::npos || s[i] != '.') return {};
    return s.substr(i);
}

// The folder as it is spelled on disk: a folder typed in another case (or
// relative to the current folder) is found for reading, but the files of the
// list are later renamed and deleted by their exact names. "C:" alone is that
// drive's root here, as in "C:\*.*".
std::string exactFolder(const std::string& dir) { return plat::pathAsOnDisk(JoinPath(dir, {})); }

std::string lowerAZ(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

}  // namespace

void TqzRecursiveDirsFileList::SetStatusPanel(TStatusPanel panel) { panel_ = std::move(panel); }

void TqzRecursiveDirsFileList::BuildFileList(const std::string& dir, const std::string& masks) {
    // The count stays the number of files in the list, also for a second build.
    files_.clear();
    fileCount_ = 0;
    ScanDirectory(dir, masks);
}

void TqzRecursiveDirsFileList::ScanDirectory(const std::string& dir, const std::string& masks) {
    // "*.*" as the whole text lists every file; as one mask of several it
    // stands for the extension ".*".
    const bool allFiles = masks == "*.*";
    const std::vector<std::string> maskList = splitMasks(masks);
    if (maskList.empty()) return;
    scan(exactFolder(CleanTypedPath(dir)), maskList, allFiles);
}

namespace {

// The list on the one walk: each folder by its handle, no link entered, no
// other mount crossed, a folder exchanged for a link meanwhile passed over.
// A folder's files and sub-folders are taken in listing order, each sub-folder
// where it was met: the files before it when the walk is about to enter it,
// the rest when the folder is left.
class ListVisitor : public plat::WalkVisitor {
public:
    ListVisitor(TqzRecursiveDirsFileList& list, const std::vector<std::string>& masks, bool allFiles)
        : list_(list), masks_(masks), allFiles_(allFiles) {}

    void enter(plat::Walk&, const plat::WalkFolder&) override { next_.push_back(0); }
    bool subFolder(plat::Walk&, const plat::WalkFolder& folder, std::size_t index) override {
        take(folder, index);
        next_.back() = index + 1;
        return true;
    }
    void leave(plat::Walk&, const plat::WalkFolder& folder) override {
        take(folder, folder.size());
        next_.pop_back();
    }

private:
    // The files of the folder's listing from the last one taken up to end.
    void take(const plat::WalkFolder& folder, std::size_t end) {
        // Hidden entries and every entry that is neither a regular file nor a
        // real folder (links, FIFOs, sockets, devices) are passed over, as the
        // file search leaves them out.
        bool named = false;
        for (std::size_t i = next_.back(); i < end; ++i) {
            const plat::WalkEntry& e = folder[i];
            if (e.kind != plat::EntryKind::File || e.hidden()) continue;
            if (!named) folder_.assign(folder.winPath());
            named = true;
            list_.MatchesMask(folder_, plat::hostNameToWin(e.hostName()), masks_, allFiles_);
        }
    }

    TqzRecursiveDirsFileList& list_;
    const std::vector<std::string>& masks_;
    bool allFiles_;
    std::vector<std::size_t> next_;  // per folder being visited: its first entry not taken yet
    std::string folder_;
};

}  // namespace

void TqzRecursiveDirsFileList::scan(const std::string& dir, const std::vector<std::string>& masks, bool allFiles) {
    // The folder itself: opened without following a link below the drive's
    // root, nor at its own name. One that cannot be opened adds nothing.
    plat::PathFolder where;
    if (plat::openPathFolder(dir, where) != 0) return;
    plat::UniqueFd folder;
    if (where.name.empty())
        folder = std::move(where.fd);
    else
        folder.reset(::openat(where.fd.get(), where.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return;
    plat::WalkOptions options;
    options.stat = plat::WalkOptions::Stat::None;  // names and kinds are all the list needs
    plat::Walk walk(options);
    ListVisitor visitor(*this, masks, allFiles);
    walk.run(folder.get(), where.hostPath, dir, visitor);
}

void TqzRecursiveDirsFileList::MatchesMask(const std::string& dir, const std::string& name,
                                           const std::vector<std::string>& masks, bool allFiles) {
    const std::string_view ext = extensionOf(name);
    for (const std::string& mask : masks) {
        // Only the extension counts, its letters a to z taken without case
        // (the default masks are upper case, the files' extensions mostly
        // lower case); wildcards in it are plain characters. The first match
        // ends the loop.
        if (!allFiles && !plat::equalIgnoringAZ(extensionOf(mask), ext)) continue;
        files_.push_back(JoinPath(dir, name));
        ++fileCount_;
        if (panel_) panel_(lowerAZ(files_.back()));
        return;
    }
}

std::int64_t TqzRecursiveDirsFileList::CopyToStrings(std::vector<std::string>& list) const {
    list.insert(list.end(), files_.begin(), files_.end());
    return static_cast<std::int64_t>(files_.size());
}

std::string CleanPath(const std::string& path) {
    size_t b = path.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = path.find_last_not_of(" \t");
    std::string out;
    out.reserve(e - b + 1);
    for (size_t i = b; i <= e; ++i) {
        if (path[i] == '\\' && !out.empty() && out.back() == '\\') continue;
        out += path[i];
    }
    return out;
}

std::string CleanTypedPath(const std::string& text) {
    const std::string trimmed = CleanPath(text);
    if (text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t'))
        return trimmed;
    // Blanks at an end: part of the name when a file or folder has them.
    std::string exact;
    exact.reserve(text.size());
    for (char c : text)
        if (c != '\\' || exact.empty() || exact.back() != '\\') exact += c;
    struct stat st {};
    const auto host = plat::toHost(exact);
    return host && ::stat(host->c_str(), &st) == 0 ? exact : trimmed;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string p;
    p.reserve(folder.size() + 1 + name.size());
    p = folder;
    if (p.empty() || p.back() != '\\') p += '\\';
    p += name;
    return p;
}

std::int64_t FileSizeOf(const std::string& fileName) {
    plat::ReadOnlyFile f;
    if (f.openNoLinks(fileName) != 0) return 0;
    const std::int64_t size = f.size();
    return size < 0 ? 0 : size;
}

int IsBinaryFile(const std::string& fileName, std::int64_t n) {
    plat::ReadOnlyFile f;
    if (f.openNoLinks(fileName) != 0) return -1;
    return IsBinaryFile(f, n);
}

int IsBinaryFile(const plat::ReadOnlyFile& f, std::int64_t n) {
    unsigned char buf[4096];
    std::int64_t done = 0;
    while (done < n) {
        const std::int64_t got = f.readAt(done, buf, std::min<std::int64_t>(n - done, sizeof buf));
        if (got < 0) return -1;  // unreadable: the file cannot be judged
        if (got == 0) break;
        for (std::int64_t i = 0; i < got; ++i) {
            const unsigned char c = buf[i];
            if (c <= 8 || (c >= 14 && c <= 31)) return 1;
        }
        done += got;
    }
    return 0;
}

bool SafeFileExists(const std::string& fileName) {
    try {
        return FileExists(fileName);
    } catch (...) {
        return false;
    }
}

bool SafeDeleteFile(const std::string& fileName) { return plat::deleteFileExact(fileName); }

bool SafeRenameFile(const std::string& oldName, const std::string& newName) {
    return plat::renameNoReplace(oldName, newName);
}
