// Hex dump lines, and hex dumps written by a run: names and folders, Find
// only, read-only sources, cancel, outputs that would replace a source of the
// run, and a write that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/stat.h>

#include "common/fixture.h"
#include "multireplace/HexDump.h"
#include "multireplace/RunDriver.h"
#include "platform/replacefile.h"
#include "scripted_driver_host.h"

namespace {

// The dump as a plain reading of its format gives it.
std::string referenceDump(const std::string& data) {
    // Builds the dump without FormatHexLine, so that the tests of a run do not measure the tested
    // code by itself.
    std::string out;
    for (std::size_t off = 0; off < data.size(); off += 16) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%06zX  ", off);
        std::string hex, chars;
        for (std::size_t i = off; i < data.size() && i < off + 16; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            std::snprintf(buf + 16, 8, "%02X ", c);
            hex += buf + 16;
            chars += c >= 32 && c <= 126 ? static_cast<char>(c) : '\xB7';
        }
        buf[std::snprintf(buf, 16, "%06zX  ", off)] = 0;
        // The hex column is 50 wide: 16 pairs with a blank after each, and 2 more. With 8 for a
        // six-digit offset and its blanks and 16 for the characters, a line has 74, or 76 with its
        // line end.
        out += buf + hex + std::string(50 - hex.size(), ' ') + chars + std::string(16 - chars.size(), ' ') + "\r\n";
    }
    return out;
}

std::string bytesFrom(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += static_cast<char>(first + i);
    return s;
}

const std::string kDot = "\xB7";

TEST(HexLine, Format) {
    const std::string dots = [] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += kDot;
        return s;
    }();
    // The blanks bring the hex column to 50: four pairs take 11 characters and 39 blanks follow,
    // one pair takes 2 and 48 follow. The offset has at least six digits and grows past that
    // without being cut, to eight just below 4 GiB and nine at it.
    const struct Case {
        const char* what;
        std::uint64_t offset;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"bytes 0 to 15", 0, bytesFrom(0, 16),
         "000000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   " + dots},
        {"the last 4 of 20 bytes", 16, bytesFrom(16, 4),
         "000010  10 11 12 13" + std::string(39, ' ') + dots.substr(0, 4) + std::string(12, ' ')},
        {"characters", 0x20, std::string("\x20\x41\x7E\x1F\x7F\x80", 6),
         "000020  20 41 7E 1F 7F 80" + std::string(33, ' ') + " A~" + kDot + kDot + kDot + std::string(10, ' ')},
        {"the line before 64 K", 0xFFF0, "A", "00FFF0  41" + std::string(48, ' ') + "A" + std::string(15, ' ')},
        {"64 K", 0x10000, "A", "010000  41" + std::string(48, ' ') + "A" + std::string(15, ' ')},
        {"the line before 4 GiB", 0xFFFFFFF0ull, "A", "FFFFFFF0  41" + std::string(48, ' ') + "A" + std::string(15, ' ')},
        {"4 GiB", 0x100000000ull, "A", "100000000  41" + std::string(48, ' ') + "A" + std::string(15, ' ')},
        {"no bytes", 0x30, "", "000030" + std::string(68, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* b = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(FormatHexLine(c.offset, b, c.bytes.size(), kHexDotFile), c.line);
        if (c.offset < 0x1000000) {
            EXPECT_EQ(c.line.size(), 74u);
        }
    }
    // Shown in a window, the dot is the character U+00B7.
    const std::string line = FormatHexLine(0, reinterpret_cast<const unsigned char*>("\x01" "A"), 2, kHexDotShown);
    // The shown dot takes two bytes but counts as one character: with the A it leaves 14 blanks to
    // fill 16.
    EXPECT_EQ(line, "000000  01 41" + std::string(45, ' ') + "\xC2\xB7" "A" + std::string(14, ' '));
}

TEST(HexLine, EveryByteValue) {
    for (int v = 0; v < 256; ++v) {
        const auto b = static_cast<unsigned char>(v);
        const std::string line = FormatHexLine(0, &b, 1, kHexDotFile);
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", v);
        ASSERT_EQ(line.size(), 74u) << v;
        EXPECT_EQ(line.substr(8, 3), std::string(hex) + " ") << v;
        // Column 58 is the first after the offset's 8 and the hex column's 50.
        EXPECT_EQ(line[58], v >= 32 && v <= 126 ? static_cast<char>(v) : '\xB7') << v;
    }
}

