// TTabListBox and TPickList: tab stops, the tab routine, notifications, the
// check-box look and the sorted order.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <optional>

#include "diskspace/Picklist.h"
#include "diskspace/TTablist.h"
#include "platform/errors.h"

// Each case starts from the stops "3;5", so an empty read-back after an error shows that the old
// stops are gone. The pieces before a refused one stay in force: "8;x;16" stops at "x" and reads
// back "8", and the 16 behind it is not taken.
TEST(PickListTabStops, ReadAsTheRunTimeLibraryReadsIntegers) {
    struct Case {
        const char* text;
        const char* readBack;
        std::optional<std::string> error;
    };
    // A "$" marks a hexadecimal number and a sign is accepted; both read back as typed. 2147483648
    // is one more than a 32-bit signed integer holds. A blank is accepted before a number but not
    // after it.
    const Case cases[] = {
        {"16", "16", std::nullopt},
        {"8;16", "8;16", std::nullopt},
        {" 8;16", " 8;16", std::nullopt},  // a leading blank is kept as typed
        {"0", "0", std::nullopt},
        {"$10;-2", "$10;-2", std::nullopt},
        {"", "", std::nullopt},
        {";16", "", std::string(";16 is an invalid tab stop")},  // a first ";" belongs to the piece
        {"8;;16", "8", std::string(" is an invalid tab stop")},
        {"8;", "8", std::string(" is an invalid tab stop")},
        {"8;x;16", "8", std::string("x is an invalid tab stop")},
        {"4;2147483648", "4", std::string("2147483648 is an invalid tab stop")},
        {"16 ", "", std::string("16  is an invalid tab stop")},
    };
    // error stays empty when nothing is thrown, so one comparison covers both the accepted and the
    // refused texts.
    for (const Case& c : cases) {
        TPickList list;
        list.setTabStops("3;5");
        std::optional<std::string> error;
        try {
            list.setTabStops(c.text);
        } catch (const EConvertError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << "'" << c.text << "'";
        EXPECT_EQ(list.TabStops(), c.readBack) << "'" << c.text << "'";
    }
}

TEST(TabbedText, PiecesGoToTheNextStopFromTheOrigin) {
    struct Case {
        const char* what;
        std::vector<int> widths;
        int x, origin;
        std::vector<int> stops;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // "16" with an average width of 5: the description at 80 for any
        // pattern that ends before it.
        {"narrow pattern", {5, 40}, 20, 0, {80}, {20, 80}},
        {"wider pattern", {59, 40}, 20, 0, {80}, {20, 80}},
        {"a single stop repeats", {70, 10, 10}, 20, 0, {80}, {20, 160, 240}},
        {"several stops, then multiples of 8 widths", {10, 10, 10, 10}, 0, 0, {40, 100}, {0, 40, 100, 120}},
        {"no stops: every 8 widths", {10, 45, 1}, 0, 0, {}, {0, 40, 120}},
        {"stops count from the origin", {10, 10}, 120, 100, {80}, {120, 180}},
        {"a text standing on a stop goes to the next", {80, 1}, 0, 0, {80}, {0, 160}},
    };
    // The average width is 5, so the steps without stops are 8 * 5 = 40. With widths 10, 45 and 1
    // the first piece ends at 10 and the second starts at 40; that one ends at 85, so the third
    // starts at 120. With an origin of 100 and a stop at 80, a piece ending at 130 is followed at
    // 180.
    for (const Case& c : cases)
        EXPECT_EQ(TabbedPiecePositions(c.widths, c.x, c.origin, c.stops, 5), c.expected) << c.what;
}

// The two lists read the same number differently: 16 is 16 / 4 = 4 average widths in TTabListBox
// but 16 whole widths in TPickList.
TEST(TabListBox, StopsAreQuartersOfTheAverageWidth) {
    TTabListBox lb;
    const int avg = lb.averageCharWidth();
    // With an average of 0 the pixel comparisons below would hold whatever the factor was.
    ASSERT_GT(avg, 0);
    lb.SetTabStops({40});
    EXPECT_EQ(lb.tabStopPixels(), std::vector<int>{10 * avg});
    lb.SetTabStops({16, 32});
    EXPECT_EQ(lb.tabStopPixels(), (std::vector<int>{4 * avg, 8 * avg}));
    EXPECT_THROW(lb.SetTabStops({}), std::invalid_argument);

    TPickList pick;
    pick.setTabStops("16");
    EXPECT_EQ(pick.tabStopPixels(), std::vector<int>{16 * pick.averageCharWidth()});
}

// Texts equal but for case are ordered by byte, so "A" (0x41) comes before "a" (0x61). "Ab" is
// added after sorting is switched on and must still land in its place.
TEST(ListBoxes, SortedIgnoresCaseThenBytes) {
    TTabListBox lb;
    for (const char* t : {"b", "A", "a", "B", "\xC3\xA9", "ab"}) lb.Add(t);
    lb.setSorted(true);
    lb.Add("Ab");
    std::vector<std::string> items;
    for (int i = 0; i < lb.Count(); ++i) items.push_back(lb.Items(i));
    EXPECT_EQ(items, (std::vector<std::string>{"A", "a", "Ab", "ab", "B", "b", "\xC3\xA9"}));
}

namespace {

// The events go to the viewport, because an item view takes its mouse input there and
// visualItemRect gives viewport coordinates. The release names the left button but reports none as
// held down.
void click(TPickList& list, int index) {
    const QPoint at = list.visualItemRect(list.item(index)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &e);
    }
}

}  // namespace

