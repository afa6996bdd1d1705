#pragma once
// The Windows view of the Linux file system: drive letters mapped to host
// folders, Windows paths ("C:\WORK\NEW") turned into host paths and back.
// Only this layer ever sees a host path; the programs speak Windows paths.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct DriveEntry {
    char letter;           // 'A'..'Z', upper case
    std::string hostRoot;  // absolute host folder, no trailing '/' except for "/"
};

// The drive table, sorted by letter. Built on first use from DOS_DRIVES
// ("C:=/srv/data;D:=/tmp/x") or, without it, from the mounted real file systems
// ("/" is C:, then one letter per further device in mount-point order).
const std::vector<DriveEntry>& drives();
// Replaces the table (tests); an empty list rebuilds it from the environment.
void setDrives(std::vector<DriveEntry> table);
void reloadDrives();
// The host folder of a drive, or nullopt when the letter has no drive.
std::optional<std::string> driveRoot(char letter);

// A host name holding \ : * ? " < > | shows each as U+F000 + its code (UTF-8
// encoded). A host name may hold those private-use characters itself: each
// such one, and U+F000, is shown after an escaping U+F000, so that no two host
// names share a Windows name. winNameToHost(hostNameToWin(h)) == h for every
// host name; a Windows name no host name gives (a lone U+F000) maps as it stands.
std::string hostNameToWin(std::string_view hostName);
std::string winNameToHost(std::string_view winName);

// Two names equal when the letters a to z are taken without case; no other
// byte changes case.
bool equalIgnoringAZ(std::string_view a, std::string_view b);

// "C:\A\..\B\.\c" -> "C:\B\c": absolute (a relative path is taken against the
// current folder, "\X" against the current drive), "." and ".." resolved and
// never above the root, "/" taken as "\", runs of "\" made one. Empty when the
// path names no drive.
std::string normalizeWinPath(std::string_view winPath);

enum class Lookup {
    Exact,        // each name as it stands (deleting, renaming, overwriting)
    CaseFallback  // a name that does not exist takes the first entry equal to it ignoring a-z case
};
// Windows path -> host path; nullopt when its drive does not exist or the path
// holds a NUL byte.
std::optional<std::string> toHost(std::string_view winPath, Lookup mode = Lookup::CaseFallback);
// Host path -> Windows path through the drive whose folder is the longest
// prefix; nullopt when no drive holds it.
std::optional<std::string> toWindows(std::string_view hostPath);

// The user's settings folder ($XDG_CONFIG_HOME, else ~/.config) as a Windows path.
std::string windowsFolder();
// The same as a host path (whether or not a drive holds it).
std::string settingsFolderHost();
// The user's home folder as a host path ($HOME, else the account's), "" when unknown.
std::string homeFolderHost();
// The host's PATH, each folder as a Windows path, joined by ";" (a folder that no
// drive holds is left out). Empty when PATH is unset.
std::string pathVariableWin();

// Test hook: when set and it answers true for a host folder, that folder
// cannot be entered (listing it and making it current fail with EACCES).
void setEnterFailureHook(std::function<bool(std::string_view hostPath)> hook);
bool enterRefused(std::string_view hostPath);
bool enterFailureHookSet();

}  // namespace plat

// The process's current folder as a Windows path ("" when no drive holds it).
std::string GetCurrentDir();
// Makes a Windows folder current; false (errno set) when it cannot be entered.
bool SetCurrentDir(const std::string& winPath);
// The path helpers the programs call, on Windows paths.
std::string ExpandFileName(const std::string& winPath);   // = normalizeWinPath
std::string ExtractFilePath(const std::string& winPath);  // up to and with the last "\" or ":"
std::string ExtractFileName(const std::string& winPath);  // after the last "\" or ":"
std::string ExtractFileExt(const std::string& winPath);   // from the last "." of the name, "" when none
bool FileExists(const std::string& winPath);              // a regular file (through links)
bool DirectoryExists(const std::string& winPath);         // a folder (through links)
