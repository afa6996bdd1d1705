#include "diskspace/deletion.h"

#include <QDate>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "diskspace/helpers.h"
#include "platform/codec.h"
#include "platform/deltree.h"
#include "platform/dialogs.h"
#include "platform/findfile.h"
#include "platform/folderfd.h"
#include "platform/inifile.h"
#include "platform/winpath.h"

const char* const kTotalsFile = "tarnwik.ini";
const char* const kTotalsSection = "Tarnwick";

bool DeleteAborted = false;

namespace {

const char* const kNdelete = "Ndelete";
const char* const kSizeDelete = "SizeDelete";
const char* const kNWaste = "NWaste";
const char* const kSizeWaste = "SizeWaste";
const char* const kDelDate = "DelDate";

// The system's words for an error, as a sentence of a message box.
std::string errorSentence(int error) { return std::string(std::strerror(error)) + "."; }

// A stored value of 0 or below counts as nothing booked. A total that would
// pass the largest 64-bit value stays at it.
std::int64_t addTo(std::int64_t stored, std::int64_t added) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(stored > 0 ? stored : 0, added, &sum)) return INT64_MAX;
    return sum;
}

// The Windows path of a folder inside the tree being deleted: the tree's own
// Windows path with the host names below it mapped one by one.
std::string windowsFolderOf(const std::string& hostFolder, const std::string& topHost, const std::string& topWin) {
    if (hostFolder.size() < topHost.size() || hostFolder.compare(0, topHost.size(), topHost) != 0) {
        auto w = plat::toWindows(hostFolder);
        return w ? *w : hostFolder;
    }
    std::string out = topWin;
    std::size_t i = topHost.size();
    while (i < hostFolder.size()) {
        std::size_t j = hostFolder.find('/', i + 1);
        if (j == std::string::npos) j = hostFolder.size();
        std::string name = hostFolder.substr(i + 1, j - i - 1);
        if (!name.empty()) {
            out += '\\';
            out += plat::hostNameToWin(name);
        }
        i = j;
    }
    return out;
}

struct TreeRun {
    std::string topHost;
    std::string topWin;
    bool recycle = false;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // The files that stayed: how many, the first one (Windows path) and why.
    std::int64_t left = 0;
    std::string firstLeft;
    std::string firstLeftWhy;

    // why: the sentence that says why.
    void stayed(const plat::TreeEntry& e, std::string why) {
        if (left++ > 0) return;
        firstLeft = windowsFolderOf(e.folder, topHost, topWin) + "\\" + plat::hostNameToWin(e.name);
        firstLeftWhy = std::move(why);
    }
};

const char* const kChanged = "It changed during the deletion.";

// What removing an entry of a tree answers when the entry is no longer the
// one listed: gone, a folder where a file or link was, no folder on its way,
// or another entry.
bool changedInTree(int error) { return error == ENOENT || error == EISDIR || error == ENOTDIR || error == ESTALE; }

// One file of the tree: the questions for its attributes in the order
// read-only, hidden, system; then its removal, counted only when it went.
bool DeleteEntry(plat::TreeFolder& folder, const plat::TreeEntry& e, TreeRun& run) {
    if (DeleteAborted) return false;
    static const struct {
        int attr;
        const char* text;
    } questions[] = {
        {faReadOnly, " is read-only, "},
        {faHidden, " is hidden, "},
        {faSysFile, " is a system file, "},
    };
    for (const auto& q : questions) {
        if (!(e.attr & q.attr)) continue;
        std::string where = windowsFolderOf(e.folder, run.topHost, run.topWin);
        std::string text = where + "\\" + plat::hostNameToWin(e.name) + q.text +
                           "delete this file and continue deleting other files? ";
        if (dialogs().messageDlg(toQ(text), MsgDlgType::Confirmation, mbYesNoCancel) != mrYes) {
            DeleteAborted = true;
            return false;
        }
        // Yes takes the attribute away: for read-only the owner gets write
        // permission back; hidden (a name) and system (a kind) stay as they are.
        if (q.attr == faReadOnly) folder.addOwnerWrite(e.name);
    }
    // An entry that is no longer what the listing gave (gone, or a folder
    // now) changed during the deletion.
    if (run.recycle) {
        plat::TrashResult r = folder.trashEntry(e.name);
        if (r.ok) {
            ++run.files;
            run.bytes += r.size;
        } else {
            const bool changed = !r.binFailed && !r.mountPoint && !r.inBin && changedInTree(r.error);
            run.stayed(e, changed ? kChanged : RecycleFailureReason(r));
        }
    } else {
        std::int64_t size = 0;
        if (int err = folder.removeEntry(e.name, size); err == 0) {
            ++run.files;
            run.bytes += size;
        } else {
            run.stayed(e, changedInTree(err) ? kChanged : DeleteFailureReason(err));
        }
    }
    return true;
}

}  // namespace

