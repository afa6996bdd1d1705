#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "diskspace/gridsort.h"
#include "platform/grid.h"
#include "platform/localefmt.h"

using plat::GridObject;
using plat::SharedText;

namespace {

struct LocaleScope {
    explicit LocaleScope(const char* name) { plat::setLocale(QLocale(QString::fromLatin1(name))); }
    ~LocaleScope() { plat::resetLocale(); }
};

// A grid of two columns: the key and a label naming the row. Each row's
// object carries the label as its name, so a row that moved whole still
// matches its object.
void fill(TStringGrid& g, const std::vector<std::string>& keys) {
    g.setColCount(2);
    g.setRowCount(static_cast<std::int64_t>(keys.size()) + 1);
    g.setRowLine(0, SharedText("Key\tLabel"));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string label = std::to_string(i + 1);
        label.insert(0, 1, 'r');
        GridObject o;
        o.folder = SharedText("C:\\DIR");
        o.name = SharedText(label);
        o.size = static_cast<std::int64_t>(i + 1);
        g.setRowLine(static_cast<std::int64_t>(i + 1), SharedText(keys[i] + "\t" + label), o);
    }
}

std::vector<std::string> column(const TStringGrid& g, std::int64_t col) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r < g.RowCount(); ++r) out.push_back(g.Cells(col, r));
    return out;
}

// Labels in grid order, after checking that every row's object is its own.
std::vector<std::string> labels(const TStringGrid& g) {
    std::vector<std::string> out;
    for (std::int64_t r = 1; r < g.RowCount(); ++r) {
        EXPECT_EQ(g.Objects(r).name.str(), g.Cells(1, r)) << "row " << r << " lost its object";
        out.push_back(g.Cells(1, r));
    }
    return out;
}

enum class Kind { Text, Number, Date };

void sortBy(Kind kind, TStringGrid& g, bool descending) {
    const std::int64_t last = g.RowCount() - 1;
    switch (kind) {
    case Kind::Text: SortGridByText(g, 1, last, 0, descending); break;
    case Kind::Number: SortGridByNumber(g, 1, last, 0, descending); break;
    case Kind::Date: SortGridByDate(g, 1, last, 0, descending); break;
    }
}

using Labels = std::vector<std::string>;

}  // namespace

