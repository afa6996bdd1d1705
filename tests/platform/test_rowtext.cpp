#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/grid.h"
#include "platform/rowtext.h"
#include "platform/sharedtext.h"

using plat::RowText;
using plat::SharedText;

namespace {
// A row whose own bytes are whole with the shared piece cut out of it at at.
RowText split(const std::string& line, std::size_t at, std::size_t sharedLength) {
    return RowText(SharedText(line.substr(0, at) + line.substr(at + sharedLength)),
                   SharedText(line.substr(at, sharedLength)), static_cast<std::uint32_t>(at));
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return out;
        start = tab + 1;
    }
}
}  // namespace

// Every way of cutting a line into own bytes and a shared piece reads back as
// the line: whole, cell by cell (cells inside a piece, across its edges,
// empty ones, past the last), and copied from any offset.
TEST(RowText, ReadsAsTheLineWhereverThePieceLies) {
    for (const std::string& line : {std::string("a\tbb\t\tc:\\dir\\\tname.txt\ttype"), std::string("\tx\t"),
                                   std::string("one")}) {
        const std::vector<std::string> expected = cells(line);
        for (std::size_t at = 0; at <= line.size(); ++at)
            for (std::size_t len = 0; at + len <= line.size(); ++len) {
                const RowText t = split(line, at, len);
                const std::string where = "'" + line + "' at " + std::to_string(at) + " len " + std::to_string(len);
                ASSERT_EQ(t.size(), line.size()) << where;
                ASSERT_EQ(t.str(), line) << where;
                std::string scratch;
                for (std::size_t c = 0; c <= expected.size(); ++c)
                    ASSERT_EQ(std::string(t.field(static_cast<std::int64_t>(c), scratch)),
                              c < expected.size() ? expected[c] : "")
                        << where << " cell " << c;
                for (std::size_t from = 0; from <= line.size(); ++from) {
                    char out[8] = {};
                    const std::size_t n = t.copy(out, from, sizeof out);
                    ASSERT_EQ(std::string(out, n), line.substr(from, 8)) << where << " from " << from;
                }
                ASSERT_TRUE(t == RowText(SharedText(line))) << where;
            }
    }
}

TEST(RowText, GridCellsAndChangedCellsOfASharedRow) {
    TStringGrid g;
    g.setColCount(4);
    g.setRowCount(3);
    const SharedText folder("c:\\long\\folder\\");
    g.setRowLine(1, RowText(SharedText("a.txt\t1 K\t\tText"), folder, 10));
    g.setRowLine(2, RowText(SharedText("b.txt\t2 K\t\tText"), folder, 10));
    EXPECT_EQ(g.Cells(2, 1), "c:\\long\\folder\\");
    EXPECT_EQ(g.Cells(3, 2), "Text");
    g.setCells(0, 1, "DELETED");
    EXPECT_EQ(g.gridModel().row(1).text.str(), "DELETED\t1 K\tc:\\long\\folder\\\tText");
    EXPECT_EQ(g.Cells(2, 2), "c:\\long\\folder\\") << "the other row keeps the shared piece";
}

// Pooled texts outlive the thread that made them, are released from any
// thread, and give their blocks back: many blocks' worth made and dropped
// over and over keeps no block.
TEST(SharedTextPool, TextsOutliveTheirThreadAndBlocksAreGivenBack) {
    const std::size_t blocks = SharedText::poolBlocks();
    std::vector<SharedText> kept;
    std::thread maker([&] {
        for (int i = 0; i < 200000; ++i) kept.push_back(SharedText::pooled("text number " + std::to_string(i)));
    });
    maker.join();
    EXPECT_GT(SharedText::poolBlocks(), blocks);
    for (int i = 0; i < 200000; i += 9999) EXPECT_EQ(kept[i].view(), "text number " + std::to_string(i));
    EXPECT_TRUE(kept[0].isPooled());
    // Copies shared across threads, released in another order than made.
    std::vector<SharedText> copies(kept.rbegin(), kept.rend());
    kept.clear();
    EXPECT_EQ(copies.back().view(), "text number 0");
    copies.clear();
    EXPECT_EQ(SharedText::poolBlocks(), blocks) << "the maker's thread is gone, so are its blocks";

    std::thread again([&] {
        for (int round = 0; round < 20; ++round) {
            std::vector<SharedText> texts;
            for (int i = 0; i < 100000; ++i) texts.push_back(SharedText::pooled(std::string(100, 'x')));
            // 11 MB a round: held, 20 rounds would be over 200 MB.
            EXPECT_LE(SharedText::poolBlocks(), blocks + 8) << round;
        }
    });
    again.join();
    EXPECT_EQ(SharedText::poolBlocks(), blocks);
    // A text too long for a block has an allocation of its own.
    const SharedText large = SharedText::pooled(std::string(1 << 20, 'y'));
    EXPECT_FALSE(large.isPooled());
    EXPECT_EQ(large.size(), std::size_t(1) << 20);
    // A text with a word keeps it, pooled or not.
    for (bool pooled : {true, false}) {
        const SharedText w = SharedText::withWord("abc", 0xDEADBEEF, pooled);
        EXPECT_EQ(w.view(), "abc");
        EXPECT_EQ(w.word(), 0xDEADBEEFu);
        EXPECT_EQ(w.isPooled(), pooled);
    }
    EXPECT_EQ(SharedText("abc").word(), 0u);
}
