// The mark set on its own: what it counts, lists and takes back, and the size
// sort that orders rows by what they stand for.
#include <gtest/gtest.h>

#include <map>

#include "diskspace/gridsort.h"
#include "diskspace/marking.h"
#include "platform/grid.h"

using plat::GridObject;
using plat::SharedText;

namespace {

// A grid of rows standing for C:\d\<name>, sizes from a table the test changes.
struct Fixture {
    std::map<std::string, std::int64_t> sizes;
    plat::GridModel grid;
    MarkSet marks{"", [this](const GridObject& object) -> std::optional<std::int64_t> {
                      auto it = sizes.find(object.path());
                      if (it == sizes.end()) return std::nullopt;
                      return it->second;
                  }};

    void rows(const std::vector<std::string>& names) {
        grid.setRowCount(static_cast<std::int64_t>(names.size()) + 1);
        for (std::size_t i = 0; i < names.size(); ++i) {
            GridObject o;
            if (!names[i].empty()) {
                o.folder = SharedText("C:\\d");
                o.name = SharedText(names[i]);
            }
            grid.setRowLine(static_cast<std::int64_t>(i) + 1, SharedText(names[i]), o);
        }
    }
};

}  // namespace

TEST(MarkSet, TakesBackWhatItCountedAndKeepsTheOrder) {
    Fixture f;
    f.sizes = {{"C:\\d\\a", 10}, {"C:\\d\\b", 20}, {"C:\\d\\A", 40}};
    f.rows({"a", "b", "A", "", "gone", "a"});

    EXPECT_TRUE(f.marks.toggle(f.grid, 2));
    EXPECT_TRUE(f.marks.toggle(f.grid, 1));
    EXPECT_TRUE(f.marks.toggle(f.grid, 3));
    EXPECT_TRUE(f.marks.toggle(f.grid, 5));  // nothing to count
    EXPECT_FALSE(f.marks.toggle(f.grid, 4)) << "a row that stands for nothing";
    EXPECT_FALSE(f.marks.toggle(f.grid, 0)) << "the header";
    EXPECT_FALSE(f.marks.toggle(f.grid, 7)) << "outside the grid";
    EXPECT_EQ(f.marks.list(f.grid, 6).paths,
              (std::vector<std::string>{"C:\\d\\b", "C:\\d\\a", "C:\\d\\A", "C:\\d\\gone"}));
    EXPECT_EQ(f.marks.count(), 3);
    EXPECT_EQ(f.marks.bytes(), 70);
    EXPECT_EQ(f.marks.statusText(), "3 files 70 bytes");
    EXPECT_EQ(f.marks.list(f.grid, 2).paths, (std::vector<std::string>{"C:\\d\\b", "C:\\d\\a"}))
        << "rows past the last result are not looked at";

    // Rows move (a sort): the marks and their order go with them.
    f.grid.swapRows(1, 3);
    EXPECT_EQ(f.marks.list(f.grid, 6).paths,
              (std::vector<std::string>{"C:\\d\\b", "C:\\d\\a", "C:\\d\\A", "C:\\d\\gone"}));
    f.grid.swapRows(1, 3);

    // A row standing for a file another row marked: handed over once.
    f.marks.toggle(f.grid, 6);
    EXPECT_EQ(f.marks.list(f.grid, 6).paths.size(), 4u);

    // The files change; unmarking takes back exactly what marking counted.
    f.sizes["C:\\d\\a"] = 5000;
    f.sizes.erase("C:\\d\\b");
    f.marks.toggle(f.grid, 6);
    f.marks.toggle(f.grid, 1);
    f.marks.toggle(f.grid, 2);
    EXPECT_EQ(f.marks.list(f.grid, 6).paths, (std::vector<std::string>{"C:\\d\\A", "C:\\d\\gone"}));
    EXPECT_EQ(f.marks.count(), 1);
    EXPECT_EQ(f.marks.bytes(), 40);
    f.marks.toggle(f.grid, 3);
    f.marks.toggle(f.grid, 5);
    EXPECT_EQ(f.marks.statusText(), "0 files 0 bytes");
    EXPECT_TRUE(f.marks.list(f.grid, 6).paths.empty());
}

TEST(MarkSet, ManyMarksAndUnmarksStayInOrder) {
    Fixture f;
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        names.push_back("f" + std::to_string(i));
        f.sizes["C:\\d\\" + names.back()] = 1;
    }
    f.rows(names);
    f.marks.markAll(f.grid, 5000);
    EXPECT_EQ(f.marks.count(), 5000);
    // Unmark all but every tenth row, then mark one again: it goes last.
    for (std::int64_t r = 1; r <= 5000; ++r)
        if (r % 10 != 0) f.marks.toggle(f.grid, r);
    f.marks.toggle(f.grid, 1);
    const MarkedList list = f.marks.list(f.grid, 5000);
    ASSERT_EQ(list.paths.size(), 501u);
    EXPECT_EQ(list.paths.front(), "C:\\d\\f9");
    EXPECT_EQ(list.paths[499], "C:\\d\\f4999");
    EXPECT_EQ(list.paths.back(), "C:\\d\\f0");
    EXPECT_EQ(list.count, 501);
    f.marks.clearAll(f.grid, 5000);
    for (std::int64_t r = 1; r <= 5000; ++r) ASSERT_FALSE(f.grid.object(r).marked) << r;
    EXPECT_EQ(f.marks.count(), 0);
}

TEST(SortGridBySize, LargestFirstForEverySize) {
    plat::GridModel g;
    const std::int64_t sizes[] = {500, 5ll << 30, 2147483648ll, 0, 3ll << 40, 2147483647ll};
    g.setRowCount(7);
    for (int i = 0; i < 6; ++i) {
        GridObject o;
        o.size = sizes[i];
        o.marked = sizes[i] == 0;
        g.setRowLine(i + 1, SharedText(std::to_string(sizes[i])), o);
    }
    SortGridBySize(g, 1, 6, true);
    std::vector<std::int64_t> order;
    for (int r = 1; r <= 6; ++r) order.push_back(g.object(r).size);
    EXPECT_EQ(order, (std::vector<std::int64_t>{3ll << 40, 5ll << 30, 2147483648ll, 2147483647ll, 500, 0}));
    EXPECT_EQ(g.cell(0, 4), "2147483647") << "text moves with its row";
    EXPECT_TRUE(g.object(6).marked);
    SortGridBySize(g, 1, 6, false);
    EXPECT_EQ(g.object(1).size, 0);
}