TEST(GridSort, OrdersOfSmallAndEqualKeyRanges) {
    struct Case {
        const char* what;
        Kind kind;
        bool descending;
        std::vector<std::string> keys;
        Labels expect;
    };
    const Case cases[] = {
        {"one row", Kind::Text, false, {"x"}, {"r1"}},
        {"one row, number", Kind::Number, true, {"5"}, {"r1"}},
        {"one row, date", Kind::Date, false, {""}, {"r1"}},
        // At most 5 rows of text are bubble sorted: case ignored, equal rows keep their order.
        {"b A a B up", Kind::Text, false, {"b", "A", "a", "B"}, {"r2", "r3", "r1", "r4"}},
        {"b A a B down", Kind::Text, true, {"b", "A", "a", "B"}, {"r1", "r4", "r2", "r3"}},
        // Six equal keys go through the partition: it exchanges them pairwise
        // from both ends, and the two halves of three are bubble sorted as they are.
        {"six equal texts", Kind::Text, false, {"x", "X", "x", "X", "x", "X"}, {"r6", "r5", "r4", "r3", "r2", "r1"}},
        // Number keys have no bubble sort: each half of three is partitioned again.
        {"six equal numbers", Kind::Number, false, {"1", "1", "1", "1", "1", "1"}, {"r4", "r5", "r6", "r1", "r2", "r3"}},
        {"six equal dates", Kind::Date, true, {"", "", "", "", "", ""}, {"r4", "r5", "r6", "r1", "r2", "r3"}},
        // Only a to z are upper-cased and bytes compare as unsigned: "a" counts
        // as "A", so "_" comes after it, and a non-ASCII letter after all;
        // a prefix comes first.
        {"bytes and prefixes", Kind::Text, false, {"b", "Z", "\xC3\xA4", "ab", "_", "1", "a"},
         {"r6", "r7", "r4", "r1", "r2", "r5", "r3"}},
        // Right-aligned whole numbers of one width sort by value as text.
        {"fixed-width numbers as text", Kind::Text, true,
         {"   12", "    7", "99999", "  100", "    0", "12345", "   99"},
         {"r3", "r6", "r4", "r7", "r1", "r2", "r5"}},
        {"1,234 999 empty down", Kind::Number, true, {"999", "", "1,234"}, {"r3", "r1", "r2"}},
        {"1,234 999 empty up", Kind::Number, false, {"999", "", "1,234"}, {"r2", "r1", "r3"}},
        {"numbers read, not compared as text", Kind::Number, false,
         {"10", "9", "-2.5", "1,000,000", "0.25", "abc", "100"},
         {"r3", "r6", "r5", "r2", "r1", "r7", "r4"}},
        // An empty date is 1 January 1900: first going up, last going down.
        {"dates up", Kind::Date, false, {"6/15/2005", "", "12/31/1999", "1/1/2000", "3/4/1998"},
         {"r2", "r5", "r3", "r4", "r1"}},
        {"dates down", Kind::Date, true, {"6/15/2005", "", "12/31/1999", "1/1/2000", "3/4/1998"},
         {"r1", "r4", "r3", "r5", "r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TStringGrid g;
        fill(g, c.keys);
        sortBy(c.kind, g, c.descending);
        EXPECT_EQ(labels(g), c.expect);
        EXPECT_EQ(g.Cells(0, 0), "Key") << "the header never moves";
    }
}

TEST(GridSort, GermanNumbersAndDatesOnBothSidesOf2000) {
    LocaleScope de("de_DE");
    {
        TStringGrid g;
        fill(g, {"999,75", "1.234,5", "-3", "", "12", "1.000.000", "0,5"});
        SortGridByNumber(g, 1, g.RowCount() - 1, 0, true);
        EXPECT_EQ(column(g, 0), (Labels{"1.000.000", "1.234,5", "999,75", "12", "0,5", "", "-3"}));
        labels(g);
    }
    {
        // Texts as the grids show them: four-digit years.
        const std::string d2005 = plat::formatShortDate(2005, 6, 15), d1999 = plat::formatShortDate(1999, 12, 31),
                          d2000 = plat::formatShortDate(2000, 1, 1), d1998 = plat::formatShortDate(1998, 3, 4),
                          d2026 = plat::formatShortDate(2026, 12, 16), d1980 = plat::formatShortDate(1980, 1, 1);
        ASSERT_EQ(d2005, "15.06.2005");
        TStringGrid g;
        fill(g, {d2005, d1999, "", d2026, d2000, d1998, d1980});
        SortGridByDate(g, 1, g.RowCount() - 1, 0, false);
        EXPECT_EQ(column(g, 0), (Labels{"", d1980, d1998, d1999, d2000, d2005, d2026}));
        SortGridByDate(g, 1, g.RowCount() - 1, 0, true);
        EXPECT_EQ(column(g, 0), (Labels{d2026, d2005, d2000, d1999, d1998, d1980, ""}));
        labels(g);
    }
}

TEST(GridSort, ParseNumberFollowsTheLocale) {
    struct Case {
        const char* locale;
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"en_US", "1,234", 1234},
        {"en_US", "-1,234.5", -1234.5},
        {"en_US", "  42 ", 42},
        {"en_US", "1e3", 1000},
        {"en_US", ".5", 0.5},
        {"en_US", "5,368,709,120", 5368709120.0},
        {"de_DE", "1.234", 1234},
        {"de_DE", "1.234,5", 1234.5},
        {"de_DE", "1,5", 1.5},
        {"de_DE", "1.5", 15},  // "." is only a thousands separator there
        {"en_US", "", 0},
        {"en_US", "???", 0},
        {"en_US", "12a", 0},
        {"en_US", "   12 K", 0},
        {"en_US", "-", 0},
        {"en_US", "1e", 0},
        {"en_US", "inf", 0},
        {"en_US", "nan", 0},
        {"en_US", "1e999", 0},
        {"de_DE", "1,234.5", 1.2345},  // the points go, the comma is the decimal one
    };
    for (const Case& c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_DOUBLE_EQ(ParseNumber(c.text), c.value) << c.locale << " \"" << c.text << "\"";
    }
    // A separator that is not a plain character, as the French locale's.
    LocaleScope fr("fr_FR");
    const std::string text = plat::formatThousands(1234567) + plat::decimalSeparator() + "25";
    EXPECT_DOUBLE_EQ(ParseNumber(text), 1234567.25) << text;
}

TEST(GridSort, ParseDateGivesDayNumbers) {
    struct Case {
        const char* locale;
        const char* text;
        double value;
    };
    const double firstOf1900 = 2;  // days counted from 30 December 1899
    const Case cases[] = {
        {"en_US", "12/30/1899", 0},
        {"en_US", "1/1/1900", firstOf1900},
        {"en_US", "3/1/1900", 61},
        {"en_US", "1/1/2000", 36526},
        {"en_US", "12/16/2026", 46372},
        {"en_US", "02/29/2000", 36585},
        {"en_US", " 1/1/2000 ", 36526},
        {"de_DE", "01.01.2000", 36526},
        {"de_DE", "16.12.2026", 46372},
        {"en_US", "", firstOf1900},
        {"en_US", "2/29/1900", firstOf1900},
        {"en_US", "13/1/2000", firstOf1900},
        {"en_US", "1/1/0", firstOf1900},  // there is no year 0
        {"en_US", "1/1/2000 junk", firstOf1900},
        {"en_US", "???", firstOf1900},
        {"de_DE", "1/1/2000", firstOf1900},
        // Locales whose short dates name the month.
        {"C", "1 Jan 2000", 36526},
        {"C", "16 Dec 2026", 46372},
        {"C", "16 Dez 2026", firstOf1900},
    };
    for (const Case& c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_DOUBLE_EQ(ParseDate(c.text), c.value) << c.locale << " \"" << c.text << "\"";
    }
    // The same reader for a date field, which must tell a text that is no date.
    for (const Case& c : cases) {
        LocaleScope scope(c.locale);
        double value = -1;
        const bool isDate = TryParseDate(c.text, value);
        EXPECT_EQ(isDate, c.value != firstOf1900 || std::string_view(c.text) == "1/1/1900")
            << c.locale << " \"" << c.text << "\"";
        EXPECT_DOUBLE_EQ(value, isDate ? c.value : -1) << c.locale << " \"" << c.text << "\"";
    }
}

// Whatever the user's locale, a date the grids show reads back as itself.
TEST(GridSort, EveryLocalesShortDatesReadBack) {
    const auto all = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& loc : all) {
        plat::setLocale(loc);
        for (const auto& [y, m, d, value] : {std::tuple{1999, 12, 31, 36525.0}, std::tuple{2005, 6, 15, 38518.0}}) {
            const std::string text = plat::formatShortDate(y, m, d);
            EXPECT_DOUBLE_EQ(ParseDate(text), value) << loc.name().toStdString() << " \"" << text << "\"";
        }
    }
    plat::resetLocale();
}