// A run through the driver with a scripted host.
class HexRunTest : public DriverRunTest {
protected:
    void SetUp() override {
        DriverRunTest::SetUp();
        // The switch is set both in the host's setup and in the run's options so that the two
        // agree; the tests do the same for the other switches they turn on.
        host.setup.hexDump = run.Options.FHexDump = true;
    }
    void TearDown() override {
        // The hooks are set through free functions and not on the fixture, so one left in place
        // would reach the tests that follow.
        plat::setWriteFailureHook(nullptr);
        plat::setReplaceRenameHook(nullptr);
    }
    void sameDir(const char* mask = nullptr) {
        host.setup.sameDir = run.Options.FSameDir = true;
        if (mask) {
            host.setup.subDirs = run.Options.FSubDirs = true;
            host.setup.subDirsMask = mask;
        }
    }
    void start(std::vector<std::string> entries) {
        host.setup.sourceFiles = std::move(entries);
        driver.ButtonPRCSStartClick();
    }
    // The results from the first line about the file on.
    std::vector<std::string> resultsFrom(const std::string& source) const {
        // A file's entries start with a line of a single blank, then one that begins with the
        // source's path. What is returned runs to the end of all results, so it also holds files
        // processed later; an empty return means the file was not listed.
        for (std::size_t i = 0; i + 1 < run.FResults.size(); ++i)
            if (run.FResults[i] == " " && run.FResults[i + 1].rfind(source, 0) == 0)
                return {run.FResults.begin() + static_cast<std::ptrdiff_t>(i), run.FResults.end()};
        return {};
    }
    std::set<std::string> names(const std::string& rel) const {
        std::set<std::string> out;
        // Folders are listed too, but not what is in them. Comparing the whole set also finds a
        // temporary file left behind.
        for (auto& e : std::filesystem::directory_iterator(tree.path(rel))) out.insert(e.path().filename().string());
        return out;
    }
};

// These are 5 + 40 + 4 = 49 bytes. The first part's length is given because a zero among its bytes
// would otherwise end it.
const std::string kBinary = std::string("MZ\x90\x00\x03", 5) + bytesFrom(0, 40) + "text";

TEST_F(HexRunTest, OutputNamesAndTheResultsOfADump) {
    // The extra bytes tell the dump of unit1.res from that of a.b.exe. A dump takes the source's
    // name up to its first dot, so a.b.exe gives a.hex and not a.b.hex.
    const std::string res = kBinary + "res";
    tree.write("src/unit1.dfm", "object Form1: TForm1\r\nend\r\n");
    tree.write("src/unit1.res", res);
    tree.write("src/a.b.exe", kBinary);
    tree.write("src/noext", std::string("\x01", 1));
    start({"unit1.dfm", "unit1.res", "a.b.exe", "noext"});

    // A form and a binary file of one unit share the dump; the later one stays.
    EXPECT_EQ(tree.read("dest/unit1.hex"), referenceDump(res));
    EXPECT_EQ(tree.read("dest/a.hex"), referenceDump(kBinary));
    EXPECT_EQ(tree.read("dest/noext.hex"), referenceDump(std::string("\x01", 1)));
    EXPECT_EQ(names("dest"), (std::set<std::string>{"unit1.dfm", "unit1.hex", "a.hex", "noext.hex"}));
    EXPECT_EQ(resultsFrom("C:\\src\\a.b.exe"),
              (std::vector<std::string>{" ", "C:\\src\\a.b.exe -> C:\\dest\\a.hex", "  Hex Dump of Binary File", "",
                                        " ", "C:\\src\\noext -> C:\\dest\\noext.hex", "  Hex Dump of Binary File",
                                        ""}));
    // The form's dump follows its pass, with the same heading.
    const std::vector<std::string> form = resultsFrom("C:\\src\\unit1.dfm");
    // Guards the slice below, which passes over the first two entries, those of the form's own
    // pass, and takes the four of its dump.
    ASSERT_GE(form.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(form.begin() + 2, form.begin() + 6),
              (std::vector<std::string>{" ", "C:\\src\\unit1.dfm -> C:\\dest\\unit1.hex", "  Hex Dump of Binary File",
                                        ""}));
    EXPECT_FALSE(run.FCancelled);
}

TEST_F(HexRunTest, ProgressVerboseAndByteTotal) {
    // At 16 bytes to a line, 100000 bytes make 6250 lines. The last offset is 99984, or 018690 in
    // hex, so every line of the dump starts with 0 and is counted by the prefix looked for below.
    std::string big(100000, 'x');
    big[0] = '\x01';
    tree.write("src/big.bin", big);
    host.setup.verbose = run.Options.FVerbose = true;
    start({"big.bin"});
    EXPECT_EQ(run.FBytesDone, 100000);
    int fileMoves = 0, lines = 0;
    std::string firstLine;
    for (const std::string& l : host.log) {
        if (l.rfind("pos file: ", 0) == 0) ++fileMoves;
        if (l.rfind("memo: 0", 0) == 0 && lines++ == 0) firstLine = l;
    }
    EXPECT_EQ(lines, 6250);
    EXPECT_EQ(firstLine, "memo: 000000  01 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78   \xC2\xB7xxxxxxxxxxxxxxx");
    // The bar's range is scaled to 65000 and moves in about ten steps.
    EXPECT_EQ(host.bars[TProgressBar::File].max, 65000);
    EXPECT_GE(fileMoves, 10);
    EXPECT_LE(fileMoves, 14);
}

