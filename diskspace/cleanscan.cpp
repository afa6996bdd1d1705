/*
 * Tests each plain file met on a drive walk against a set of extensions and adds the matches to
 * the grid. The walk's pick function uses the same test to choose which files get their metadata
 * read ahead, while scanfiles decides what is listed when a folder is left. Both read the current
 * selection through one atomic pointer, which setSelection replaces. The callbacks check the
 * shared abort flag and stop the walk once it is set.
 */
#include "diskspace/cleanscan.h"

#include "diskspace/helpers.h"
#include "diskspace/scanwalk.h"
#include "diskspace/temppatterns.h"
#include "platform/findfile.h"
#include "platform/winpath.h"

namespace cleanscan {

namespace {

inline char lowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace

// The selected extensions, compared with a name's extension lower-cased.
struct CleanScanner::Extensions {
    std::vector<std::string> exts;

    // Only the file's side is lower-cased, so the stored extensions must already be in lower case:
    // "TMP" matches a stored "tmp", but a stored "TMP" matches nothing. Bytes outside A to Z must
    // be equal as they are.
    bool matches(std::string_view ext) const {
        for (const std::string& e : exts) {
            if (e.size() != ext.size()) continue;
            std::size_t i = 0;
            while (i < ext.size() && lowerAZ(ext[i]) == e[i]) ++i;
            if (i == ext.size()) return true;
        }
        return false;
    }
    // A host name's extension as its Windows name has it.
    bool matchesHost(std::string_view hostName) const {
        const std::string_view ext = temppatterns::ExtensionOf(hostName);
        if (dupscan::ShowsAsItself(ext)) return matches(ext);
        return matches(plat::hostNameToWin(ext));
    }
};

CleanScanner::CleanScanner(TStringGrid& grid, std::int64_t& RowsUsed, bool& scanAborted, Hooks hooks)
    : grid_(grid), rowsUsed_(RowsUsed), aborted_(scanAborted), hooks_(std::move(hooks)) {
    // Publishes an empty selection at once, so selection_ is not null when a test loads it; until
    // a real one is set, nothing matches.
    setSelection({});
}

CleanScanner::~CleanScanner() = default;

void CleanScanner::setSelection(const Selection& extensions) {
    auto e = std::make_unique<Extensions>();
    e->exts = extensions;
    // The release store pairs with the acquire loads: a worker that sees the new pointer also sees
    // its filled list.
    selection_.store(e.get(), std::memory_order_release);
    selections_.push_back(std::move(e));
}

bool CleanScanner::isThisFileTemporary(std::string_view winName) const {
    return selection_.load(std::memory_order_acquire)->matches(temppatterns::ExtensionOf(winName));
}

plat::WalkOptions CleanScanner::walkOptions(int threads) const {
    plat::WalkOptions o;
    o.threads = threads;
    o.fields = plat::MetaSize | plat::MetaTimes;
    // Only the files the scan lists are looked at, as a search for the
    // names stats only what matches.
    o.stat = plat::WalkOptions::Stat::Picked;
    // The function holds this scanner's address, so the scanner must outlive the walk that uses
    // these options.
    o.pick = [this](std::string_view name, plat::EntryKind kind) {
        return kind == plat::EntryKind::File && name[0] != '.' && selection_.load(std::memory_order_acquire)->matchesHost(name);
    };
    return o;
}

void CleanScanner::ScanAllDrives(const std::vector<std::string>& captions, int threads) {
    scanwalk::Hooks hooks;
    hooks.status = hooks_.status;
    hooks.poll = hooks_.poll;
    hooks.cantOpenDrive = hooks_.cantOpenDrive;
    scanwalk::ScanAllDrives(captions, *this, walkOptions(threads), aborted_, hooks);
}

void CleanScanner::poll() {
    if (hooks_.poll) hooks_.poll();
}

void CleanScanner::enter(plat::Walk& walk, const plat::WalkFolder& folder) {
    if (aborted_) return walk.stop();
    if (hooks_.status) hooks_.status(std::string(folder.winPath()));
}

// Polling for each sub-folder lets an abort take effect before the walk goes down into it.
bool CleanScanner::subFolder(plat::Walk& walk, const plat::WalkFolder&, std::size_t) {
    poll();
    if (!aborted_) return true;
    walk.stop();
    return false;
}

void CleanScanner::leave(plat::Walk& walk, const plat::WalkFolder& folder) {
    if (aborted_) return walk.stop();
    scanfiles(walk, folder);
    if (aborted_) walk.stop();
}

void CleanScanner::waiting(plat::Walk& walk) {
    poll();
    if (aborted_) walk.stop();
}

// One folder's files as the search for every plain file gives them (not
// hidden, no folder, link or device), each tested against the selection as
// it stands when the file is met.
void CleanScanner::scanfiles(plat::Walk& walk, const plat::WalkFolder& folder) {
    const std::string D(folder.winPath());
    // Shown again because the sub-folders visited since enter have put their own paths in the
    // status.
    if (hooks_.status) hooks_.status(D);
    bool first = true;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        const plat::WalkEntry& e = folder[i];
        if (e.kind != plat::EntryKind::File || e.hidden()) continue;
        // Polls between files, not before the first: three plain files give two polls. The abort
        // flag and the selection are read after it, since the poll may change either.
        if (!first) poll();
        first = false;
        if (aborted_) return;
        ++filesScanned_;
        if (!selection_.load(std::memory_order_acquire)->matchesHost(e.hostName())) continue;
        // A file picked under an earlier selection may lack metadata, so it is read here; if that
        // fails, the file is skipped and not counted as found.
        if (!e.hasMeta && !walk.stat(folder, i)) continue;  // gone meanwhile
        TWin32FindData findData;
        findData.ftLastAccessTime = e.lastAccess;
        const std::string name =
            dupscan::ShowsAsItself(e.hostName()) ? std::string(e.hostName()) : plat::hostNameToWin(e.hostName());
        dupscan::addToGrid(grid_, rowsUsed_,
                           lines_.makeLine(D, name, e.size, plat::fileTimeToDosDateTime(e.lastWrite), findData));
        ++fileCount_;
    }
}

}  // namespace cleanscan
