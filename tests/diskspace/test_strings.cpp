// The printable-strings scan and its window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <sys/stat.h>

#include "common/fixture.h"
#include "diskspace/helpers.h"
#include "diskspace/strings.h"
#include "platform/dialogs.h"
#include "platform/winpath.h"

namespace {

// Scans one block in memory with the same limits, 5 and 100, that load uses for a file. As the
// cases below show, they list runs of 6 to 101 bytes.
std::vector<std::string> extract(const std::string& block) {
    TFoundStrings lines;
    ExtractStrings(reinterpret_cast<const unsigned char*>(block.data()), static_cast<int>(block.size()), 5, 100, lines);
    return lines.Items;
}

using Strings = std::vector<std::string>;

class StringsTest : public ::testing::Test {
protected:
    Strings load(const std::string& content) {
        // The tree's root is drive C, so this is the file C:\f.bin read below.
        tree.write("f.bin", content);
        TFoundStrings lines;
        EXPECT_TRUE(LoadFileStrings("C:\\f.bin", lines, 5, 100));
        // The list has no cap here, so the number found and the number listed must be equal.
        EXPECT_EQ(lines.Found, static_cast<std::int64_t>(lines.Items.size()));
        return lines.Items;
    }

    // Order matters: the drives need the tree's root, and the scoped service needs the scripted
    // one, which answers the message boxes in place of real windows.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

}  // namespace

TEST(ExtractStrings, RunsWithinABlock) {
    // 50 + 1 + 50 = 101 bytes, the longest run that is listed; the blank shows that blanks belong
    // to a run.
    const std::string run101 = std::string(50, 'a') + " " + std::string(50, '7');
    struct Case {
        const char* name;
        std::string block;
        Strings listed;
    };
    // Blocks with a zero byte give their length, since a plain literal would end at that byte. A
    // run counts only when another byte ends it inside the block. The accented letter is two bytes
    // above 127: they end "caf", too short to list, and " au lait" begins after them.
    const std::vector<Case> cases = {
        {"five letters", std::string("abcde\0", 6), {}},
        {"five letters and a mark", std::string("abcde!\0", 7), {}},
        {"five letters and a digit", std::string("abcde1\0", 7), {"abcde1"}},
        {"101 bytes", run101 + "\n", {run101}},
        {"102 bytes", run101 + "x\n", {}},
        {"open at the end", "abcdefgh", {}},
        {"ended by a line feed", "abcdefgh\n", {"abcdefgh"}},
        {"CR LF lines", "line one\r\nshort\r\nline three\r\n", {"line one", "line three"}},
        {"a comma splits", "hello there, big world\n", {"hello there", " big world"}},
        {"blanks alone", "      \n", {"      "}},
        {"tab ends a run", "abcdef\tghijkl\t", {"abcdef", "ghijkl"}},
        {"bytes above 127", "caf\xc3\xa9 au lait\n", {" au lait"}},
    };
    for (const Case& c : cases) EXPECT_EQ(extract(c.block), c.listed) << c.name;
    // The refused characters are the direct neighbours of the ranges in ASCII: @ before A, [ after
    // Z, and / and : around the digits.
    EXPECT_TRUE(IsLetter('Z') && IsLetter('a') && !IsLetter('@') && !IsLetter('['));
    EXPECT_TRUE(IsDigit('0') && IsDigit('9') && !IsDigit('/') && !IsDigit(':'));
    EXPECT_TRUE(IsLetterOrDigit('q') && IsLetterOrDigit('5') && !IsLetterOrDigit(' '));
}

// The scan works block by block and carries nothing over, so where a run lies relative to a
// multiple of 2048 decides whether it is listed whole, in part or not at all.
TEST_F(StringsTest, BlocksOf2048Bytes) {
    // 2048 bytes: one block, the run ends inside it.
    EXPECT_EQ(load(std::string(2041, '\n') + "abcdef\n"), Strings{"abcdef"});
    // 2049 bytes: the run reaches the end of the first block and is dropped;
    // the second block holds the line feed alone.
    EXPECT_EQ(load(std::string(2042, '\n') + "abcdef\n"), Strings{});
    // A run across 2048: its part in the next block is a run by itself.
    EXPECT_EQ(load(std::string(2040, '\n') + "abcdefghijklmnop\n"), Strings{"ijklmnop"});
    // Many blocks, read in large pieces, cut the same way.
    std::string big;
    // Each line is 14 + 6 + 1 = 21 bytes, 63000 in all, so the block ends fall at changing places
    // within the lines.
    for (int i = 0; i < 3000; ++i) big += "string number " + std::to_string(100000 + i) + "\n";
    const Strings got = load(big);
    Strings want;
    // Builds the expected list by cutting the content at each multiple of 2048 and scanning every
    // piece on its own.
    for (std::size_t at = 0; at < big.size(); at += 2048) {
        const Strings part = extract(big.substr(at, 2048));
        want.insert(want.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, want);
    // Guards against two lists that agree because both are nearly empty. The 30 block ends can
    // spoil at most 30 of the 3000 lines.
    EXPECT_GT(got.size(), 2900u);
}

TEST_F(StringsTest, FilesThatCannotBeRead) {
    // Opening a pipe for reading normally waits for a writer, and there is none, so it has to be
    // refused without waiting.
    ASSERT_EQ(mkfifo(tree.path("fifo").c_str(), 0600), 0);
    for (const char* name : {"C:\\missing.bin", "C:\\fifo"}) {
        TFoundStrings lines;
        // A failed load must leave the caller's list as it was.
        lines.Add("kept");
        EXPECT_FALSE(LoadFileStrings(name, lines, 5, 100));
        EXPECT_EQ(lines.Items, Strings{"kept"});
        EXPECT_EQ(script.messages().back().toStdString(), std::string("Could not open file ") + name);
        EXPECT_EQ(script.calls.back().type, MsgDlgType::Error);
    }
}

TEST_F(StringsTest, WindowListsAndCounts) {
    std::string content;
    for (int i = 0; i < 5; ++i) content += "printable " + std::to_string(i) + "\n";
    tree.write("f.bin", content);
    // One cap far above the five strings and one below them: the cap limits what is listed, while
    // the count goes on to 5.
    for (std::size_t cap : {std::size_t{100000}, std::size_t{3}}) {
        TfrmStrings w;
        w.FileToScan = "C:\\f.bin";
        w.setListCapacity(cap);
        w.show();
        QCoreApplication::processEvents();  // the scan runs once the window is up
        const QString listed = w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        const QString count = w.findChild<QLabel*>(QStringLiteral("lblCount"))->text();
        if (cap == 3) {
            EXPECT_EQ(listed, "printable 0\nprintable 1\nprintable 2");
            EXPECT_EQ(count, "5 (first 3 listed)");
        } else {
            // Five lines have four line feeds between them, so none follows the last line.
            EXPECT_EQ(listed.count('\n'), 4);
            EXPECT_EQ(count, "5");
        }
    }
    // A file that cannot be opened: the box, an empty list, 0.
    TfrmStrings w;
    w.FileToScan = "C:\\missing.bin";
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(script.messages().back(), "Could not open file C:\\missing.bin");
    EXPECT_TRUE(w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().isEmpty());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblCount"))->text(), "0");
}

TEST_F(StringsTest, ClosingStopsTheScan) {
    // 4 MiB without an end of run makes 2048 blocks, enough for many more polls if the scan did
    // not stop.
    std::string content(4 << 20, 'a');
    content += '\n';
    tree.write("f.bin", content);
    TfrmStrings w;
    w.FileToScan = "C:\\f.bin";
    int polls = 0;
    w.setPollHook([&] {
        ++polls;
        EXPECT_TRUE(w.scanning());
        // Closes the window from inside its own scan, as a user would; the scan has to notice this
        // when the hook returns.
        w.close();
    });
    w.show();
    EXPECT_EQ(polls, 0);  // not before the window is up
    QCoreApplication::processEvents();
    // A single poll shows that the scan ended at the close instead of reading on behind a hidden
    // window.
    EXPECT_EQ(polls, 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), mrCancel);
}
