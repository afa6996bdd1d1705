#pragma once
// The free routines every window of tarnwick shares: size, count, date and time
// texts, drive tests and the drive check boxes, file-type names, time stamps of
// found files, the search-path test and the three message boxes.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/findfile.h"

class QComboBox;
class QWidget;
namespace plat {
class ClassesRoot;
}

// --- numbers and texts -------------------------------------------------------

// The whole number with the locale's thousands separator, no decimal part.
std::string FormatThousands(std::int64_t Value);
// The size column text: K (bytes div 1024) padded to 5 characters, or for a
// file under 1 K "     0." and a tenths digit (the caller appends " K").
std::string FormatSizeK(std::int64_t K, std::int64_t Bytes);

// The widest values the grids show, that their columns are sized by: a file
// of 16 TiB, a date, a time of day in either half of the day (the marks of
// the two halves differ in width), and that file's size in K as the file
// lists write it.
inline constexpr std::int64_t kWidestFileBytes = std::int64_t{16} << 40;
std::string DateSample();
std::vector<std::string> TimeSamples();
std::string FileSizeSample();
// What the file viewer's status line shows at most for such a file, in text
// and in hex mode, 0-based as the viewer counts: a file of nothing but line
// ends has a line per byte; its longest display line, all tabs at the largest
// tab size, reaches the widest column; a hex row holds 16 bytes.
struct ViewStatusSample {
    std::int64_t CaretLine, CaretCol, Lines, TopLine, Bytes;
};
std::vector<ViewStatusSample> ViewStatusSamples();
// Field N (1-based) of a TAB-separated line; "" below 1 or past the last field.
std::string GetTabField(const std::string& Line, int N);
// Folder + Name with exactly the one "\" that a folder not ending in "\" needs.
std::string JoinPath(const std::string& Folder, const std::string& Name);
// An optional sign and decimal digits, or "$" and hex digits, after leading
// blanks; 0 for any other text and for a number outside 32 bits.
std::int32_t StrToIntOrZero(const std::string& Text);
// The same reading; false (Value untouched) for a text that is no such number.
bool TryStrToInt(const std::string& Text, std::int32_t& Value);
// The same reading in 64 bits.
bool TryStrToInt64(const std::string& Text, std::int64_t& Value);

// --- found entries and time stamps --------------------------------------------

// 1 for "." and "..", 0 for a folder, 2 for anything else.
int GetEntryKind(const TSearchRec& Rec);
// A file time of the find data as a packed DOS date-time of local time; 0 when
// the time was not recorded or lies outside 1980..2107.
std::int32_t GetLastAccessDosTime(const TWin32FindData& FindData);
std::int32_t GetCreationDosTime(const TWin32FindData& FindData);
std::int32_t GetLastWriteDosTime(const TWin32FindData& FindData);
// The time part in the locale's long time format; an invalid value (0 too)
// shows 12:00:00.
std::string DosTimeToText(std::int32_t DosDateTime);
// "" for 0; the date part in the locale's short date format; an invalid value
// shows 1 January 1980.
std::string DosDateToText(std::int32_t DosDateTime);

// --- drives ------------------------------------------------------------------

// True when the drive's folder exists and answers a size query. A lower-case
// letter counts as its upper case; anything but a letter raises EConvertError.
bool IsDriveReady(char Letter);

// The items of a drive combo box ("C: [/]", upper-case drive letter first) and
// the index of the current drive's item (-1 when the current folder is on no drive).
struct DriveComboItems {
    std::vector<std::string> items;
    int selected = -1;
};
DriveComboItems CurrentDriveItems();

// Hides the form's check boxes cb1..cb25, then shows one per drive item (at
// most 25) captioned with the item's first two characters; the box of the
// selected item is checked, the others keep their state.
void FillDriveBoxes(QWidget* Form, const std::vector<std::string>& DriveItems, int SelectedIndex);
// The same with the system's drives, the current drive selected.
void FillDriveBoxes(QWidget* Form);

// --- search path ---------------------------------------------------------------

// The search-path list: one upper-cased folder per line. The main window fills
// it when it is created; tests fill it directly.
void SetSearchPathList(std::vector<std::string> Folders);
const std::vector<std::string>& SearchPathList();
// True when Folder, upper-cased (a to z), equals one line of the list exactly;
// an empty Folder is on no search path.
bool IsOnSearchPath(const std::string& Folder);

// --- file types ----------------------------------------------------------------

// The registry's description of an extension (".txt"), else its class name,
// else the extension's letters upper-cased + " File"; "" for "".
std::string GetFileTypeName(const std::string& Ext);
std::string GetFileTypeName(const std::string& Ext, const plat::ClassesRoot& Root);
// Refills Items with "*.*" and "*" + each extension key of one to four
// letters, sorted ignoring case.
void FillWildcardList(QStringList& Items);
void FillWildcardList(std::vector<std::string>& Items);
void FillWildcardList(std::vector<std::string>& Items, const plat::ClassesRoot& Root);
// Refills a pattern box's list with FillWildcardList; its text stays, or is
// EmptyText where it was empty. No change signal is sent.
void RefillWildcardBox(QComboBox* Box, const QString& EmptyText);
// What a pattern's label says: "All files" for exactly "*.*", else the type
// name of the pattern without its first character.
std::string WildcardDescription(const std::string& Pattern);

// --- message boxes -------------------------------------------------------------

// Each shows its kind of message box with the one button OK and returns when
// it is closed: an error after the exclamation beep, a warning after the stop
// beep, information without a beep.
void ShowError(const QString& Msg);
void ShowError(const std::string& Msg);
void ShowError(const char* Msg);
void ShowWarning(const QString& Msg);
void ShowWarning(const std::string& Msg);
void ShowWarning(const char* Msg);
void ShowInfo(const QString& Msg);
void ShowInfo(const std::string& Msg);
void ShowInfo(const char* Msg);

// --- printable strings -----------------------------------------------------------

// True for "A" to "Z" and "a" to "z".
bool IsLetter(unsigned char C);
// True for "0" to "9".
bool IsDigit(unsigned char C);
bool IsLetterOrDigit(unsigned char C);

// The list the strings scan fills: every string is counted, the first
// Capacity are kept.
struct TFoundStrings {
    std::vector<std::string> Items;
    std::int64_t Found = 0;
    std::size_t Capacity = 100000;
    void Add(std::string_view S);
    void Clear();
};

// Adds to Lines each run of letters, digits and blanks in Block[0, Count)
// that ends inside the block and holds more than MinLen and at most
// MaxLen + 1 bytes. A run still open at the end of the block is dropped.
void ExtractStrings(const unsigned char* Block, int Count, std::int32_t MinLen, std::int32_t MaxLen, TFoundStrings& Lines);
// Clears Lines and adds the runs of the whole file, block by block of 2048
// bytes. A file that cannot be opened shows "Could not open file " + FileName
// and leaves Lines as they were (false). Poll runs between reads; false stops the scan.
bool LoadFileStrings(const std::string& FileName, TFoundStrings& Lines, std::int32_t MinLen, std::int32_t MaxLen,
                     const std::function<bool()>& Poll = {});
