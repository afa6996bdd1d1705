#pragma once
// The recursive file list of a run over all sub-folders, and the file helpers
// the passes use. Paths are Windows paths; every file is reached through the
// platform layer's drive table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
class ReadOnlyFile;
}  // namespace plat

// Walks a folder tree depth first (on the one walk of the platform layer) and
// keeps every regular file whose extension matches one of a ";"-separated list
// of masks. Hidden entries, links and anything that is not a regular file or a
// real folder are passed over, other mounts are not entered; a folder that
// cannot be read adds nothing.
class TqzRecursiveDirsFileList {
public:
    // Shows a text (the hint panel of the window); may be empty.
    using TStatusPanel = std::function<void(const std::string&)>;

    TqzRecursiveDirsFileList() = default;
    ~TqzRecursiveDirsFileList() = default;
    TqzRecursiveDirsFileList(const TqzRecursiveDirsFileList&) = delete;
    TqzRecursiveDirsFileList& operator=(const TqzRecursiveDirsFileList&) = delete;

    // The panel that shows each file as it is added (lower-cased).
    void SetStatusPanel(TStatusPanel panel);
    // Empties the list, then scans the folder.
    void BuildFileList(const std::string& dir, const std::string& masks);
    // Adds the matching files of a folder and, recursively, of its sub-folders.
    void ScanDirectory(const std::string& dir, const std::string& masks);
    // Adds dir\name when the name's extension matches one of the masks (or
    // allFiles is set and there is a mask).
    void MatchesMask(const std::string& dir, const std::string& name, const std::vector<std::string>& masks,
                     bool allFiles);
    std::int64_t GetCount() const { return fileCount_; }
    // Appends the found paths to list, in order; answers how many were found.
    std::int64_t CopyToStrings(std::vector<std::string>& list) const;

    // The found files: exact Windows paths, in the order found.
    const std::vector<std::string>& Files() const { return files_; }

private:
    void scan(const std::string& dir, const std::vector<std::string>& masks, bool allFiles);

    std::vector<std::string> files_;
    std::int64_t fileCount_ = 0;
    TStatusPanel panel_;
};

// The blanks and tabs at both ends removed, every run of backslashes made one.
// Blanks inside names stay: they are part of the names. For text typed by the
// user only: a name may end in a blank.
std::string CleanPath(const std::string& path);
// A path the user typed or chose: as it stands (backslash runs made one) when
// it names an existing file or folder, so that a chosen folder whose name ends
// in a blank stays itself; else cleaned as CleanPath cleans.
std::string CleanTypedPath(const std::string& text);
// A folder and a name joined with one backslash; nothing is trimmed, for the
// name was listed, not typed.
std::string JoinPath(const std::string& folder, const std::string& name);

// Size in bytes; 0 when the file is missing, not a regular file, a symbolic
// link (or below one) or cannot be opened.
std::int64_t FileSizeOf(const std::string& fileName);

// Looks at the first n bytes: 1 when one of them is 0..8 or 14..31 (binary),
// 0 when none is, -1 when the file cannot be opened or read (also when it is
// not a regular file, or a symbolic link: it is never opened then).
int IsBinaryFile(const std::string& fileName, std::int64_t n);
// The same for a file already open, from its start; its reading position
// stays where it stands.
int IsBinaryFile(const plat::ReadOnlyFile& file, std::int64_t n);

// A regular file exists; false on any error.
bool SafeFileExists(const std::string& fileName);
// Deletes the file of exactly that name (a link is removed as itself); false
// on failure.
bool SafeDeleteFile(const std::string& fileName);
// Gives a file a new name; never replaces an existing file. False on failure.
bool SafeRenameFile(const std::string& oldName, const std::string& newName);
