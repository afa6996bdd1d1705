/*
 * Checks the shared text type and the string grid, both through the grid's own calls and through
 * the Qt model and accessibility interfaces behind it. Grid rows count the header as row 0,
 * whereas the view's rows begin under it, so grid row r is view row r - 1; many expectations turn
 * on that offset. A row is stored as one tab-separated line and can carry a file object that must
 * travel with it when rows are reordered. The last tests cover column widths, including the width
 * measured for a text in a pinned font and style.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QHeaderView>
#include <QStyleFactory>
#include <memory>

#include "platform/codec.h"
#include "platform/grid.h"

using plat::GridObject;
using plat::SharedText;

namespace {
// Sets only folder, name and size; the rest, such as the mark, keeps its default.
GridObject fileObject(const char* folder, const char* name, std::int64_t size = 0) {
    GridObject o;
    o.folder = SharedText(folder);
    o.name = SharedText(name);
    o.size = size;
    return o;
}
}  // namespace

TEST(SharedText, CopiesShareAndOutliveTheOriginal) {
    SharedText a("hello\tworld");
    SharedText b = a;
    // Equal pointers, not just equal text, show that the copy shares one buffer. Replacing a
    // afterwards must leave that buffer alive for b.
    EXPECT_EQ(a.data(), b.data());
    a = SharedText();
    EXPECT_EQ(b.view(), "hello\tworld");
    SharedText c(std::move(b));
    // Reading b after the move is intended: a moved-from SharedText is required to be empty.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.str(), "hello\tworld");
    EXPECT_TRUE(SharedText("").empty());
}

TEST(Grid, RowCountIncludesTheHeaderAndNeverDropsBelowTwo) {
    TStringGrid g;
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.FixedRows(), 1);
    struct Case { std::int64_t set, expect; };
    // The smallest grid is the header plus one row, so 0 and 1 are both raised to 2, which the
    // view sees as a single row.
    for (const Case c : {Case{52, 52}, Case{0, 2}, Case{1, 2}, Case{3, 3}}) {
        g.setRowCount(c.set);
        EXPECT_EQ(g.RowCount(), c.expect) << c.set;
        EXPECT_EQ(g.gridModel().rowCount(QModelIndex()), c.expect - 1) << "the view sees rows under the header";
    }
}

TEST(Grid, CellsFromLinesAndSingleCells) {
    TStringGrid g;
    g.setColCount(3);
    g.setRowCount(3);
    g.setRowLine(0, SharedText("Name\tSize\tType"));
    // This line has two of the three columns; the missing one reads as empty text.
    g.setRowLine(1, SharedText("a.txt\t    1 K"));
    g.setCells(2, 2, "Text");
    // Replaces one field of an existing line: column 0 changes from a.txt to b.txt while the size
    // in column 1 must stay.
    g.setCells(0, 1, "b.txt");
    struct Case { std::int64_t col, row; const char* text; };
    for (const Case c : {Case{0, 0, "Name"}, Case{2, 0, "Type"}, Case{0, 1, "b.txt"}, Case{1, 1, "    1 K"},
                         Case{2, 1, ""}, Case{0, 2, ""}, Case{2, 2, "Text"}, Case{7, 1, ""}}) {
        EXPECT_EQ(g.Cells(c.col, c.row), c.text) << c.col << "," << c.row;
    }
    // The header row is the view's header; row 1 is the view's first row.
    EXPECT_EQ(g.gridModel().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
    EXPECT_EQ(g.gridModel().data(g.gridModel().index(0, 1), Qt::DisplayRole).toString(), "    1 K");
    // Rows are checked strictly but columns are not: column 7 above reads as "", while row 3 of a
    // three-row grid throws.
    EXPECT_THROW(g.Cells(0, 3), std::out_of_range);
    EXPECT_THROW(g.setCells(0, -1, "x"), std::out_of_range);
}

TEST(Grid, TabInACellIsKeptAsItsStandIn) {
    TStringGrid g;
    g.setCells(1, 1, "a\tb");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \x89 escape. Column 2 staying empty shows that the tab did not start another field.
    EXPECT_EQ(g.Cells(1, 1), "a\xEF\x80\x89" "b");
    EXPECT_EQ(g.Cells(2, 1), "");
}

TEST(Grid, RowsMoveWithTheirObjects) {
    TStringGrid g;
    g.setColCount(2);
    g.setRowCount(5);
    const char* names[] = {"", "one", "two", "three", "four"};
    // Each row's object has the row's text as its name and its original row number as its size, so
    // text and object can be checked against each other after a move.
    for (int r = 1; r < 5; ++r) g.setRowLine(r, SharedText(std::string(names[r]) + "\tx"), fileObject("C:\\D", names[r], r));
    g.gridModel().setMarked(2, true);

    // Entry i names the old grid row that moves to row 1 + i, so one, two, three, four becomes
    // three, one, four, two. The mark set on row 2 follows "two" to row 4.
    g.gridModel().permuteRows(1, {3, 1, 4, 2});
    struct Case { std::int64_t row; const char* text; std::int64_t size; bool marked; };
    for (const Case c : {Case{1, "three", 3, false}, Case{2, "one", 1, false}, Case{3, "four", 4, false},
                         Case{4, "two", 2, true}}) {
        EXPECT_EQ(g.Cells(0, c.row), c.text);
        EXPECT_EQ(g.Objects(c.row).name.view(), c.text);
        EXPECT_EQ(g.Objects(c.row).size, c.size);
        EXPECT_EQ(g.Objects(c.row).marked, c.marked) << c.row;
    }
    // Moving row 4 to row 1 shifts the others down: two, three, one, four. Swapping rows 1 and 4
    // then gives four, three, one, two, with the mark back on row 4.
    g.gridModel().moveRow(4, 1);
    EXPECT_EQ(g.Cells(0, 1), "two");
    EXPECT_EQ(g.Cells(0, 2), "three");
    g.gridModel().swapRows(1, 4);
    EXPECT_EQ(g.Cells(0, 1), "four");
    EXPECT_TRUE(g.Objects(4).marked);
    // Row 1 is named twice and row 4 not at all; accepting this would duplicate one row and lose
    // another.
    EXPECT_THROW(g.gridModel().permuteRows(1, {1, 1, 2, 3}), std::invalid_argument);
}

TEST(Grid, ObjectPathJoinsFolderAndExactName) {
    struct Case { const char* folder; const char* name; const char* path; };
    // A backslash is added only when the folder does not already end in one, and an empty name
    // gives the folder itself without a trailing separator.
    for (const Case c : {Case{"C:\\", "ReadMe.TXT", "C:\\ReadMe.TXT"}, Case{"C:\\Work", "a b", "C:\\Work\\a b"},
                         Case{"C:\\Work", "", "C:\\Work"}}) {
        EXPECT_EQ(fileObject(c.folder, c.name).path(), c.path);
    }
    EXPECT_TRUE(GridObject().empty());
}

TEST(Grid, ColumnWidthsOutliveBulkFillsAndNewColumnCounts) {
    TStringGrid g;
    g.setColCount(3);
    g.setColWidths(0, 93);
    g.setColWidths(2, 184);
    g.BeginUpdate();
    g.setRowCount(1000);
    for (int r = 1; r < 1000; ++r) g.setRowLine(r, SharedText("x\ty\tz"));
    g.EndUpdate();
    // Adding a column after the bulk fill must not reset the widths set earlier. With four columns
    // the last valid index is 3, so asking for 4 throws.
    g.setColCount(4);
    EXPECT_EQ(g.ColWidths(0), 93);
    EXPECT_EQ(g.ColWidths(2), 184);
    EXPECT_EQ(g.gridModel().rowCount(QModelIndex()), 999);
    EXPECT_THROW(g.ColWidths(4), std::out_of_range);
}

TEST(Grid, SelectedRowStartsAtTheFirstRowUnderTheHeader) {
    TStringGrid g;
    g.setRowCount(10);
    EXPECT_EQ(g.Row(), 1);
    g.setRow(7);
    EXPECT_EQ(g.Row(), 7);
    // Row 0 is the header and cannot become the current row.
    EXPECT_THROW(g.setRow(0), std::out_of_range);
}

// A screen reader selects through the accessible table; the windows act on
// the current row, so the two must agree, by any road the selection comes.
TEST(Grid, RowSelectedThroughAccessibilityIsTheCurrentRow) {
    TStringGrid g;
    g.setColCount(2);
    g.setRowCount(6);
    g.setRow(1);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&g);
    ASSERT_NE(iface, nullptr);
    QAccessibleTableInterface* table = iface->tableInterface();
    ASSERT_NE(table, nullptr);

    ASSERT_TRUE(table->selectRow(3));  // the view's row 3: the grid's row 4
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(table->selectedRows(), QList<int>{3});

    // A cell of another row selected as a cell is (AT-SPI's selection of a child).
    QAccessibleInterface* cell = table->cellAt(1, 1);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    ASSERT_NE(cell->actionInterface(), nullptr);
    // Toggling the cell in view row 1 makes grid row 2 current and replaces the earlier selection
    // of view row 3 instead of adding to it.
    cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(g.Row(), 2);
    EXPECT_EQ(table->selectedRows(), QList<int>{1});

    // A click, and the program's own choice, move both as before.
    g.setRow(5);
    EXPECT_EQ(table->selectedRows(), QList<int>{4});
    EXPECT_EQ(g.Row(), 5);
}

TEST(StringGrid, ColumnWidthsAreKeptAsAsked) {
    TStringGrid grid;
    grid.setColCount(3);
    // Widths of 0 and 12 must come back unchanged, not raised to a minimum section size.
    const int widths[] = {0, 12, 150};
    for (int c = 0; c < 3; ++c) grid.setColWidths(c, widths[c]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(grid.ColWidths(c), widths[c]) << c;
}

// The width a cell needs to show a text whole: the text's advance in the
// grid's font, rounded up to a whole pixel, plus the cell's padding (3 px each
// side in the Fusion style) and the grid line (1 px). Pinned to DejaVu Sans at
// 16 px (13 px for one case) and the Fusion style, so every number is exact;
// the advances are the font's own, in 1/64 px.
TEST(StringGrid, ColWidthForIsTheTextAdvancePlusTheCellPadding) {
    // setStyle does not take ownership, so the style is created outside the loop and outlives each
    // grid that uses it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(fusion, nullptr);
    struct Case {
        const char* shows;
        QString text;
        int pixels;      // the font's pixel size
        bool gridLines;  // the grid draws its lines
        int width;
    };
    // Each width is the advance rounded up, plus 6 for padding and 1 for the grid line: 10.17
    // becomes 11 and gives 18. The kerned pair tells the two ways of measuring apart, as 20.86
    // rounds to 21 but the unkerned 21.89 would round to 22.
    const Case cases[] = {
        {"empty: the padding and the grid line alone", QString(), 16, true, 0 + 6 + 1},
        {"without grid lines: the padding alone", QString(), 16, false, 0 + 6},
        {"a fraction of a pixel takes a whole one (10.17 px)", QStringLiteral("0"), 16, true, 11 + 7},
        {"the widest size the windows show (127.45 px)", QStringLiteral("17179869184 K"), 16, true, 128 + 7},
        {"digits with thousands separators (142.69 px)", QStringLiteral("17,179,869,184 K"), 16, true, 143 + 7},
        {"the same in a smaller font (103.56 px)", QStringLiteral("17179869184 K"), 13, true, 104 + 7},
        {"wide glyphs (158.13 px)", QStringLiteral("WWWWWWWWWW"), 16, true, 159 + 7},
        {"as many narrow glyphs (44.38 px)", QStringLiteral("iiiiiiiiii"), 16, true, 45 + 7},
        {"a kerned pair, measured as drawn (20.86 px, 21.89 unkerned)", QStringLiteral("AV"), 16, true, 21 + 7},
        {"a heading (68.05 px)", QStringLiteral("Size in K"), 16, true, 69 + 7},
        {"a date (92.16 px)", QStringLiteral("12/31/2024"), 16, true, 93 + 7},
        {"a long time (100.33 px)", QStringLiteral("11:59:59 PM"), 16, true, 101 + 7},
        {"a path with a letter beyond ASCII (80.63 px)", QString::fromUtf8("C:\\\xc3\x84rger\\x"), 16, true, 81 + 7},
    };
    for (const Case& c : cases) {
        TStringGrid grid;
        grid.setStyle(fusion.get());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(c.pixels);
        grid.setFont(font);
        // Qt substitutes another font silently when the requested one is missing; QFontInfo
        // reports the font really in use.
        if (QFontInfo(grid.font()).family() != QStringLiteral("DejaVu Sans"))
            GTEST_SKIP() << "the font DejaVu Sans is not installed (fonts-dejavu-core)";
        grid.setShowGrid(c.gridLines);
        EXPECT_EQ(grid.ColWidthFor(c.text), c.width) << c.shows;
    }
}
