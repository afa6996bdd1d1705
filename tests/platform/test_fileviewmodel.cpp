// The file viewer's model: display lines, hex lines, counting and search on
// files read through tiny blocks, against a plain reading held in memory.
#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

#include "common/fixture.h"
#include "common/viewlines.h"
#include "platform/fileviewmodel.h"

namespace {

using plat::FileViewModel;
using plat::FileViewTuning;

// Sizes under which line ends, characters and cuts straddle blocks, on one
// thread and on several.
struct NamedTuning {
    const char* name;
    // Filled by position. As the names in tunings() show, the first value is the block size, the
    // fourth the number of threads and the fifth how much is counted at open.
    FileViewTuning t;
};
// The same expected lines are used with every entry, the defaults included, so block size and
// thread count must never change where a line starts or is cut.
std::vector<NamedTuning> tunings() {
    return {
        {"4-byte blocks", {4, 16, 8, 1, 0, 4096}},
        {"8-byte blocks, 3 threads", {8, 32, 16, 3, 0, 4096}},
        {"64-byte blocks, counted at open", {64, 256, 128, 2, 64, 4096}},
        {"4 KiB blocks", {4096, 16384, 8192, 1, 0, 4096}},
        {"defaults", {}},
    };
}

class FileViewModelTest : public ::testing::Test {
protected:
    // Writes below the folder mapped to drive C and returns the path in the form the model opens.
    // With the default name each call replaces the previous f.txt.
    std::string put(const std::string& content, const std::string& name = "f.txt") {
        tree.write(name, content);
        return "C:\\" + name;
    }

    // Every line, in order and back to front, and the line of every offset,
    // equal the plain reading.
    void expectLikePlain(const std::string& content, const FileViewTuning& t) {
        FileViewModel m(t);
        m.open(put(content));
        const auto lines = plain::displayLines(content);
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes
        // on with its next case.
        ASSERT_TRUE(m.countAll());
        ASSERT_TRUE(m.lineCountKnown());
        // Has to hold before the loops below, which index the model by the plain reading's line
        // numbers.
        ASSERT_EQ(m.lineCount(), static_cast<std::int64_t>(lines.size()));
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < lines.size(); ++k) {
                // Three lines are read as 0, 1, 2 and then as 2, 1, 0, so a line must come out the
                // same whichever line was read before it.
                const std::size_t i = pass == 0 ? k : lines.size() - 1 - k;
                const plat::ViewLineSpan s = m.lineSpan(static_cast<std::int64_t>(i));
                ASSERT_EQ(s.start, lines[i].start) << "line " << i;
                ASSERT_EQ(m.lineBytes(static_cast<std::int64_t>(i)), lines[i].text) << "line " << i;
                // Checked apart from the text because the text leaves the line end out: "a\n" and
                // "a\r\n" both read as "a".
                ASSERT_EQ(s.endBytes, lines[i].endBytes) << "line " << i;
            }
        }
        // The line of every offset of a small file, of some of a larger one.
        const auto size = static_cast<std::int64_t>(content.size());
        // Up to 299 bytes the stride is 1 and each offset is tried; 9000 bytes give a stride of 60
        // and 150 offsets.
        const std::int64_t stride = std::max<std::int64_t>(1, size / 150);
        std::size_t line = 0;
        for (std::int64_t off = 0; off < size; off += stride) {
            while (line + 1 < lines.size() && lines[line + 1].start <= off) ++line;
            ASSERT_EQ(m.lineOfOffset(off), static_cast<std::int64_t>(line)) << "offset " << off;
        }
    }

    // Must be declared before drives, whose initializer calls tree.root().
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

}  // namespace

