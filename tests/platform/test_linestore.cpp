#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/linestore.h"

using plat::LineStore;

namespace {

// Lines of every kind a results list meets: empty, short, long, a few of a
// megabyte (longer than a block), any byte (not UTF-8, NUL, CR, LF) inside.
std::vector<std::string> randomLines(std::mt19937& rng, std::size_t count) {
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned kind = rng() % 1000;
        const std::size_t len = kind < 100   ? 0
                                : kind < 960 ? rng() % 120
                                : kind < 999 ? 1000 + rng() % 30000
                                             : (1 << 20) + rng() % 5;
        std::string s(len, static_cast<char>(rng() % 256));
        for (std::size_t k = 0; k < len; k += 1 + rng() % 16) s[k] = static_cast<char>(rng() % 256);
        out.push_back(std::move(s));
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines, std::string_view end) {
    std::string s;
    for (const std::string& l : lines) {
        s += l;
        s += end;
    }
    return s;
}

std::string written(const LineStore& store, std::string_view end) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(plat::writeLines(store, end, f));
    std::string s(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    EXPECT_EQ(std::fread(s.data(), 1, s.size(), f), s.size());
    std::fclose(f);
    return s;
}

}  // namespace

TEST(LineStore, HoldsRandomLinesAsAVectorDoes) {
    std::mt19937 rng(20261218);
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(3000), std::size_t(20000)}) {
        SCOPED_TRACE(count);
        const std::vector<std::string> lines = randomLines(rng, count);
        LineStore store;
        for (const std::string& l : lines) store.append(l);

        ASSERT_EQ(store.size(), count);
        EXPECT_EQ(store.empty(), count == 0);
        EXPECT_TRUE(store == lines);
        // By index, in random order and in order.
        for (int k = 0; k < 2000 && count; ++k) {
            const std::size_t i = rng() % count;
            ASSERT_EQ(store[static_cast<std::int64_t>(i)], lines[i]) << i;
        }
        std::size_t i = 0;
        for (std::string_view l : store) ASSERT_EQ(l, lines[i++]);
        EXPECT_EQ(std::vector<std::string>(store.begin(), store.end()), lines);
        if (count) {
            EXPECT_EQ(store.back(), lines.back());
        }
        // Streamed as the results are printed (LF) and saved (CR LF).
        EXPECT_EQ(written(store, "\n"), joined(lines, "\n"));
        EXPECT_EQ(written(store, "\r\n"), joined(lines, "\r\n"));

        std::int64_t bytes = 0;
        std::size_t longest = 0;
        for (const std::string& l : lines) {
            bytes += static_cast<std::int64_t>(l.size());
            longest = std::max(longest, l.size());
        }
        EXPECT_EQ(store.textBytes(), bytes);
        EXPECT_EQ(store.longestLine(), longest);
    }
}

TEST(LineStore, ALongLineBetweenShortOnesWastesNoBlock) {
    // Short lines, a line longer than any block, short lines again: the block
    // the long line cut short gives its unused room back.
    LineStore store;
    std::vector<std::string> lines;
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 3; ++k) lines.push_back("  " + std::to_string(round) + "    1:  x -> xx");
        lines.emplace_back((1 << 20) + 3, static_cast<char>('a' + round % 26));
    }
    for (const std::string& l : lines) store.append(l);
    EXPECT_TRUE(store == lines);
    // Left open: the block being filled and the next one, made ready.
    EXPECT_LE(store.heldBytes(), store.textBytes() + store.textBytes() / 50 + (8 << 20));
}

TEST(LineStore, CostsLittleMoreThanItsText) {
    // Results lines of a run with many hits: a line costs its bytes and four
    // more; the block being filled may stand half empty, and the next one
    // stands ready.
    LineStore store;
    std::int64_t text = 0;  // the lines with their line ends, as printed
    for (int i = 0; i < 500000; ++i) {
        std::string l = "  " + std::to_string(i % 99999 + 1) + "  " + std::to_string(i % 80 + 1) + ":  x -> xx";
        if (i % 100 == 0) l = "C:\\work\\tree\\unit" + std::to_string(i) + "\\file.pas -> C:\\work\\tree\\file.pas";
        text += static_cast<std::int64_t>(l.size()) + 1;
        store.append(l);
    }
    EXPECT_LE(store.heldBytes(), text * 12 / 10 + (8 << 20));
}

TEST(LineStore, EmptyingChangesTheGenerationAndMovingCarriesTheLines) {
    LineStore a;
    a = {"one", "", "three"};
    const std::uint64_t g = a.generation();
    EXPECT_EQ(a.size(), 3u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_NE(a.generation(), g);
    EXPECT_EQ(a.heldBytes(), 0);

    a = {"x", "y"};
    const std::uint64_t ga = a.generation();
    LineStore b(std::move(a));
    EXPECT_TRUE(b == std::vector<std::string>({"x", "y"}));
    EXPECT_TRUE(a.empty());
    EXPECT_NE(a.generation(), ga);  // a reader of a sees its lines gone
    a.append("z");
    EXPECT_EQ(a[0], "z");
    b = std::move(a);
    EXPECT_TRUE(b == std::vector<std::string>({"z"}));
}
