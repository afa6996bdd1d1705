/*
 * Formats numbers, sizes and DOS time stamps as display text, reads integers back from text, and
 * answers questions about drives, the search path and file types. The platform layer does the
 * lookups and locale formatting; what is settled here is ranges, rounding and the text to fall
 * back on. Overloads for other string types convert and forward to one working version. One list
 * is shared between calls, the search path, which must be set before IsOnSearchPath can match a
 * folder. LoadFileStrings reads a file in large pieces and passes small blocks to ExtractStrings,
 * which collects its finds in a TFoundStrings.
 */
#include "diskspace/helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QWidget>
#include <algorithm>
#include <array>
#include <limits>

#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/diskinfo.h"
#include "platform/errors.h"
#include "platform/fileops.h"
#include "platform/filetypes.h"
#include "platform/fileviewmodel.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace {

// Only the ASCII letters change, whatever the locale, so the bytes of a multi-byte character pass
// through as they are.
char upperAZ(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAZ(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperAZ(std::string s) {
    for (char& c : s) c = upperAZ(c);
    return s;
}

// The fields of a packed DOS date-time; valid when they make a real date and time.
struct DosFields {
    int year, month, day, hour, minute, second;
    // The bit fields can hold more than a calendar or clock has, such as month 0 or 15, hour 31,
    // minute 63 and second 62.
    bool valid() const {
        return QDate::isValid(year, month, day) && hour < 24 && minute < 60 && second < 60;
    }
};

// The high word is the date (7 bits of years since 1980, 4 of month, 5 of day), the low word the
// time (5 bits of hour, 6 of minute, 5 of two-second steps). 0x2C21645C splits into 0x2C21, which
// is 2002-01-01, and 0x645C, which is 12:34:56.
DosFields unpackDos(std::int32_t value) {
    // Dates from 2044 on set the top bit and make the value negative; shifting an unsigned copy
    // keeps that sign out of the year.
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint32_t date = v >> 16, time = v & 0xFFFFu;
    return {1980 + static_cast<int>(date >> 9), static_cast<int>((date >> 5) & 0x0F), static_cast<int>(date & 0x1F),
            static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F), static_cast<int>(time & 0x1F) * 2};
}

// The list is built on the first call, so it exists however early a caller asks for it.
std::vector<std::string>& searchPathStore() {
    static std::vector<std::string> list;
    return list;
}

}  // namespace

// --- numbers and texts -------------------------------------------------------

std::string FormatThousands(std::int64_t Value) { return plat::formatThousands(Value); }

std::string FormatSizeK(std::int64_t K, std::int64_t Bytes) {
    if (K >= 1) {
        std::string text = std::to_string(K);
        // The length test also guards the subtraction, which is unsigned and would wrap for a
        // number of more than five digits.
        if (text.size() < 5) text.insert(0, 5 - text.size(), ' ');
        return text;
    }
    // Dividing by 103 keeps the result to one digit for sizes below 1 K: 1023 / 103 is 9, while
    // 1023 / 102 would be 10 and print as "0.10". 512 bytes give 4, shown as 0.4.
    std::int64_t tenths = Bytes / 103;
    // Any non-empty file shows at least 0.1 K.
    if (tenths == 0 && Bytes > 0) tenths = 1;
    return "     0." + std::to_string(tenths);
}

std::string DateSample() { return plat::formatShortDate(2000, 12, 28); }
std::vector<std::string> TimeSamples() { return {plat::formatLongTime(0, 58, 58), plat::formatLongTime(12, 58, 58)}; }
std::string FileSizeSample() { return FormatSizeK(kWidestFileBytes / 1024, kWidestFileBytes) + " K"; }

std::vector<ViewStatusSample> ViewStatusSamples() {
    // Adding 15 rounds up, so a partly filled last row counts too: 17 bytes take 2 rows.
    const std::int64_t lines = kWidestFileBytes, rows = (kWidestFileBytes + 15) / 16;
    const std::int64_t tabColumns = std::int64_t{plat::FileViewTuning{}.maxLineBytes} * std::numeric_limits<std::uint8_t>::max();
    // A hex line is widest with the most offset digits there are.
    return {{lines - 1, tabColumns, lines, lines - 1, kWidestFileBytes},
            {rows - 1, plat::hexLineLength(16), rows, rows - 1, kWidestFileBytes}};
}