TEST_F(FileViewModelTest, LinesAsTheyAreShown) {
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;  // expected text of each display line
    };
    // A display line holds at most 4096 bytes and never splits a UTF-8 character. After 4094 bytes
    // the three-byte euro would reach 4097, so it moves to the next line; after 4093 it ends
    // exactly at 4096 and stays. A line end right after 4096 bytes adds no empty line, while a
    // lone CR is ordinary text and starts the next one. In the last case the second line is 3 +
    // 4093 bytes, which leaves 5000 - 4093 = 907.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one byte", "a", {"a"}},
        {"LF", "a\n", {"a"}},
        {"CR LF", "a\r\n", {"a"}},
        {"lone CR", "a\rb", {"a\rb"}},
        {"CR at the end", "a\r", {"a\r"}},
        {"two empty lines", "\n\n", {"", ""}},
        {"last line without end", "ab\ncd", {"ab", "cd"}},
        {"4095 bytes", repeat('x', 4095) + "\n", {repeat('x', 4095)}},
        {"4096 bytes", repeat('x', 4096) + "\n", {repeat('x', 4096)}},
        {"4096 bytes and CR LF", repeat('x', 4096) + "\r\n", {repeat('x', 4096)}},
        {"4097 bytes", repeat('x', 4097) + "\n", {repeat('x', 4096), "x"}},
        {"4097 bytes, no end", repeat('x', 4097), {repeat('x', 4096), "x"}},
        {"4096 bytes and a lone CR", repeat('x', 4096) + "\ry\n", {repeat('x', 4096), "\ry"}},
        {"character across the cut", repeat('x', 4094) + euro + "y\n", {repeat('x', 4094), euro + "y"}},
        {"character ending at the cut", repeat('x', 4093) + euro + "y\n", {repeat('x', 4093) + euro, "y"}},
        {"9000 bytes", repeat('z', 9000), {repeat('z', 4096), repeat('z', 4096), repeat('z', 808)}},
        {"character across a cut, no line end", repeat('x', 4094) + euro + repeat('y', 5000),
         {repeat('x', 4094), euro + repeat('y', 4093), repeat('y', 907)}},
    };
    for (const auto& nt : tunings()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nt.name) + ": " + c.name);
            FileViewModel m(nt.t);
            m.open(put(c.content));
            ASSERT_TRUE(m.countAll());
            ASSERT_EQ(m.lineCount(), static_cast<std::int64_t>(c.lines.size()));
            for (std::size_t i = 0; i < c.lines.size(); ++i)
                EXPECT_EQ(m.lineBytes(static_cast<std::int64_t>(i)), c.lines[i]) << "line " << i;
            // Writes f.txt again while m still has it open, so the checks on m come first.
            expectLikePlain(c.content, nt.t);
        }
    }
}

TEST_F(FileViewModelTest, RandomFilesReadLikeAPlainReading) {
    // The fixed seed gives the same files on each run, so a failure can be repeated from the round
    // number in the trace.
    std::mt19937 rng(20261218);
    // Holds the separate bytes of two UTF-8 characters, so whole and broken sequences both turn
    // up, and a zero byte, which must not end a line. Being a char array and not a string literal
    // it has no terminator, so sizeof is exactly the 12 entries.
    const char alphabet[] = {'a', 'b', '\n', '\r', '\t', '\xE2', '\x82', '\xAC', '\xC3', '\xA9', ' ', '\0'};
    for (int round = 0; round < 6; ++round) {
        std::string content;
        // Counts the pieces put together, not display lines, since the alphabet holds line ends
        // too. Zero pieces make an empty file.
        const int lines = static_cast<int>(rng() % 60);
        for (int l = 0; l < lines; ++l) {
            // Mostly short lines, now and then one near or past the cut.
            const std::size_t len = rng() % 8 == 0 ? 4090 + rng() % 12 : rng() % 40;
            for (std::size_t i = 0; i < len; ++i) content += alphabet[rng() % sizeof alphabet];
            // One piece in four gets no line end and runs into the next; of the others about a
            // third end in CR LF.
            if (rng() % 4) content += rng() % 3 ? "\n" : "\r\n";
        }
        for (const auto& nt : tunings()) {
            SCOPED_TRACE(std::string(nt.name) + ", round " + std::to_string(round));
            expectLikePlain(content, nt.t);
        }
    }
}

TEST_F(FileViewModelTest, CountingGrowsOnDemand) {
    // 200 lines of 9 bytes; nothing counted at open.
    std::string content;
    // Starting at 100 keeps each number at three digits and so each line at 9 bytes.
    for (int i = 0; i < 200; ++i) content += "line " + std::to_string(100 + i) + "\n";
    FileViewModel m({16, 64, 32, 1, 0, 4096});
    m.open(put(content));
    EXPECT_FALSE(m.lineCountKnown());
    // -1 means the count is not known yet; linesKnown tells how far counting has come.
    EXPECT_EQ(m.lineCount(), -1);
    ASSERT_TRUE(m.ensureLine(10));
    EXPECT_GT(m.linesKnown(), 10);
    EXPECT_LT(m.linesKnown(), 200);
    EXPECT_EQ(m.lineBytes(10), "line 110");
    EXPECT_NEAR(static_cast<double>(m.estimatedLineCount()), 200.0, 20.0);
    // A stop asked for between pieces of the work keeps what was counted.
    int polls = 0;
    // The callback returns true to go on. It does so for polls 1 and 2 and returns false on the
    // third, which makes countAll return false.
    EXPECT_FALSE(m.countAll([&] { return ++polls < 3; }));
    EXPECT_FALSE(m.lineCountKnown());
    const std::int64_t known = m.linesKnown();
    EXPECT_GT(known, 10);
    // The last known line must be complete; one cut off where the work stopped would show a
    // shorter text.
    EXPECT_EQ(m.lineBytes(known - 1), "line " + std::to_string(100 + known - 1));
    // Counting can be taken up again after a stop and then reaches the full total.
    ASSERT_TRUE(m.countAll());
    EXPECT_EQ(m.lineCount(), 200);
    EXPECT_EQ(m.lineBytes(199), "line 299");
}