DeletionTotals ReadDeletionTotals() {
    TIniFile ini(kTotalsFile);
    DeletionTotals t;
    t.nDelete = ini.ReadInt64(kTotalsSection, kNdelete, -1);
    t.sizeDelete = ini.ReadInt64(kTotalsSection, kSizeDelete, -1);
    t.nWaste = ini.ReadInt64(kTotalsSection, kNWaste, -1);
    t.sizeWaste = ini.ReadInt64(kTotalsSection, kSizeWaste, -1);
    t.delDate = ini.ReadInt64(kTotalsSection, kDelDate, -1);
    return t;
}

std::int64_t TodayDayNumber() { return QDate(1899, 12, 30).daysTo(QDate::currentDate()); }

void AddDeletionTotals(std::int64_t filesDeleted, std::int64_t bytesDeleted, std::int64_t filesRecycled,
                       std::int64_t bytesRecycled) {
    // Read, add and write as one update of the file: another booking at the
    // same time waits for it, so no count is lost and the totals stay in step
    // with each other.
    TIniFile(kTotalsFile).UpdateStrings(kTotalsSection, [&](const TIniSection& stored) {
        std::vector<std::pair<std::string, std::string>> values = {
            {kNdelete, std::to_string(addTo(stored.ReadInt64(kNdelete, -1), filesDeleted))},
            {kSizeDelete, std::to_string(addTo(stored.ReadInt64(kSizeDelete, -1), bytesDeleted))},
            {kNWaste, std::to_string(addTo(stored.ReadInt64(kNWaste, -1), filesRecycled))},
            {kSizeWaste, std::to_string(addTo(stored.ReadInt64(kSizeWaste, -1), bytesRecycled))},
        };
        if (stored.ReadInt64(kDelDate, -1) == -1) values.emplace_back(kDelDate, std::to_string(TodayDayNumber()));
        return values;
    });
}

int DeleteFileExact(const std::string& winPath, std::int64_t& size) {
    // The folders of the path are followed as they are, never through a link.
    plat::PathFolder where;
    if (int e = plat::openPathFolder(winPath, where)) return e;
    if (where.name.empty()) return EISDIR;  // a drive's root
    plat::TreeFolder folder(where.fd.get(), where.hostFolder);
    return folder.removeEntry(where.name, size);
}

int RemoveDirExact(const std::string& winPath) {
    plat::PathFolder where;
    if (int e = plat::openPathFolder(winPath, where)) return e;
    if (where.name.empty()) return EBUSY;  // a drive's root
    // AT_REMOVEDIR never follows a link: a link by that name is ENOTDIR.
    if (::unlinkat(where.fd.get(), where.name.c_str(), AT_REMOVEDIR) != 0) return errno;
    return 0;
}

plat::TrashResult RecycleFile(const std::string& winPath) {
    plat::TrashResult r;
    plat::PathFolder where;
    if (int e = plat::openPathFolder(winPath, where)) {
        r.error = e;
        r.reason = "cannot open the folder of " + winPath + ": " + std::strerror(e);
        return r;
    }
    // One file, never a drive's root or a folder.
    if (where.name.empty()) {
        r.error = EISDIR;
        r.reason = winPath + " is the root of a drive";
        return r;
    }
    plat::TreeFolder folder(where.fd.get(), where.hostFolder);
    return folder.trashEntry(where.name);
}

namespace {
const char* const kMountPointFile = "It is a mount point: it is not a file of this drive.";
}  // namespace

std::string DeleteFailureReason(int error) {
    // Removing a file never answers EXDEV but for a file mounted over it.
    if (error == EXDEV) return kMountPointFile;
    return errorSentence(error);
}

std::string RecycleFailureReason(const plat::TrashResult& r) {
    if (r.mountPoint) return kMountPointFile;
    if (r.inBin) return "It is in the recycle bin already: delete it to free its space.";
    if (r.error == EXDEV) return "It cannot be sent to the recycle bin on its drive, only deleted.";
    if (r.binFailed) {
        // The trash folder that failed, as the user sees paths.
        std::string bin;
        if (!r.trashDir.empty()) bin = " " + plat::toWindows(r.trashDir).value_or(r.trashDir);
        return "The recycle bin" + bin + " cannot be used: " + errorSentence(r.error);
    }
    if (r.changed) return kChanged;
    return errorSentence(r.error);
}