TEST_F(HexRunTest, SubFoldersDumpIntoTheTopSourceFolder) {
    tree.write("src/sub/deeper/x.bin", kBinary);
    tree.write("src/sub/y.bin", kBinary + "y");
    sameDir("*.bin");
    // The list is empty, so the mask alone supplies the sources, here from two depths.
    start({});
    EXPECT_EQ(tree.read("src/x.hex"), referenceDump(kBinary));
    EXPECT_EQ(tree.read("src/y.hex"), referenceDump(kBinary + "y"));
    EXPECT_EQ(names("src/sub"), (std::set<std::string>{"deeper", "y.bin"}));
    EXPECT_TRUE(names("dest").empty());
}

TEST_F(HexRunTest, FindOnlyStillDumpsAndAReadOnlySourceIsPassedOver) {
    tree.write("src/a.bin", kBinary);
    tree.write("src/ro.bin", kBinary);
    ASSERT_EQ(chmod(tree.path("src/ro.bin").c_str(), 0444), 0);
    host.setup.findOnly = run.Options.FFindOnly = true;
    // The rule matches the text at the end of the file, yet the dump must show the bytes as they
    // were, with no changed copy beside it.
    host.setup.replacementList = {"text TEXT"};
    start({"a.bin", "ro.bin"});
    EXPECT_EQ(tree.read("dest/a.hex"), referenceDump(kBinary));
    EXPECT_EQ(names("dest"), std::set<std::string>{"a.hex"});
    EXPECT_TRUE(resultsFrom("C:\\src\\ro.bin").empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HexRunTest, CancelKeepsTheLinesWrittenAndStopsTheRun) {
    const std::string data = kBinary + std::string(200, 'z');  // 16 lines
    tree.write("src/a.bin", data);
    tree.write("src/b.bin", data);
    tree.write("dest/a.hex", "an older dump\r\n");
    host.onPump = [&] {
        if (host.pumps == 3) run.FCancelRequested = true;
    };
    start({"a.bin", "b.bin"});
    const std::string full = referenceDump(data);
    // The stop comes at the third pump and three whole lines are kept, 76 bytes each with the line
    // end. They take the place of the older dump: a cancel does not bring it back.
    EXPECT_EQ(tree.read("dest/a.hex"), full.substr(0, 3 * 76));
    EXPECT_FALSE(tree.exists("dest/b.hex"));
    EXPECT_TRUE(run.FCancelled);
    EXPECT_TRUE(resultsFrom("C:\\src\\b.bin").empty());
}

TEST_F(HexRunTest, NeverOverASourceOfTheRun) {
    const std::string note = "  [hex dump not written: it would replace a source file of the run]";
    {
        SCOPED_TRACE("a binary a.hex dumping into itself");
        tree.write("src/a.hex", kBinary);
        sameDir();
        start({"a.hex"});
        EXPECT_EQ(tree.read("src/a.hex"), kBinary);
        // The note stands where the heading of a dump would, and nothing follows it.
        EXPECT_EQ(resultsFrom("C:\\src\\a.hex"),
                  (std::vector<std::string>{" ", "C:\\src\\a.hex -> C:\\src\\a.hex", note}));
    }
    // Both orders are tried because a source still to come needs the same protection as one
    // already done; going by the files processed so far would miss it.
    for (const bool sourceFirst : {true, false}) {
        SCOPED_TRACE(sourceFirst ? "the text source unit1.hex processed before" : "and after");
        tree.write("src/unit1.hex", "a text file\n");
        tree.write("src/unit1.res", kBinary);
        start(sourceFirst ? std::vector<std::string>{"unit1.hex", "unit1.res"}
                          : std::vector<std::string>{"unit1.res", "unit1.hex"});
        EXPECT_EQ(tree.read("src/unit1.hex"), "a text file\n");
        const std::vector<std::string> lines = resultsFrom("C:\\src\\unit1.res");
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[1], "C:\\src\\unit1.res -> C:\\src\\unit1.hex");
        EXPECT_EQ(lines[2], note);
    }
}

TEST_F(HexRunTest, WriteFailureKeepsTheOldDumpAndTheRunGoesOn) {
    tree.write("src/a.bin", kBinary);
    tree.write("src/b.bin", kBinary);
    tree.write("dest/a.hex", "an older dump\r\n");
    // The hook gets the path of the temporary file and returns the error to raise, or 0 for none.
    // Its check of the name makes only the dump of a.bin fail, and the older a.hex survives
    // because the new text was going to another file.
    plat::setWriteFailureHook(
        [](std::string_view temp) { return temp.find("/.a.hex.") != std::string_view::npos ? ENOSPC : 0; });
    start({"a.bin", "b.bin"});
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error writing C:\\dest\\a.hex. No space left on device."});
    EXPECT_EQ(tree.read("dest/a.hex"), "an older dump\r\n");
    EXPECT_EQ(tree.read("dest/b.hex"), referenceDump(kBinary));
    // Two names and no more: the temporary file of the failed write is gone.
    EXPECT_EQ(names("dest"), (std::set<std::string>{"a.hex", "b.hex"}));
    const std::vector<std::string> a = resultsFrom("C:\\src\\a.bin");
    ASSERT_GE(a.size(), 5u);
    EXPECT_EQ(a[4], "C:\\src\\a.bin -> C:\\dest\\a.hex [error writing: No space left on device, no hex dump written]");
}

}  // namespace