TEST_F(FileViewModelTest, HexLines) {
    struct Case {
        std::size_t size;
        std::int64_t lines;
    };
    // Sixteen bytes make a hex line and a partial one counts in full: 17 bytes give 2 lines, an
    // empty file none.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{15, 1}, Case{16, 1}, Case{17, 2}}) {
        FileViewModel m({4, 16, 8, 1, 0, 4096});
        m.open(put(std::string(c.size, 'A')));
        m.setHexMode(true);
        // Holds without a call to countAll, because in hex mode the count follows from the file
        // size alone.
        EXPECT_TRUE(m.lineCountKnown()) << c.size;
        EXPECT_EQ(m.lineCount(), c.lines) << c.size;
    }
    FileViewModel m({4, 16, 8, 1, 0, 4096});
    m.open(put(std::string("ABCDEFGHIJKLMNOP\n\x01\x7f~ ", 21)));
    m.setHexMode(true);
    EXPECT_EQ(m.hexLine(0), "00000000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP");
    // Control bytes and 7F show as dots, while ~ and the space show as themselves. The missing
    // pairs are filled with blanks so that the text column stays in line, but nothing is added
    // after the text.
    EXPECT_EQ(m.hexLine(1), "00000010  0A 01 7F 7E 20                                    ...~ ");
    EXPECT_EQ(m.hexLine(1).size(), static_cast<std::size_t>(plat::hexCharColumn(8, 0) + 5));
    // Eight digits and two blanks make 10, eight pairs of three columns make 24, and the extra
    // blank between the two halves makes 35.
    EXPECT_EQ(plat::hexPairColumn(8, 8), 35);
    EXPECT_EQ(m.lineOfOffset(17), 1);
    // An offset above 32 bits needs nine digits, and the pairs move right by one column with it.
    EXPECT_EQ(plat::formatHexLine(0x123456789, "\xff", 9).substr(0, 14), "123456789  FF ");
}