TEST(GridSort, MarksAndPathsMoveWithTheirRows) {
    for (Kind kind : {Kind::Text, Kind::Number, Kind::Date}) {
        TStringGrid g;
        fill(g, {"3", "1", "2", "7", "5", "6", "4"});
        if (kind == Kind::Date) {
            for (std::int64_t r = 1; r < g.RowCount(); ++r)
                g.setCells(0, r, plat::formatShortDate(2000 + std::stoi(g.Cells(0, r)), 1, 1));
        }
        g.gridModel().setMarked(4, true);  // key 7, label r4
        g.gridModel().setMarked(2, true);  // key 1, label r2
        sortBy(kind, g, false);
        EXPECT_EQ(labels(g), (Labels{"r2", "r3", "r1", "r7", "r5", "r6", "r4"}));
        for (std::int64_t r = 1; r < g.RowCount(); ++r) {
            const bool shouldBe = g.Cells(1, r) == "r4" || g.Cells(1, r) == "r2";
            EXPECT_EQ(g.Objects(r).marked, shouldBe) << g.Cells(1, r);
            EXPECT_EQ(g.Objects(r).path(), "C:\\DIR\\" + g.Cells(1, r));
        }
    }
}

TEST(GridSort, OnlyTheRangeMoves) {
    TStringGrid g;
    fill(g, {"9", "5", "4", "3", "0"});
    SortGridByNumber(g, 2, 4, 0, false);
    EXPECT_EQ(labels(g), (Labels{"r1", "r4", "r3", "r2", "r5"}));
    SortGridByText(g, 2, 2, 0, false);  // a range of one row
    EXPECT_EQ(labels(g), (Labels{"r1", "r4", "r3", "r2", "r5"}));
    EXPECT_THROW(SortGridByText(g, 1, 6, 0, false), std::out_of_range);
    EXPECT_THROW(SortGridByDate(g, 1, 5, -1, false), std::out_of_range);
}

// Many rows with many equal keys: ordered, and every row still whole.
TEST(GridSort, LargeGridsComeOutOrdered) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 300);
    std::vector<std::string> keys;
    for (int i = 0; i < 20000; ++i) keys.push_back(std::to_string(pick(rng)));
    for (Kind kind : {Kind::Text, Kind::Number}) {
        for (bool descending : {false, true}) {
            TStringGrid g;
            fill(g, keys);
            sortBy(kind, g, descending);
            labels(g);
            const auto col = column(g, 0);
            for (std::size_t i = 1; i < col.size(); ++i) {
                const bool ordered = kind == Kind::Text ? (descending ? col[i - 1] >= col[i] : col[i - 1] <= col[i])
                                                        : (descending ? std::stoi(col[i - 1]) >= std::stoi(col[i])
                                                                      : std::stoi(col[i - 1]) <= std::stoi(col[i]));
                ASSERT_TRUE(ordered) << "rows " << i << " and " << i + 1;
            }
        }
    }
}
