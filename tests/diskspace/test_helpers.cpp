// The shared helpers: number, size, field, date and time texts, drives and the
// drive check boxes, search path, file types and the three message boxes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLocale>
#include <QWidget>
#include <climits>
#include <functional>
#include <map>
#include <set>
#include <memory>

#include "common/fixture.h"
#include "diskspace/helpers.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/filetypes.h"
#include "platform/localefmt.h"
#include "platform/winpath.h"

namespace {

// Puts a locale in for a scope.
class ScopedLocale {
public:
    // Installs a process-wide setting rather than passing a value, so the formatting calls made
    // while the object lives pick it up without an argument.
    explicit ScopedLocale(const QLocale& loc) { plat::setLocale(loc); }
    // Goes back to the default locale, not to the one in force before. An inner scope would
    // therefore also end the effect of an outer one.
    ~ScopedLocale() { plat::resetLocale(); }
};

// Puts a search-path list in for a scope.
class ScopedSearchPath {
public:
    // Replaces the whole list. The destructor leaves an empty list instead of the earlier one, so
    // these scopes must not be nested either.
    explicit ScopedSearchPath(std::vector<std::string> list) { SetSearchPathList(std::move(list)); }
    ~ScopedSearchPath() { SetSearchPathList({}); }
};

// Packs a date and time into the 32-bit DOS form: date in the high 16 bits, time in the low 16.
// Nothing is range-checked, and the tests rely on that to build invalid values: month 13, hour 24,
// minute 60 and second 62 still fit their bit fields, so they don't spill into a neighbour.
std::int32_t dos(int y, int mo, int d, int h, int mi, int s) {
    // The year counts from 1980 in the top seven bits, then come four bits of month and five of
    // day. 1 January 1980 gives 0, 1 and 1, which is 1 << 5 | 1 = 33.
    const std::uint32_t date = (static_cast<std::uint32_t>(y - 1980) << 9) | (mo << 5) | d;
    // Seconds are stored in steps of two, so an odd second is rounded down. The cases use even
    // seconds to get back exactly what they put in; 62 becomes 31, the largest value five bits
    // hold.
    const std::uint32_t time = (h << 11) | (mi << 5) | (s / 2);
    // From 2044 on the year offset reaches 64, which sets bit 31 and makes the signed result
    // negative. The year 2107 case covers such a value.
    return static_cast<std::int32_t>((date << 16) | time);
}

// ---------------------------------------------------------------------------

TEST(FormatThousands, GroupsDigitsInTheLocaleWithoutDecimals) {
    struct Case {
        QLocale::Language lang;
        QLocale::Country country;
        std::int64_t value;
        std::string expected;
    };
    const Case cases[] = {
        {QLocale::English, QLocale::UnitedStates, 0, "0"},
        {QLocale::English, QLocale::UnitedStates, 999, "999"},
        {QLocale::English, QLocale::UnitedStates, 1000, "1,000"},
        {QLocale::English, QLocale::UnitedStates, -1234, "-1,234"},
        {QLocale::English, QLocale::UnitedStates, 1234567, "1,234,567"},
        {QLocale::English, QLocale::UnitedStates, 5368709120LL, "5,368,709,120"},  // 5 GiB
        {QLocale::English, QLocale::UnitedStates, INT64_MAX, "9,223,372,036,854,775,807"},
        // A locale whose decimal separator is a comma groups with a point.
        {QLocale::German, QLocale::Germany, 0, "0"},
        {QLocale::German, QLocale::Germany, 999, "999"},
        {QLocale::German, QLocale::Germany, 1000, "1.000"},
        {QLocale::German, QLocale::Germany, -1234, "-1.234"},
        {QLocale::German, QLocale::Germany, 5368709120LL, "5.368.709.120"},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so the locale is reset before the next row runs, whichever
        // language that row uses.
        ScopedLocale loc(QLocale(c.lang, c.country));
        EXPECT_EQ(FormatThousands(c.value), c.expected) << c.value << " in " << QLocale(c.lang, c.country).name().toStdString();
    }
}

TEST(FormatSizeK, PadsWholeKAndShowsTenthsBelowOneK) {
    struct Case {
        std::int64_t k, bytes;
        std::string expected;
    };
    // Two layouts are pinned. Whole K are right-aligned to five characters, and bytes past the
    // last full K are dropped, so 7 * 1024 + 5 still gives 7. Below one K the text is eight
    // characters wide with one decimal that is cut, not rounded: 1023 bytes are 0.999 K and show
    // as 0.9. The step from 0.1 to 0.2 lies between 205 and 206 bytes.
    const Case cases[] = {
        {0, 0, "     0.0"},      // empty file
        {0, 1, "     0.1"},      // any byte shows a tenth
        {0, 50, "     0.1"},
        {0, 205, "     0.1"},
        {0, 206, "     0.2"},
        {0, 1023, "     0.9"},
        {1, 1024, "    1"},
        {7, 7 * 1024 + 5, "    7"},
        {99999, 99999LL * 1024, "99999"},
        {123456, 123456LL * 1024, "123456"},      // neither padded nor cut
        {5242880, 5368709120LL, "5242880"},       // 5 GiB keeps its true size
        {4294967296LL, 4398046511104LL, "4294967296"},  // past 32 bits of K
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSizeK(c.k, c.bytes), c.expected) << c.k << " K, " << c.bytes << " bytes";
}

TEST(GetTabField, ReturnsTheNthTabSeparatedField) {
    struct Case {
        std::string line;
        int n;
        std::string expected;
    };
    // Fields count from 1. A number below 1 or past the last field gives an empty text, the same
    // as a field that is present but empty, so a caller can't tell the two apart. Two TABs in a
    // row enclose an empty field instead of acting as one separator, and blanks inside a field are
    // kept.
    const Case cases[] = {
        {"a\tb\tc", 1, "a"},
        {"a\tb\tc", 2, "b"},
        {"a\tb\tc", 3, "c"},
        {"a\tb\tc", 4, ""},
        {"a\tb\tc", 0, ""},
        {"a\tb\tc", -1, ""},
        {"abc", 1, "abc"},  // no TAB: the line is field 1
        {"abc", 2, ""},
        {"", 1, ""},
        {"\tb", 1, ""},
        {"\tb", 2, "b"},
        {"a\t\tc", 2, ""},
        {"a\t\tc", 3, "c"},
        {"a\t", 2, ""},
        {"a\t", 3, ""},
        {"name  x\t  12\tC:\\DIR*(SEARCHPATH)*", 3, "C:\\DIR*(SEARCHPATH)*"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetTabField(c.line, c.n), c.expected) << "line '" << c.line << "' field " << c.n;
}

TEST(JoinPath, PutsExactlyOneBackslashBetween) {
    struct Case {
        std::string folder, name, expected;
    };
    // A backslash is added only where the folder doesn't end in one. That also holds for a bare
    // "C:", which becomes the root, and for an empty name, which leaves the folder with a trailing
    // backslash. Backslashes inside the name stay as they are.
    const Case cases[] = {
        {"C:\\", "A.TXT", "C:\\A.TXT"},
        {"C:\\DIR", "A.TXT", "C:\\DIR\\A.TXT"},
        {"C:\\DIR\\", "A.TXT", "C:\\DIR\\A.TXT"},
        {"C:", "A.TXT", "C:\\A.TXT"},
        {"C:\\DIR", "", "C:\\DIR\\"},
        {"C:\\DIR", "SUB\\A.TXT", "C:\\DIR\\SUB\\A.TXT"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(StrToIntOrZero, ReadsDecimalAndHexElseZero) {
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    // Zero stands for every text that can't be read, so a result of 0 doesn't show whether the
    // text was valid. Leading blanks are accepted but a leading TAB is not, and a sign must touch
    // its digits. Decimal values outside the signed 32-bit range give 0 instead of wrapping, while
    // eight hex digits may fill all 32 bits. A minus sign also works before hex: "-$10" is -16.
    const Case cases[] = {
        {"12", 12},
        {"12a", 0},
        {"", 0},
        {"007", 7},
        {"   12", 12},  // leading blanks
        {"12 ", 0},     // trailing blanks are not a number
        {"\t12", 0},
        {"1 2", 0},
        {"-12", -12},
        {"+12", 12},
        {"- 12", 0},
        {"-", 0},
        {" ", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"-$10", -16},
        {"$", 0},
        {"$G", 0},
        {"0x10", 0},
        {"2147483647", INT_MAX},
        {"2147483648", 0},
        {"-2147483648", INT_MIN},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"$7FFFFFFF", INT_MAX},
        {"$FFFFFFFF", -1},  // hex is the 32-bit pattern
        {"$100000000", 0},
        {"1.5", 0},
        {"1,000", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToIntOrZero(c.text), c.expected) << "'" << c.text << "'";
}

// ---------------------------------------------------------------------------

TEST(GetEntryKind, DotEntriesFoldersAndFiles) {
    struct Case {
        std::string name;
        int attr;
        int expected;
    };
    // The result codes are 0 for a folder, 1 for the two dot entries and 2 for anything else. A
    // leading dot alone doesn't make a dot entry: ".hidden" is an ordinary folder, and "..." with
    // a file attribute is a file.
    const Case cases[] = {
        {".", faDirectory, 1},
        {"..", faDirectory, 1},
        {"DIR", faDirectory, 0},
        {".hidden", faDirectory | faHidden, 0},
        {"A.TXT", faArchive, 2},
        {"...", faArchive, 2},
        {"LINK", faSysFile, 2},
    };
    for (const auto& c : cases) {
        TSearchRec rec;
        rec.Name = c.name;
        rec.Attr = c.attr;
        EXPECT_EQ(GetEntryKind(rec), c.expected) << c.name;
    }
}

TEST(GetEntryKind, EntriesOfARealFolder) {
    TempTree tree;
    tree.mkdir("dir/sub");
    tree.write("dir/file.txt", "x");
    // Drive C is the root of the temporary tree, so C:\dir in the search below is the folder "dir"
    // made above.
    ScopedDrives drives({{'C', tree.root()}});
    std::map<std::string, int> kinds;
    TSearchRec rec;
    // FindFirst and FindNext return 0 as long as there is an entry, and any other value ends the
    // loop. Collecting into a map makes the comparison independent of the order in which the file
    // system lists the entries.
    for (int rc = FindFirst("C:\\dir\\*.*", faAnyFile, rec); rc == 0; rc = FindNext(rec)) kinds[rec.Name] = GetEntryKind(rec);
    FindClose(rec);
    const std::map<std::string, int> expected = {{".", 1}, {"..", 1}, {"sub", 0}, {"file.txt", 2}};
    EXPECT_EQ(kinds, expected);
}

// Zero and invalid values take different paths. Zero gives an empty date, while a non-zero value
// with any part out of range gives 1/1/1980; both show noon as the time. One bad part spoils both
// texts: with hour 24 the valid date 5 May 2001 is lost too. "time only" has month and day 0 but
// is not zero as a whole, so it counts as invalid. No locale is set here, so the expected texts
// rest on the default one.
TEST(DosDateTimeText, ValidInvalidAndZeroValues) {
    struct Case {
        const char* what;
        std::int32_t value;
        std::string date, time;
    };
    const Case cases[] = {
        {"zero", 0, "", "12:00:00 PM"},
        {"valid", dos(2026, 12, 16, 22, 18, 48), "12/16/2026", "10:18:48 PM"},
        {"first day", dos(1980, 1, 1, 0, 0, 0), "1/1/1980", "12:00:00 AM"},
        {"last year", dos(2107, 12, 31, 23, 59, 58), "12/31/2107", "11:59:58 PM"},
        {"month 13", dos(2001, 13, 1, 8, 0, 0), "1/1/1980", "12:00:00 PM"},
        {"February 30", dos(2001, 2, 30, 8, 0, 0), "1/1/1980", "12:00:00 PM"},
        {"day 0", dos(2001, 5, 0, 8, 0, 0), "1/1/1980", "12:00:00 PM"},
        {"hour 24", dos(2001, 5, 5, 24, 0, 0), "1/1/1980", "12:00:00 PM"},
        {"minute 60", dos(2001, 5, 5, 1, 60, 0), "1/1/1980", "12:00:00 PM"},
        {"second 62", dos(2001, 5, 5, 1, 0, 62), "1/1/1980", "12:00:00 PM"},
        {"time only", dos(1980, 0, 0, 9, 30, 0), "1/1/1980", "12:00:00 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosDateToText(c.value), c.date) << c.what;
        EXPECT_EQ(DosTimeToText(c.value), c.time) << c.what;
    }
}

TEST(DosDateTimeText, FollowsTheLocale) {
    ScopedLocale loc(QLocale(QLocale::German, QLocale::Germany));
    const std::int32_t v = dos(2026, 12, 16, 22, 18, 48);
    // The expected text comes from the platform formatter, so this pins that both use the same
    // locale and not one fixed German spelling. The check for "2026" below keeps a two-digit year
    // from passing when both sides agree on it.
    EXPECT_EQ(DosDateToText(v), plat::formatShortDate(2026, 12, 16));
    EXPECT_NE(DosDateToText(v).find("2026"), std::string::npos);  // four-digit year
    EXPECT_EQ(DosTimeToText(v), plat::formatLongTime(22, 18, 48));
    EXPECT_EQ(DosTimeToText(0), plat::formatLongTime(12, 0, 0));
}

TEST(DosTimeReaders, EachTakesItsOwnFileTime) {
    // UTC time zone (the test main pins it): local time equals UTC.
    const std::int64_t write = plat::unixToFileTime(1781648328, 0);   // 2026-06-16 22:18:48
    // Both instants have even seconds, 0 here and 48 above, so converting them to DOS time loses
    // nothing.
    const std::int64_t access = plat::unixToFileTime(946684800, 0);   // 2000-01-01 00:00:00
    // The DOS year field can't hold a year before 1980, so the readers are expected to return 0
    // for this one.
    const std::int64_t before1980 = plat::unixToFileTime(100, 0);     // 1970
    struct Case {
        const char* what;
        TWin32FindData fd;
        std::int32_t write, access, creation;
    };
    // The three file times are given in the order creation, last access, last write, while the
    // expected values start with the write time. In the first row creation and access are equal,
    // so a reader that mixed up those two would be caught only by the second row, where creation
    // is 0.
    const Case cases[] = {
        {"all three", {access, access, write}, dos(2026, 6, 16, 22, 18, 48), dos(2000, 1, 1, 0, 0, 0), dos(2000, 1, 1, 0, 0, 0)},
        {"creation not recorded", {0, access, write}, dos(2026, 6, 16, 22, 18, 48), dos(2000, 1, 1, 0, 0, 0), 0},
        {"before 1980", {before1980, before1980, before1980}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetLastWriteDosTime(c.fd), c.write) << c.what;
        EXPECT_EQ(GetLastAccessDosTime(c.fd), c.access) << c.what;
        EXPECT_EQ(GetCreationDosTime(c.fd), c.creation) << c.what;
    }
}

// ---------------------------------------------------------------------------

TEST(IsDriveReady, MappedMissingAndUnmappedDrives) {
    TempTree tree;
    tree.mkdir("c");
    // E is mapped to a folder that is never created. This keeps a drive that is known but not
    // ready apart from Q, which has no mapping at all.
    ScopedDrives drives({{'C', tree.path("c")}, {'E', tree.path("gone")}});
    struct Case {
        char letter;
        bool ready;
    };
    const Case cases[] = {
        {'C', true}, {'c', true},    // mapped fixture drive, either case
        {'E', false}, {'e', false},  // mapped, folder missing
        {'Q', false}, {'q', false},  // no such drive
    };
    for (const auto& c : cases) EXPECT_EQ(IsDriveReady(c.letter), c.ready) << c.letter;
}

TEST(IsDriveReady, ANonLetterIsNotAValidDriveId) {
    // '@', '[', '`' and '{' are the direct neighbours of A, Z, a and z in ASCII, so a range check
    // that is off by one at either end fails here. The last value lies outside ASCII and is
    // negative where char is signed.
    for (char c : {'1', '0', '@', '[', '`', '{', ' ', ':', '\0', static_cast<char>(0xC3)}) {
        try {
            IsDriveReady(c);
            // Reached only if the call returned normally. The failure is recorded without leaving
            // the loop, so the remaining characters are still tried.
            ADD_FAILURE() << "no error for character " << static_cast<int>(c);
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Not a valid drive ID");
        }
    }
}

// A scanning window's drive panel: cb1..cb25 on pnlDrives, all unchecked.
struct DriveForm {
    // Owns the panel and, through Qt's parent chain, all the boxes. The pointers in the array are
    // plain references that stay valid as long as this widget.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QCheckBox* boxes[25];
    DriveForm() {
        auto* panel = new QWidget(form.get());
        panel->setObjectName("pnlDrives");
        for (int i = 0; i < 25; ++i) {
            boxes[i] = new QCheckBox(panel);
            // FillDriveBoxes is handed just the form, so the boxes are set apart by their object
            // names. Index 0 is named cb1, and the panel name has to stay in step with the code
            // under test as well.
            boxes[i]->setObjectName(QString("cb%1").arg(i + 1));
        }
    }
    // Takes the number from the object name, 1 to 25, without a range check.
    QCheckBox* cb(int n) const { return boxes[n - 1]; }
};

TEST(FillDriveBoxes, OneBoxPerDriveAtMost25) {
    struct Case {
        const char* what;
        int drives;
        int selected;
        int preChecked;  // box checked before (0: none)
        std::set<int> checked;
    };
    // The selection is a zero-based index into the items while the checked set holds box numbers,
    // so selection 2 means cb3. Index 25 would be cb26, which doesn't exist, so nothing gets
    // checked, and -1 means no selection. A box checked beforehand stays checked: cb3 set before
    // plus selection 0 leaves 1 and 3.
    const Case cases[] = {
        {"26 drives", 26, 2, 0, {3}},
        {"3 drives", 3, 1, 0, {2}},
        {"no selection", 3, -1, 0, {}},
        {"selection beyond 25", 26, 25, 0, {}},
        {"others keep their state", 4, 0, 3, {1, 3}},
        {"no drives", 0, -1, 0, {}},
    };
    for (const auto& c : cases) {
        DriveForm f;
        if (c.preChecked) f.cb(c.preChecked)->setChecked(true);
        std::vector<std::string> items;
        // Builds texts such as "C: [VOL2]" for index 2. The volume part is there to show that the
        // box text keeps just the letter and the colon.
        for (int i = 0; i < c.drives; ++i) items.push_back(std::string(1, char('A' + i)) + ": [VOL" + std::to_string(i) + "]");
        FillDriveBoxes(f.form.get(), items, c.selected);
        for (int n = 1; n <= 25; ++n) {
            const bool shown = n <= c.drives;
            // isHidden tells the box's own state. The form is never shown, so isVisible would be
            // false for every box and prove nothing.
            EXPECT_EQ(!f.cb(n)->isHidden(), shown) << c.what << ": cb" << n;
            if (shown) {
                EXPECT_EQ(f.cb(n)->text().toStdString(), std::string(1, char('A' + n - 1)) + ":") << c.what << ": cb" << n;
            }
            EXPECT_EQ(f.cb(n)->isChecked(), c.checked.count(n) == 1) << c.what << ": cb" << n;
        }
    }
}

TEST(FillDriveBoxes, RefillHidesBoxesOfDrivesThatAreGone) {
    DriveForm f;
    // Three boxes are put in use first, so the second call has to hide cb2 and cb3 itself and
    // can't rely on the state of a new form.
    FillDriveBoxes(f.form.get(), {"C: [A]", "D: [B]", "E: [C]"}, 0);
    FillDriveBoxes(f.form.get(), {"C: [A]"}, 0);
    EXPECT_FALSE(f.cb(1)->isHidden());
    EXPECT_TRUE(f.cb(2)->isHidden());
    EXPECT_TRUE(f.cb(3)->isHidden());
}

TEST(FillDriveBoxes, SystemDrivesWithTheCurrentDriveChecked) {
    TempTree tree;
    tree.mkdir("c");
    tree.mkdir("d");
    ScopedDrives drives({{'C', tree.path("c")}, {'D', tree.path("d")}});
    // Has to come before the items are read, because the selected entry is the current drive.
    // Without it the later expectations mean nothing, hence the assertion that ends the test.
    ASSERT_TRUE(SetCurrentDir("D:\\"));

    const DriveComboItems items = CurrentDriveItems();
    ASSERT_EQ(items.items.size(), 2u);
    EXPECT_EQ(items.items[0].substr(0, 2), "C:");
    EXPECT_EQ(items.items[1].substr(0, 2), "D:");
    // D is the second item, so its index is 1, and the call without items further down has to
    // check cb2.
    EXPECT_EQ(items.selected, 1);

    DriveForm f;
    FillDriveBoxes(f.form.get());
    EXPECT_EQ(f.cb(1)->text(), "C:");
    EXPECT_FALSE(f.cb(1)->isChecked());
    EXPECT_EQ(f.cb(2)->text(), "D:");
    EXPECT_TRUE(f.cb(2)->isChecked());
    EXPECT_TRUE(f.cb(3)->isHidden());
}

// ---------------------------------------------------------------------------

TEST(IsOnSearchPath, WholeUpperCasedTextsOnly) {
    struct Case {
        std::string folder;
        bool expected;
    };
    {
        // The extra block ends this scope before the checks on the empty list. The entries cover a
        // plain folder, one with a trailing backslash, an empty line and a name with a non-ASCII
        // letter, whose two UTF-8 bytes must pass through upper-casing unchanged.
        ScopedSearchPath path({"C:\\BIN", "C:\\TOOLS\\", "", "D:\\\xC3\xA4PPS"});
        const Case cases[] = {
            {"C:\\BIN", true},
            {"c:\\bin", true},
            {"C:\\BIN\\", false},  // trailing backslash on one side only
            {"C:\\TOOLS", false},
            {"C:\\TOOLS\\", true},
            {"C:\\BINX", false},
            {"C:\\", false},
            {"", false},  // an empty line of the list matches no folder
            {"d:\\\xC3\xA4pps", true},  // only a to z change case
        };
        for (const auto& c : cases) EXPECT_EQ(IsOnSearchPath(c.folder), c.expected) << "'" << c.folder << "'";
        // The empty line still counts as an entry; it is kept in the list and merely matches
        // nothing.
        EXPECT_EQ(SearchPathList().size(), 4u);
    }
    EXPECT_TRUE(SearchPathList().empty());
    for (const char* f : {"", "C:\\BIN", "C:\\"}) EXPECT_FALSE(IsOnSearchPath(f)) << "empty list, '" << f << "'";
}

// ---------------------------------------------------------------------------

// A small file-type database: extension globs and per-type descriptions.
struct TypeDatabase {
    // Must be declared before the root: members are initialised in declaration order, and building
    // the root writes into this tree.
    TempTree tree;
    plat::ClassesRoot root;
    // Wraps a body in the XML frame of one type. The texts are inserted without escaping, so they
    // have to be valid XML already.
    static std::string typeFile(const std::string& type, const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<mime-type xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\" type=\"" +
               type + "\">\n" + body + "</mime-type>\n";
    }
    TypeDatabase() : root(build(tree)) {}
    // Static because it runs while the root is still being initialised; it works on the tree it is
    // given and touches no other member.
    static plat::ClassesRoot build(TempTree& tree) {
        // Each line holds a weight, a type, a glob and optionally flags, where "cs" makes the glob
        // case-sensitive. The set is picked for the edge cases: *.c and *.C differ only in case,
        // *.abcd has the longest extension that is still listed, and *.abcde and *.tar.gz are too
        // long.
        tree.write("mime/globs2",
                   "50:text/plain:*.txt\n"
                   "50:text/x-quad:*.abcd\n"
                   "50:text/x-long:*.abcde\n"
                   "50:application/x-bare:*.bare\n"
                   "50:text/x-b:*.b\n"
                   "50:application/x-compress:*.Z\n"
                   "50:text/x-csrc:*.c:cs\n"
                   "50:text/x-c++src:*.C:cs\n"
                   "50:application/x-compressed-tar:*.tar.gz\n");
        tree.write("mime/text/plain.xml", typeFile("text/plain", "  <comment>Text Document</comment>\n"));
        tree.write("mime/text/x-quad.xml", typeFile("text/x-quad", "  <comment>Quad file</comment>\n"));
        tree.write("mime/text/x-long.xml", typeFile("text/x-long", "  <comment>Long file</comment>\n"));
        // Has a glob but no comment element, so the type exists without a description and its name
        // falls back to the type itself.
        tree.write("mime/application/x-bare.xml", typeFile("application/x-bare", "  <glob pattern=\"*.bare\"/>\n"));
        return plat::ClassesRoot::fromMimeFolders({tree.path("mime")});
    }
};

TEST(GetFileTypeName, DescriptionClassOrUpperCasedExtension) {
    TypeDatabase db;
    struct Case {
        std::string ext, expected;
    };
    // The lookup goes from the description to the class name and last to the upper-cased extension
    // plus " File". Text Document is found for .TXT as well, so case doesn't matter there. The
    // description "Long file" exists, but .abcde doesn't reach it because extensions over four
    // characters are not keys. An empty text or a pattern gives an empty name.
    const Case cases[] = {
        {"", ""},
        {".txt", "Text Document"},
        {".TXT", "Text Document"},
        {".abcd", "Quad file"},
        {".bare", "application/x-bare"},  // the class key has no description
        {".xyz", "XYZ File"},             // no key
        {".abcde", "ABCDE File"},         // too long to be a key
        {".tar.gz", "TAR.GZ File"},
        {".\xC3\xA4x", "\xC3\xA4X File"},  // only a to z change case
        {"*.xyz", ""},                      // a pattern is no extension
        {"text/plain", "Text Document"},    // keys are literal names
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileTypeName(c.ext, db.root), c.expected) << "'" << c.ext << "'";
}

TEST(FillWildcardList, AllFilesFirstThenShortExtensionsSortedIgnoringCase) {
    TypeDatabase db;
    // The old entry must be gone afterwards, which shows that the list is replaced and not
    // appended to.
    std::vector<std::string> items = {"left over"};
    FillWildcardList(items, db.root);
    // *.c and *.C merge into one entry. *.Z keeps its capital letter yet sorts last; a plain byte
    // comparison would put it before *.abcd.
    const std::vector<std::string> expected = {"*.*", "*.abcd", "*.b", "*.bare", "*.c", "*.txt", "*.Z"};
    EXPECT_EQ(items, expected);
}

TEST(FillWildcardList, SystemDatabaseIntoComboItems) {
    QStringList items = {"left over"};
    FillWildcardList(items);
    std::vector<std::string> plain;
    // The installed types differ between machines, so no fixed list can be expected. The two
    // overloads are compared with each other instead, and the entries are checked for their
    // general form.
    FillWildcardList(plain);
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front(), "*.*");
    // An assertion, because the loop indexes both lists by the same position.
    ASSERT_EQ(static_cast<std::size_t>(items.size()), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(fromQ(items[static_cast<qsizetype>(i)]), plain[i]);
        if (i > 0) {
            EXPECT_EQ(plain[i].rfind("*.", 0), 0u) << plain[i];
            // Six characters are "*." plus an extension of at most four.
            EXPECT_LE(plain[i].size(), 6u) << plain[i];
        }
    }
}

// ---------------------------------------------------------------------------

TEST(MessageBoxes, KindsBeepsAndTexts) {
    struct Case {
        const char* what;
        std::function<void()> show;
        QString text;
        MsgDlgType type;
        QStringList beeps;
    };
    // Contains a byte that is not valid UTF-8, so the byte overloads have to convert it in the
    // same way as toQ. The lambdas capture the string by reference, so it has to outlive the
    // table.
    const std::string bytes = "bad \xFF name";
    const Case cases[] = {
        {"error", [] { ShowError(QString("Disk full")); }, "Disk full", MsgDlgType::Error, {"exclamation"}},
        {"warning", [] { ShowWarning(QString("There are no files to delete")); }, "There are no files to delete",
         MsgDlgType::Warning, {"hand"}},
        {"info", [] { ShowInfo(QString("Done  ")); }, "Done  ", MsgDlgType::Information, {}},
        {"error bytes", [&] { ShowError(bytes); }, toQ(bytes), MsgDlgType::Error, {"exclamation"}},
        {"warning literal", [] { ShowWarning("Stop"); }, "Stop", MsgDlgType::Warning, {"hand"}},
        {"info bytes", [&] { ShowInfo(bytes); }, toQ(bytes), MsgDlgType::Information, {}},
    };
    for (const auto& c : cases) {
        // A new recorder for each row keeps earlier calls out of the count. It is declared before
        // the scope that installs it and so is destroyed after it.
        ScriptedDialogService svc;
        ScopedDialogService scope(svc);
        c.show();
        // Beeps and boxes are recorded in one list, so a kind with one beep makes two calls and
        // information makes one. The assertion also guarantees that back() below has an element.
        ASSERT_EQ(svc.calls.size(), static_cast<std::size_t>(c.beeps.size() + 1)) << c.what;
        EXPECT_EQ(svc.beeps(), c.beeps) << c.what;
        const auto& msg = svc.calls.back();  // the beep comes before the box
        EXPECT_EQ(msg.kind, "message") << c.what;
        EXPECT_EQ(msg.text, c.text) << c.what;
        EXPECT_EQ(fromQ(msg.text), fromQ(c.text)) << c.what;
        EXPECT_EQ(msg.type, c.type) << c.what;
        EXPECT_EQ(msg.buttons, mbOK) << c.what;
        EXPECT_TRUE(msg.title.isEmpty()) << c.what << ": the kind's own title";
    }
}

}  // namespace

TEST(TryStrToInt64, ReadsBeyond32Bits) {
    struct Case {
        std::string text;
        bool ok;
        std::int64_t value;
    };
    // A full 64-bit range leaves room for values that StrToIntOrZero can't hold: "$FFFFFFFF" is
    // 4294967295 here and -1 there. The sign wraps only at sixteen hex digits, and a seventeenth
    // makes the text invalid. Failure is reported by the return value, so it can't be confused
    // with a real zero.
    const Case cases[] = {
        {"2147483648", true, 2147483648LL},
        {" -99999999999", true, -99999999999LL},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
        {"$FFFFFFFF", true, 4294967295LL},
        {"$FFFFFFFFFFFFFFFF", true, -1},
        {"$10000000000000000", false, 0},
        {"abc", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        std::int64_t v = 0;
        EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << "'" << c.text << "'";
        // The output is compared only after success; what a failed call leaves in it is not
        // pinned.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
    }
}
