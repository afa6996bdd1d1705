#pragma once
// Removing what the user marked: the hand-over to the delete confirmation,
// single files by exact path, folder trees, the recycle bin, and the deletion
// totals kept in section Tarnwick of tarnwik.ini.
//
// Only what was really removed is counted: a file is counted, and its bytes
// booked, after its removal succeeded, with its size read just before it went.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/trash.h"

// What a scanning window or the browser hands to the delete confirmation.
struct MarkedList {
    std::vector<std::string> paths;  // exact Windows paths, in the order marked
    std::int64_t count = 0;          // files counted when marked
    std::int64_t bytes = 0;          // their sizes then: the potential savings
};

// Section Tarnwick of tarnwik.ini; -1 (or any value of 0 and below) counts as
// nothing booked, DelDate -1 as no start day.
struct DeletionTotals {
    std::int64_t nDelete = -1;
    std::int64_t sizeDelete = -1;
    std::int64_t nWaste = -1;
    std::int64_t sizeWaste = -1;
    std::int64_t delDate = -1;  // whole days since 30 December 1899
};

extern const char* const kTotalsFile;     // "tarnwik.ini"
extern const char* const kTotalsSection;  // "Tarnwick"

DeletionTotals ReadDeletionTotals();
// Adds to the stored totals (a stored value of 0 or below is replaced), writes
// all four back, and sets DelDate to today when it read exactly -1. Raises
// EIniFileException when the settings file cannot be written.
void AddDeletionTotals(std::int64_t filesDeleted, std::int64_t bytesDeleted, std::int64_t filesRecycled,
                       std::int64_t bytesRecycled);
// Today's day number (whole days since 30 December 1899, local date).
std::int64_t TodayDayNumber();

// Deletes one file (never a folder) by its exact Windows path; a link goes
// as itself, and no link is followed in the folders of the path below the
// drive's root. A read-only file stays (EACCES), as the platform's own
// deletion refused it, and so does a file that is a mount point (EXDEV: a file
// mounted over it is no file of the drive). 0 or the system's error number;
// size gets the bytes it held (0 for a link).
int DeleteFileExact(const std::string& winPath, std::int64_t& size);

// Removes one empty folder by its exact Windows path (the platform's RmDir),
// never through a link: a link in its place or in the folders above it
// below the drive's root is refused, and so is a drive's root. 0 or the
// system's error number (ENOTEMPTY when it still holds something).
int RemoveDirExact(const std::string& winPath);

// Sends one file to the recycle bin by its exact Windows path; whole paths of
// any length, no link followed in the folders of the path below the drive's
// root. A drive's root, a folder or a file that is a mount point is refused.
// The result says whether it went, its size, or why not.
plat::TrashResult RecycleFile(const std::string& winPath);

// Set when a question of the folder-tree deletion was not answered Yes; it
// ends the deletion at every level.
extern bool DeleteAborted;

// Removes a folder with all its files and sub-folders (files to the recycle
// bin with recycle, emptied folders for good), asking before a read-only,
// hidden or system file goes. files and bytes get what was really removed.
// Answers true when it ran to its end, false when the user stopped it;
// folderGone tells whether the folder is gone. Drive roots are refused.
// Leaves the folder's parent as the current folder. Recycling, no recycle bin
// folder is entered (one inside stays with the folders above it, and a recycle
// bin itself is refused). whyKept, when given, gets why a folder that ran to
// its end stays (a link, a mount point, a recycle bin, changed meanwhile; the
// first file or folder inside that stayed and why: changed meanwhile, what
// came into it meanwhile, the mount point, drive root or recycle bin it
// holds, with how many other files stayed), in Windows paths; "" when it is
// gone or stopped.
bool DeleteFolderTree(const std::string& folder, std::int64_t& files, std::int64_t& bytes, bool recycle,
                      bool& folderGone, std::string* whyKept = nullptr);
// The error box of a folder the tree deletion kept: "Couldn't delete folder
// - " and the folder, then why on the next line.
std::string FolderKeptText(const std::string& folder, const std::string& whyKept);
// Why a file could not be sent to the recycle bin, as a sentence: it is a
// mount point, it lies in a recycle bin already, it can only be deleted (no
// trash on its drive takes it), the recycle bin (named) cannot be used, it
// changed meanwhile, or the system's reason.
std::string RecycleFailureReason(const plat::TrashResult& r);
// Why DeleteFileExact (or the tree deletion) could not delete a file, as a
// sentence: it is a mount point (EXDEV), or the system's reason.
std::string DeleteFailureReason(int error);