// Skips N - 1 tabs, then takes the text up to the next tab or the end. In "a", tab, tab, "c",
// field 2 is empty, field 3 is "c" and field 4 is empty again, so a caller cannot tell an empty
// field from a missing one.
std::string GetTabField(const std::string& Line, int N) {
    if (N < 1) return {};
    std::size_t start = 0;
    for (int field = 1; field < N; ++field) {
        const std::size_t tab = Line.find('\t', start);
        if (tab == std::string::npos) return {};
        start = tab + 1;
    }
    const std::size_t end = Line.find('\t', start);
    return Line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// An empty Folder also gets the backslash, so the result is then "\" followed by Name.
std::string JoinPath(const std::string& Folder, const std::string& Name) {
    if (!Folder.empty() && Folder.back() == '\\') return Folder + Name;
    return Folder + "\\" + Name;
}

namespace {
// The platform's string-to-integer reading in a width of 32 or 64 bits:
// leading blanks, an optional sign, then decimal digits within the width's
// range, or "$" and hex digits giving its bit pattern ("$FFFFFFFF" is -1 in
// 32 bits; more bits than the width is no number).
bool readInteger(const std::string& Text, int width, std::int64_t& Value) {
    const std::size_t n = Text.size();
    std::size_t i = 0;
    while (i < n && Text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    if (i >= n) return false;
    // A width of 64 needs its own case because shifting a 64-bit value by 64 is undefined.
    const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    std::uint64_t value = 0;
    if (Text[i] == '$') {
        if (++i >= n) return false;
        for (; i < n; ++i) {
            const char c = lowerAZ(Text[i]);
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else return false;
            // Checked before the multiplication, while the top four bits can still be seen to be
            // free. In 32 bits the bound is 0x0FFFFFFF: the eighth F of "$FFFFFFFF" still fits, a
            // ninth digit is refused. Leading zeros cost nothing.
            if (value > (mask >> 4)) return false;
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
        // A minus sign negates the pattern within the width, so "-$1" in 32 bits becomes
        // 0xFFFFFFFF and reads as -1.
        std::uint64_t pattern = (negative ? 0 - value : value) & mask;
        // Copies the sign bit into the upper half, so that a narrow pattern comes out as the same
        // negative number in 64 bits.
        if (width < 64 && (pattern >> (width - 1)) & 1) pattern |= ~mask;  // the width's sign bit
        Value = static_cast<std::int64_t>(pattern);
        return true;
    }
    // The negative range reaches one further: in 32 bits the limit is 2147483647, or 2147483648
    // after a minus.
    const std::uint64_t limit = (std::uint64_t{1} << (width - 1)) - (negative ? 0 : 1);
    for (; i < n; ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before it can happen. With 214748364 read and the digit 8 next, the
        // bound is 214748363 for a positive number, which is refused, and 214748364 for a negative
        // one, which is accepted.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Negating while still unsigned also covers the lowest 64-bit number, whose positive
    // counterpart does not fit in an int64.
    Value = static_cast<std::int64_t>(negative ? 0 - value : value);
    return true;
}
}  // namespace

bool TryStrToInt(const std::string& Text, std::int32_t& Value) {
    std::int64_t v = 0;
    if (!readInteger(Text, 32, v)) return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

// readInteger writes Value only just before it returns true, so the caller's variable can be
// passed straight through.
bool TryStrToInt64(const std::string& Text, std::int64_t& Value) { return readInteger(Text, 64, Value); }

std::int32_t StrToIntOrZero(const std::string& Text) {
    std::int32_t value = 0;
    return TryStrToInt(Text, value) ? value : 0;
}

// --- found entries and time stamps --------------------------------------------

int GetEntryKind(const TSearchRec& Rec) {
    // The names are tested before the attribute, since these two entries are themselves
    // directories.
    if (Rec.Name == "." || Rec.Name == "..") return 1;
    return (Rec.Attr & faDirectory) ? 0 : 2;
}

std::int32_t GetLastAccessDosTime(const TWin32FindData& FindData) {
    return plat::fileTimeToDosDateTime(FindData.ftLastAccessTime);
}

std::int32_t GetCreationDosTime(const TWin32FindData& FindData) {
    return plat::fileTimeToDosDateTime(FindData.ftCreationTime);
}

std::int32_t GetLastWriteDosTime(const TWin32FindData& FindData) {
    return plat::fileTimeToDosDateTime(FindData.ftLastWriteTime);
}

std::string DosTimeToText(std::int32_t DosDateTime) {
    const DosFields f = unpackDos(DosDateTime);
    // valid() judges date and time together, so a good time beside an impossible date also falls
    // back to 12:00:00. The value 0 lands here because its month and day are 0.
    if (!f.valid()) return plat::formatLongTime(12, 0, 0);
    return plat::formatLongTime(f.hour, f.minute, f.second);
}

std::string DosDateToText(std::int32_t DosDateTime) {
    if (DosDateTime == 0) return {};
    const DosFields f = unpackDos(DosDateTime);
    if (!f.valid()) return plat::formatShortDate(1980, 1, 1);
    return plat::formatShortDate(f.year, f.month, f.day);
}

// --- drives ------------------------------------------------------------------

bool IsDriveReady(char Letter) {
    const char letter = upperAZ(Letter);
    if (letter < 'A' || letter > 'Z') throw EConvertError("Not a valid drive ID");
    // A missing drive or one whose folder is gone is simply not ready.
    return plat::driveFigures(letter).has_value();
}

DriveComboItems CurrentDriveItems() {
    DriveComboItems out;
    const std::string current = GetCurrentDir();
    // With no drive in the path the letter is '\0', which is no drive letter, and selected keeps
    // its -1.
    const char currentLetter = current.size() >= 2 && current[1] == ':' ? upperAZ(current[0]) : '\0';
    for (const auto& d : plat::drives()) {
        // Taken before the push_back, so the current size is the index the new item is about to
        // get.
        if (d.letter == currentLetter) out.selected = static_cast<int>(out.items.size());
        out.items.push_back(std::string(1, upperAZ(d.letter)) + ": [" + d.hostRoot + "]");
    }
    return out;
}

void FillDriveBoxes(QWidget* Form, const std::vector<std::string>& DriveItems, int SelectedIndex) {
    if (!Form) return;
    constexpr int kBoxes = 25;
    QCheckBox* boxes[kBoxes];
    // All the boxes are hidden first, so a refill with fewer drives leaves none of the former ones
    // showing. A box the form lacks stays null and is skipped below without shifting the others.
    for (int i = 0; i < kBoxes; ++i) {
        boxes[i] = Form->findChild<QCheckBox*>(QStringLiteral("cb%1").arg(i + 1));
        if (boxes[i]) boxes[i]->hide();
    }
    const int shown = static_cast<int>(std::min<std::size_t>(DriveItems.size(), kBoxes));
    for (int i = 0; i < shown; ++i) {
        QCheckBox* box = boxes[i];
        if (!box) continue;
        box->setText(toQ(DriveItems[i].substr(0, 2)));
        box->show();
        if (i == SelectedIndex) box->setChecked(true);
    }
}

void FillDriveBoxes(QWidget* Form) {
    const DriveComboItems d = CurrentDriveItems();
    FillDriveBoxes(Form, d.items, d.selected);
}

// --- search path ---------------------------------------------------------------

void SetSearchPathList(std::vector<std::string> Folders) { searchPathStore() = std::move(Folders); }

const std::vector<std::string>& SearchPathList() { return searchPathStore(); }

// Only Folder is upper-cased here; the lines of the list must already be in upper case or they
// will not match.
bool IsOnSearchPath(const std::string& Folder) {
    const auto& list = searchPathStore();
    // An empty PATH piece gives an empty line, which must match no folder (the
    // current folder reads "" when no drive holds it).
    if (list.empty() || Folder.empty()) return false;
    const std::string upper = upperAZ(Folder);
    return std::find(list.begin(), list.end(), upper) != list.end();
}

// --- file types ----------------------------------------------------------------

std::string GetFileTypeName(const std::string& Ext) { return GetFileTypeName(Ext, plat::ClassesRoot::instance()); }

// Follows two links: the extension's default value names a class, and the class's default value is
// the description.
std::string GetFileTypeName(const std::string& Ext, const plat::ClassesRoot& Root) {
    if (Ext.empty()) return {};
    const std::string fileClass = Root.defaultValue(Ext).value_or(std::string());
    const std::string description = fileClass.empty() ? std::string() : Root.defaultValue(fileClass).value_or(std::string());
    std::string result = description.empty() ? fileClass : description;
    // An extension holding "*" gets no made-up name, so ".*" yields an empty text, while an
    // unregistered ".xyz" becomes "XYZ File".
    if (result.empty() && Ext.find('*') == std::string::npos) result = upperAZ(Ext.substr(1)) + " File";
    return result;
}

void FillWildcardList(std::vector<std::string>& Items, const plat::ClassesRoot& Root) {
    // Only extension keys of one to four letters after the dot are listed.
    std::vector<std::string> exts;
    for (const auto& name : Root.keyNames())
        if (!name.empty() && name[0] == '.' && name.size() <= 5) exts.push_back(name);
    const auto lessIgnoringCase = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Comparing as unsigned puts bytes above 127 after the ASCII ones, whether or not char
            // is signed.
            return static_cast<unsigned char>(lowerAZ(x)) < static_cast<unsigned char>(lowerAZ(y));
        });
    };
    // unique drops only neighbours, so the sort must come first and use the same comparison. Being
    // stable, it keeps whichever spelling keyNames gave first.
    std::stable_sort(exts.begin(), exts.end(), lessIgnoringCase);
    // ".c" and ".C" can both be keys here; as masks they are one choice.
    exts.erase(std::unique(exts.begin(), exts.end(),
                           [&](const std::string& a, const std::string& b) {
                               return !lessIgnoringCase(a, b) && !lessIgnoringCase(b, a);
                           }),
               exts.end());
    Items.clear();
    Items.reserve(exts.size() + 1);
    Items.push_back("*.*");
    for (const auto& e : exts) Items.push_back("*" + e);
}

void FillWildcardList(std::vector<std::string>& Items) { FillWildcardList(Items, plat::ClassesRoot::instance()); }

void FillWildcardList(QStringList& Items) {
    std::vector<std::string> items;
    FillWildcardList(items);
    Items.clear();
    Items.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& s : items) Items.push_back(toQ(s));
}

void RefillWildcardBox(QComboBox* Box, const QString& EmptyText) {
    QStringList patterns;
    FillWildcardList(patterns);
    // The blocker lasts to the end of the function, so it covers the clearing, the refill and the
    // restored text alike.
    const QSignalBlocker block(Box);
    // Has to be read before clear(), which empties the edit text; it is put back last because
    // adding items to an empty box selects the first one.
    const QString text = Box->currentText();
    Box->clear();
    Box->addItems(patterns);
    Box->setEditText(text.isEmpty() ? EmptyText : text);
}

std::string WildcardDescription(const std::string& Pattern) {
    if (Pattern == "*.*") return "All files";
    // substr(1) throws on an empty string, hence the separate case. "*.txt" is looked up as
    // ".txt".
    return GetFileTypeName(Pattern.empty() ? std::string() : Pattern.substr(1));
}

// --- message boxes -------------------------------------------------------------

void ShowError(const QString& Msg) {
    // The beep has to come first, as messageDlg returns only when the box is closed.
    dialogs().beep(BeepKind::Exclamation);
    dialogs().messageDlg(Msg, MsgDlgType::Error, mbOK);
}

void ShowWarning(const QString& Msg) {
    dialogs().beep(BeepKind::Hand);
    dialogs().messageDlg(Msg, MsgDlgType::Warning, mbOK);
}

void ShowInfo(const QString& Msg) { dialogs().messageDlg(Msg, MsgDlgType::Information, mbOK); }

void ShowError(const std::string& Msg) { ShowError(toQ(Msg)); }
void ShowWarning(const std::string& Msg) { ShowWarning(toQ(Msg)); }
void ShowInfo(const std::string& Msg) { ShowInfo(toQ(Msg)); }
// A null pointer is shown as an empty message.
void ShowError(const char* Msg) { ShowError(toQ(Msg ? Msg : "")); }
void ShowWarning(const char* Msg) { ShowWarning(toQ(Msg ? Msg : "")); }
void ShowInfo(const char* Msg) { ShowInfo(toQ(Msg ? Msg : "")); }

// --- printable strings -----------------------------------------------------------

bool IsLetter(unsigned char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool IsDigit(unsigned char C) { return C >= '0' && C <= '9'; }
bool IsLetterOrDigit(unsigned char C) { return IsLetter(C) || IsDigit(C); }

// Counting goes on after the list is full, so Found above Items.size() tells that strings were
// left out. The text is copied, since S may point into a buffer that is about to be reused.
void TFoundStrings::Add(std::string_view S) {
    ++Found;
    if (Items.size() < Capacity) Items.emplace_back(S);
}

void TFoundStrings::Clear() {
    Items.clear();
    Found = 0;
}

namespace {
// The bytes a printable string is made of: letters, digits and the blank.
const std::array<bool, 256> kStringByte = [] {
    std::array<bool, 256> t{};
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = IsLetterOrDigit(static_cast<unsigned char>(c)) || c == ' ';
    return t;
}();
}  // namespace

// With MinLen 3 and MaxLen 5, runs of 4 to 6 bytes are added, while 3 or 7 bytes are not. The
// upper bound is computed in 64 bits, so the largest MaxLen does not overflow.
void ExtractStrings(const unsigned char* Block, int Count, std::int32_t MinLen, std::int32_t MaxLen, TFoundStrings& Lines) {
    // The run text is the run's first MaxLen + 1 bytes; a run lies within the
    // block, so it is taken from there when the run ends.
    const std::int64_t keep = static_cast<std::int64_t>(MaxLen) + 1;
    int start = 0;
    for (int i = 0; i < Count; ++i) {
        if (kStringByte[Block[i]]) continue;
        // A longer run is dropped whole, not cut.
        const std::int64_t length = i - start;
        // Two neighbouring bytes outside the set make a run of length 0, which a MinLen of 0 or
        // more keeps out.
        if (MinLen < length && length <= keep)
            Lines.Add(std::string_view(reinterpret_cast<const char*>(Block) + start, static_cast<std::size_t>(length)));
        start = i + 1;
    }
}

bool LoadFileStrings(const std::string& FileName, TFoundStrings& Lines, std::int32_t MinLen, std::int32_t MaxLen,
                     const std::function<bool()>& Poll) {
    plat::ReadOnlyFile file;
    if (!file.open(FileName)) {
        ShowError("Could not open file " + FileName);
        return false;
    }
    Lines.Clear();
    // Large reads cut into the same 2048-byte blocks that reads of 2048 bytes give.
    constexpr int kBlock = 2048;
    std::vector<unsigned char> buffer(512 * kBlock);
    for (;;) {
        const std::int64_t got = file.read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        if (got <= 0) break;
        // Each block is scanned on its own. Of a run over bytes 2040 to 2059, the first 8 bytes
        // are dropped with their block and the other 12 are judged as a run of the next.
        for (std::int64_t at = 0; at < got; at += kBlock)
            ExtractStrings(buffer.data() + at, static_cast<int>(std::min<std::int64_t>(kBlock, got - at)), MinLen, MaxLen, Lines);
        // Asked once per read of up to 1 MiB. A stopped scan still returns true and keeps what it
        // has found.
        if (Poll && !Poll()) break;
    }
    return true;
}