namespace {

// Why the folder given to the tree deletion stays when it was refused as a
// whole, or could not be entered or removed.
std::string folderRefusal(plat::TreeDeleteResult::Refused refused, int error) {
    using R = plat::TreeDeleteResult::Refused;
    switch (refused) {
    case R::Link: return "It is a symbolic link, not a folder.";
    case R::NotFolder: return "It is not a folder.";
    case R::MountPoint: return "It is the root of another file system (a mount point).";
    case R::DriveRoot: return "It is the root of a drive.";
    case R::LinkInPath: return "A folder of its path is a symbolic link or no folder.";
    case R::Changed: return kChanged;
    case R::Trash: return "It is a recycle bin folder or lies in one already: delete it to free its space.";
    case R::No: break;
    }
    return errorSentence(error);
}

// Why a folder that was walked stays; holds: the Windows path of what it holds.
std::string keptReason(plat::TreeDeleteResult::Kept kept, int error, const std::string& holds) {
    using K = plat::TreeDeleteResult::Kept;
    switch (kept) {
    case K::Changed: return kChanged;
    case K::Refilled: return "It changed during the deletion: " + holds + " came into it.";
    case K::HoldsDriveRoot: return "It holds " + holds + ", the root of another drive.";
    case K::HoldsMountPoint: return "It holds " + holds + ", the root of another file system (a mount point).";
    case K::HoldsFileMountPoint: return "It holds " + holds + ", a mount point: it is not a file of this drive.";
    case K::HoldsTrash: return "It holds the recycle bin " + holds + ", which is never sent to the recycle bin.";
    case K::Error: break;
    }
    return errorSentence(error);
}

}  // namespace

bool DeleteFolderTree(const std::string& folder, std::int64_t& files, std::int64_t& bytes, bool recycle,
                      bool& folderGone, std::string* whyKept) {
    files = 0;
    bytes = 0;
    DeleteAborted = false;
    folderGone = false;
    std::string why;

    TreeRun run;
    run.recycle = recycle;
    run.topWin = plat::normalizeWinPath(folder);
    auto host = run.topWin.size() <= 3 ? std::nullopt : plat::toHost(run.topWin, plat::Lookup::Exact);
    if (!host) {
        // No path, or a drive root: never deleted.
        why = run.topWin.size() <= 3 ? folderRefusal(plat::TreeDeleteResult::Refused::DriveRoot, 0)
                                     : errorSentence(ENOENT);
        if (whyKept) *whyKept = why;
        return true;
    }
    run.topHost = *host;

    // The parent becomes the current folder first, so that the process never
    // stands in a folder that is about to go.
    std::string parent = ExtractFilePath(run.topWin);
    SetCurrentDir(parent);

    plat::TreeDeleteResult r = plat::deleteTree(
        run.topHost, [&run](plat::TreeFolder& f, const plat::TreeEntry& e) { return DeleteEntry(f, e, run); }, recycle);
    files = run.files;
    bytes = run.bytes;
    folderGone = r.gone;
    if (!r.gone && !DeleteAborted) {
        // What kept it, the first cause first: a file that stayed, a folder
        // inside that stayed, else the folder itself.
        if (run.left > 0) {
            why = "Couldn't delete file - " + run.firstLeft + "\n" + run.firstLeftWhy;
            if (run.left > 1) why += "\n" + FormatThousands(run.left - 1) + " other files stay too.";
        } else {
            const std::string holds = r.keptBy.empty() ? "" : windowsFolderOf(r.keptBy, run.topHost, run.topWin);
            if (!r.keptFolder.empty())
                why = "Couldn't delete folder - " + windowsFolderOf(r.keptFolder, run.topHost, run.topWin) + "\n" +
                      keptReason(r.kept, r.keptError, holds);
            else if (r.refused != plat::TreeDeleteResult::Refused::No)
                why = folderRefusal(r.refused, r.error);
            else
                why = keptReason(r.kept, r.error ? r.error : ENOTEMPTY, holds);
        }
    }
    if (whyKept) *whyKept = why;
    return !DeleteAborted;
}

std::string FolderKeptText(const std::string& folder, const std::string& whyKept) {
    std::string text = "Couldn't delete folder - " + folder;
    if (!whyKept.empty()) text += "\n" + whyKept;
    return text;
}