TEST(PickList, ClickAndChangeComeFromTheUserOnly) {
    TPickList list;
    for (const char* t : {"one", "two", "three"}) list.Add(t);
    list.resize(200, 120);
    list.show();
    int clicks = 0, changes = 0;
    list.OnClick = [&] { ++clicks; };
    list.OnChange = [&] { ++changes; };

    struct Step {
        const char* what;
        std::function<void()> act;
        int clicks, changes, index;
    };
    // The steps build on each other, and the counts are running totals. The second click on item 0
    // raises only clicks, while the arrow key raises both, from 2 and 1 to 3 and 2.
    const Step steps[] = {
        {"ItemIndex from code", [&] { list.setItemIndex(1); }, 0, 0, 1},
        {"a click on another item", [&] { click(list, 0); }, 1, 1, 0},
        {"a click on the current item", [&] { click(list, 0); }, 2, 1, 0},
        {"an arrow key",
         [&] {
             QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
             QCoreApplication::sendEvent(&list, &down);
         },
         3, 2, 1},
        {"setCurrentRow and Selected from code",
         [&] {
             list.setCurrentRow(2);
             list.setSelected(0, true);
         },
         3, 2, 2},
        {"items from code", [&] { list.Add("four"); }, 3, 2, 2},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(clicks, s.clicks) << s.what;
        EXPECT_EQ(changes, s.changes) << s.what;
        EXPECT_EQ(list.ItemIndex(), s.index) << s.what;
    }
}

TEST(PickList, TheCheckBoxShowsItsXOnlyWhenSelected) {
    TPickList list;
    list.setItemHeight(16);
    list.Add("*.tmp\tTemporary file");
    const QColor pen = list.palette().color(QPalette::Text);
    const QColor base = list.palette().color(QPalette::Base);
    // If the two colours were equal, the pixel checks could not tell the X from the background.
    ASSERT_NE(pen, base);
    for (bool selected : {false, true}) {
        QImage img(200, 16, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            list.drawItem(p, 0, QRect(0, 0, 200, 16), selected ? QStyle::State_Selected : QStyle::State_None);
        }
        // The box's corners, an inner point of each diagonal, and the box's inside off them.
        EXPECT_EQ(img.pixelColor(2, 1), pen) << selected;
        EXPECT_EQ(img.pixelColor(15, 14), pen) << selected;
        EXPECT_EQ(img.pixelColor(16, 1), base) << "right edge excluded";
        // Six steps in from the corner (2, 1) lies (8, 7), and six steps in from (15, 1) lies (9,
        // 7). In row 10 the diagonals pass x = 11 and x = 6, so (5, 10) is beside them.
        EXPECT_EQ(img.pixelColor(8, 7), selected ? pen : base) << selected;
        EXPECT_EQ(img.pixelColor(9, 7), selected ? pen : base) << selected;
        EXPECT_EQ(img.pixelColor(5, 10), base) << selected;
        EXPECT_EQ(img.pixelColor(199, 8), base) << "the whole item in the control's colour";
    }
}
