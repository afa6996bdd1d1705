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
// over and over does not keep the memory.
TEST(SharedTextPool, TextsOutliveTheirThreadAndBlocksAreGivenBack) {
    std::vector<SharedText> kept;
    std::thread maker([&] {
        for (int i = 0; i < 200000; ++i) kept.push_back(SharedText::pooled("text number " + std::to_string(i)));
    });
    maker.join();
    for (int i = 0; i < 200000; i += 9999) EXPECT_EQ(kept[i].view(), "text number " + std::to_string(i));
    EXPECT_TRUE(kept[0].isPooled());
    // Copies shared across threads, released in another order than made.
    std::vector<SharedText> copies(kept.rbegin(), kept.rend());
    kept.clear();
    EXPECT_EQ(copies.back().view(), "text number 0");
    copies.clear();

    const auto residentKB = [] {
        FILE* f = std::fopen("/proc/self/statm", "r");
        long pages = 0, resident = 0;
        if (f) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return resident * 4;
    };
    const long before = residentKB();
    for (int round = 0; round < 20; ++round) {
        std::vector<SharedText> texts;
        for (int i = 0; i < 100000; ++i) texts.push_back(SharedText::pooled(std::string(100, 'x')));
    }
    // 20 rounds of 11 MB each: held, they would be over 200 MB.
    EXPECT_LT(residentKB() - before, 64 * 1024);
    // A text too long for a block has an allocation of its own.
    const SharedText large = SharedText::pooled(std::string(1 << 20, 'y'));
    EXPECT_FALSE(large.isPooled());
    EXPECT_EQ(large.size(), std::size_t(1) << 20);
}