TEST_F(FileViewModelTest, LineTextAsDrawn) {
    const auto t = plat::layoutViewLine("a\tb\x01\xC3\xA9", true, 4);
    EXPECT_EQ(t.chars, std::u32string(U"a\tb\u00B7\u00E9"));
    // The tab starts at column 1 and runs to the next multiple of 4, so b stands at 4. Both tables
    // have one entry more than there are characters, giving the end: column 7 and byte 6.
    EXPECT_EQ(t.colOf, (std::vector<std::int64_t>{0, 1, 4, 5, 6, 7}));
    EXPECT_EQ(t.byteOf, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(t.drawnText(0, t.size()), "a   b\xC2\xB7\xC3\xA9");
    // Column 2 lies inside the tab, which covers 1 to 3. charAtColumn returns the tab itself,
    // charFromColumn the first character starting at or after that column.
    EXPECT_EQ(t.charAtColumn(2), 1u);
    EXPECT_EQ(t.charFromColumn(2), 2u);
    // Not UTF-8: byte by byte as Latin-1, C1 controls as dots.
    const auto l = plat::layoutViewLine("\xE9\x85x\r", false, 8);
    EXPECT_EQ(l.chars, std::u32string(U"\u00E9\u00B7x\u00B7"));
    // Without expansion a tab takes one column, whatever tab size is passed.
    EXPECT_EQ(plat::layoutViewLine("\t\t", false, 8).width(), 2);
}

TEST_F(FileViewModelTest, Search) {
    // A needle at offset 0, across block boundaries, at the last byte; some
    // in other cases.
    const std::string content = "Needle in a haystack\nneedle\r\nxxNEEDLE yy needle!\nlast needlE";
    struct Case {
        std::string needle;
        std::int64_t from;
        bool backward, matchCase;
    };
    std::vector<Case> cases;
    // "a haystack\nneedle" is 17 bytes, longer than several of the smaller blocks. "needlE!"
    // occurs only when case is ignored. The start offsets include the first LF at 20, the start of
    // the third line at 29, the last byte and the end of the file.
    for (const std::string n : {"Needle", "needle", "needlE", "e", "E", "\r\n", "a haystack\nneedle", "nope", "needlE!"})
        for (std::int64_t from : {std::int64_t{0}, std::int64_t{1}, std::int64_t{20}, std::int64_t{29},
                                  static_cast<std::int64_t>(content.size() - 1), static_cast<std::int64_t>(content.size())})
            for (bool backward : {false, true})
                for (bool matchCase : {false, true}) cases.push_back({n, from, backward, matchCase});
    for (const auto& nt : tunings()) {
        // One model serves all the cases, so each search also runs on whatever state the earlier
        // ones left, in either direction.
        FileViewModel m(nt.t);
        m.open(put(content));
        for (const Case& c : cases) {
            const auto r = m.search(c.needle, c.from, c.backward, c.matchCase);
            const std::int64_t want = plain::search(content, c.needle, c.from, c.backward, c.matchCase);
            ASSERT_EQ(r.found ? r.offset : -1, want) << nt.name << ": '" << c.needle << "' from " << c.from
                                                     << (c.backward ? " backward" : " forward")
                                                     << (c.matchCase ? " match case" : "");
            EXPECT_FALSE(r.stopped);
        }
    }
}

TEST_F(FileViewModelTest, SearchFindsEveryMatchInTurn) {
    std::string content;
    // Both texts are 12 bytes long, so a match at offset o is on line o / 12.
    for (int i = 0; i < 3000; ++i) content += i % 7 == 0 ? "abc KEY def\n" : "abc def key\n";
    FileViewModel m({64, 256, 128, 2, 0, 4096});
    m.open(put(content));
    // Forward: each search goes on after the last match; backward: before it.
    std::int64_t from = 0, found = 0;
    for (;;) {
        const auto r = m.search("key", from, false, false);
        if (!r.found) break;
        ASSERT_EQ(r.offset, plain::search(content, "key", from, false, false));
        // Every match has its line.
        ASSERT_GT(m.linesKnown(), r.offset / 12);
        // Steps over the three bytes of the match; searching from r.offset again would find the
        // same one and the loop would not end.
        from = r.offset + 3;
        ++found;
    }
    EXPECT_EQ(found, 3000);
    found = 0;
    for (from = static_cast<std::int64_t>(content.size());;) {
        const auto r = m.search("KEY", from, true, true);
        if (!r.found) break;
        // No step is needed here: a backward search does not return a match that begins at its own
        // start offset.
        from = r.offset;
        ++found;
    }
    EXPECT_EQ(found, 429);
}

TEST_F(FileViewModelTest, OpenErrors) {
    tree.mkdir("folder");
    FileViewModel m;
    struct Case {
        std::string path;
        std::string message;
    };
    // A missing file, a missing folder and an unmapped drive are told apart from a folder given as
    // a file. The same model tries them in turn, so a failed open must leave it closed and ready
    // for the next path.
    for (const Case& c : {Case{"C:\\missing.txt", "File not found."}, Case{"C:\\nofolder\\x.txt", "Path not found."},
                          Case{"Q:\\x.txt", "Path not found."}, Case{"C:\\folder", "C:\\folder is not a regular file."}}) {
        try {
            m.open(c.path);
            // Reached only if open did not throw; it records the failure and lets the remaining
            // paths run.
            ADD_FAILURE() << c.path << " opened";
        } catch (const plat::EViewerError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_FALSE(m.isOpen());
    }
}

TEST_F(FileViewModelTest, FileTruncatedWhileShown) {
    std::string content;
    for (int i = 0; i < 500; ++i) content += "a line of text " + std::to_string(i) + "\n";
    for (const auto& nt : tunings()) {
        SCOPED_TRACE(nt.name);
        FileViewModel m(nt.t);
        // Restores the full content, which the previous round cut to nothing.
        m.open(put(content));
        ASSERT_TRUE(m.ensureLine(3));
        const std::string before = m.lineBytes(2);
        ASSERT_EQ(before, "a line of text 2");
        // The file is emptied while the model has it open and has been asked only for its first
        // lines.
        ASSERT_EQ(truncate(tree.path("f.txt").c_str(), 0), 0);
        // Whatever was read before may still show; nothing past the new end does.
        EXPECT_TRUE(m.countAll());
        EXPECT_TRUE(m.lineCountKnown());
        // How many lines remain depends on how much each tuning had read before the cut, so only
        // the upper limit is fixed.
        EXPECT_LE(m.lineCount(), 500);
        for (std::int64_t l = 0; l < m.lineCount(); l += 37) (void)m.lineBytes(l);
        // The size stays the one found at open, even though the file is now empty.
        EXPECT_EQ(m.fileSize(), static_cast<std::int64_t>(content.size()));
        // This text stands only in the last line and must not be found any more. The results of
        // the two calls after it are dropped, as they only have to return.
        EXPECT_FALSE(m.search("text 499", 0, false, true).found);
        (void)m.search("text", m.fileSize(), true, false);
        (void)m.readRange(1000, 2000);
        m.setHexMode(true);
        EXPECT_EQ(m.hexLine(100).substr(0, 10), "00000640  ");
    }
}
