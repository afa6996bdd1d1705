/*
 * Runs TIniFile against real files in a temporary tree: a test puts an ini text on disk, reads or
 * changes it through the class, then compares values or the whole file. The fixture points
 * XDG_CONFIG_HOME at a folder of the tree and maps drive C: to its root, so one file can be
 * reached by bare name, by Windows path and by host path. Hooks at the write and rename steps
 * stand in for a full disk, a failed rename or a rival writer. Environment, drive mapping and
 * hooks outlive a single call, so the fixture is built before the TIniFile objects and puts the
 * variable and the hooks back when it goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

#include "common/fixture.h"
#include "platform/errors.h"
#include "platform/inifile.h"
#include "platform/replacefile.h"

namespace fs = std::filesystem;

namespace {

// Drive C: on a fixture tree whose "cfg" folder is the user's settings folder
// (the Windows folder, C:\cfg).
struct SettingsFixture {
    // Must stay ahead of drives, whose initialiser calls tree.root(). Members are destroyed in
    // reverse order, so the drive mapping also goes before the folder it points to.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    // Empty means the variable was not set at all, which the destructor restores with unsetenv
    // rather than by setting an empty string.
    std::optional<std::string> savedConfig;

    // configRel is relative to the tree's root. The helpers ini() and cfgEntries() always look in
    // "cfg", so a test that passes another folder has to read its file through tree.
    explicit SettingsFixture(const std::string& configRel = "cfg") {
        // Copied into a string before setenv runs, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) savedConfig = v;
        setenv("XDG_CONFIG_HOME", tree.path(configRel).c_str(), 1);
    }
    // Runs also when a failed ASSERT leaves a test early. The hooks are cleared here because
    // several capture locals of the test by reference and must not be called once those are gone.
    ~SettingsFixture() {
        plat::setWriteFailureHook({});
        plat::setReplaceRenameHook({});
        if (savedConfig) setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // Writes the text straight to disk, past TIniFile and its lock, so it also serves as a change
    // made by some other program.
    void ini(const std::string& text) { tree.write("cfg/tarnwik.ini", text); }
    std::string ini() const { return tree.read("cfg/tarnwik.ini"); }
    // The iterator gives names in no set order, so callers sort them before comparing.
    std::vector<std::string> cfgEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tree.path("cfg"))) names.push_back(e.path().filename().string());
        return names;
    }
};

}  // namespace

TEST(IniFile, ReadsHandWrittenTexts) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        // A value no case stores, so a missing key can be told from one that is present but empty.
        const char* expected;  // the default is "<def>"
    };
    // Quotes come off only as a matching pair: "open' keeps both marks. A header needs its closing
    // bracket, so the k=1 after "[Missing" belongs to no section. A line without "=" is no key,
    // even when asked for by its full text, and neither is a line with nothing before the "=".
    const Case cases[] = {
        {"[Tarnwick]\nNdelete=5\n", "Tarnwick", "Ndelete", "5"},
        {"[tarnwick]\nNDELETE=5\n", "TARNWICK", "ndelete", "5"},  // case ignored both ways
        {"  [ Tarnwick ]  \n   Ndelete   =   12 files   \n", "Tarnwick", "Ndelete", "12 files"},
        {"[S]\r\nk=crlf\r\n", "S", "k", "crlf"},
        {"[S]\nk=\"  quoted  \"\n", "S", "k", "  quoted  "},  // one pair of quotes comes off
        {"[S]\nk='single'\n", "S", "k", "single"},
        {"[S]\nk=\"open'\n", "S", "k", "\"open'"},
        {"[S]\nk=a=b\n", "S", "k", "a=b"},
        {"[S]\nk=\n", "S", "k", ""},  // present but empty is not the default
        {"[S]\nk=first\nK=second\n", "S", "k", "first"},                      // first key wins
        {"[S]\nk=first\n[T]\nx=1\n[s]\nk=second\n", "S", "k", "first"},      // first section wins
        {"[S]\na=1\n[T]\nx=1\n[s]\nk=later part\n", "S", "k", "later part"},  // a section named twice is one
        {"[S]\nother=1\n[T]\nk=elsewhere\n", "S", "k", "<def>"},
        {"k=before any section\n[S]\n", "S", "k", "<def>"},
        {"[S]\n;k=commented\n", "S", "k", "<def>"},
        {"[S]\nk without equals\n", "S", "k without equals", "<def>"},
        {"[S]\n=no name\n", "S", "", "<def>"},
        {"[Missing\nk=1\n", "Missing", "k", "<def>"},
        {"", "S", "k", "<def>"},
        {"[S]\nk=last line without end", "S", "k", "last line without end"},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so no text of an earlier case can be read by a later one.
        SettingsFixture f;
        f.ini(c.text);
        TIniFile ini("tarnwik.ini");
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected) << c.text;
    }
}

TEST(IniFile, WholeNumbersAndTheirDefaults) {
    struct Case {
        const char* value;
        std::int32_t int32;  // ReadInteger with default -1
        std::int64_t int64;  // ReadInt64 with default -1
    };
    // A number outside the range asked for gives the default and is never wrapped: 2147483648 cut
    // to 32 bits would be -2147483648, but ReadInteger returns -1. Hex takes "$" or "0x" and
    // counts as unsigned, so $FFFFFFFF is 4294967295 for ReadInt64 and too large for ReadInteger.
    // Text after the digits, as in "12a" or "1 000", voids the whole value instead of giving the
    // leading part.
    const Case cases[] = {
        {"42", 42, 42},
        {"  -7  ", -7, -7},
        {"+3", 3, 3},
        {"0", 0, 0},
        {"12a", -1, -1},
        {"", -1, -1},
        {"1.5", -1, -1},
        {"1 000", -1, -1},
        {"-", -1, -1},
        {"$FF", 255, 255},
        {"0x1f", 31, 31},
        {"$FFFFFFFF", -1, 4294967295LL},
        {"2147483647", 2147483647, 2147483647LL},
        {"-2147483648", INT32_MIN, -2147483648LL},
        {"2147483648", -1, 2147483648LL},
        {"5368709120", -1, 5368709120LL},
        {"9223372036854775807", -1, INT64_MAX},
        {"-9223372036854775808", -1, INT64_MIN},
        {"9223372036854775808", -1, -1},
        {"\"17\"", 17, 17},
    };
    for (const auto& c : cases) {
        SettingsFixture f;
        f.ini(std::string("[Tarnwick]\nValue=") + c.value + "\n");
        TIniFile ini("tarnwik.ini");
        EXPECT_EQ(ini.ReadInteger("Tarnwick", "Value", -1), c.int32) << c.value;
        EXPECT_EQ(ini.ReadInt64("Tarnwick", "Value", -1), c.int64) << c.value;
    }
    SettingsFixture f;
    f.ini("[S]\nyes=1\nno=0\nword=true\n");
    TIniFile ini("tarnwik.ini");
    EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
    EXPECT_TRUE(ini.ReadBool("S", "yes", false));
    EXPECT_FALSE(ini.ReadBool("S", "no", true));
    // "true" is not a number, so ReadBool falls back on its default. Asking with both defaults
    // shows that the word itself is not understood.
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", false));
}

TEST(IniFile, ListsSectionsKeysAndValues) {
    SettingsFixture f;
    // TempFiles comes twice, in different case and with another section between, and file1 in the
    // second part repeats File1 of the first.
    f.ini("; settings\n[TempFiles]\nNumber=2\nFile1=*.tmp\n[tarnwick]\nNdelete=1\n[TEMPFILES]\nfile1=*.dup\nFile2=\"*.bak\"\n"
          "[Empty]\n; nothing\n");
    TIniFile ini("tarnwik.ini");
    // The two parts are listed once, at the place and in the spelling of the first header. Empty
    // is listed although SectionExists denies it below, as a header is enough here.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"TempFiles", "tarnwick", "Empty"}));
    EXPECT_EQ(ini.ReadSection("tempfiles"), (std::vector<std::string>{"Number", "File1", "File2"}));
    // The first File1 wins, so *.tmp appears and *.dup does not. Values come out as ReadString
    // gives them, without the quotes around *.bak.
    EXPECT_EQ(ini.ReadSectionValues("TempFiles"), (std::vector<std::string>{"Number=2", "File1=*.tmp", "File2=*.bak"}));
    EXPECT_TRUE(ini.SectionExists("TARNWICK"));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // a section exists when it holds a key
    EXPECT_FALSE(ini.SectionExists("None"));
    EXPECT_TRUE(ini.ValueExists("TempFiles", "file2"));
    EXPECT_FALSE(ini.ValueExists("TempFiles", "File3"));
}

TEST(IniFile, WritesKeepTheRestOfTheFile) {
    struct Case {
        const char* name;
        // Null means that no file is made beforehand, unlike "", which makes an empty one.
        const char* before;
        std::function<void(TIniFile&)> op;
        const char* after;
    };
    // Holds comments, blank lines, a line that is no key and a key with odd spacing, so comparing
    // the whole file shows that a write leaves alone what it was not asked to change.
    const char* base =
        "; Tarnwick settings\n"
        "\n"
        "[Tarnwick]\n"
        "Ndelete=3\n"
        "  SizeDelete = 100  \n"
        "\n"
        "; patterns below\n"
        "[TempFiles]\n"
        "unknown line\n"
        "Number=1\n"
        "File1=*.tmp\n";
    // A new key goes right after the section's last key, not before the next header: NWaste lands
    // under SizeDelete and the blank line and comment stay below it. With a section in two parts
    // the last key may lie in the second, so c follows b there. Erasing runs from a header to the
    // next one, which is why "; patterns below" survives the loss of TempFiles. An appended
    // section gets a blank line before it unless the file was empty or new. CR and LF each become
    // one blank, so "\r\n" in a value leaves two.
    const Case cases[] = {
        {"existing key changed in place, its spelling kept", base,
         [](TIniFile& i) { i.WriteString("TARNWICK", "ndelete", "4"); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=4\n  SizeDelete = 100  \n\n; patterns below\n[TempFiles]\n"
         "unknown line\nNumber=1\nFile1=*.tmp\n"},
        {"indented key rewritten", base, [](TIniFile& i) { i.WriteInteger("Tarnwick", "SizeDelete", 5368709120LL); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=3\nSizeDelete=5368709120\n\n; patterns below\n[TempFiles]\n"
         "unknown line\nNumber=1\nFile1=*.tmp\n"},
        {"new key after the section's last key", base, [](TIniFile& i) { i.WriteInteger("Tarnwick", "NWaste", 0); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=3\n  SizeDelete = 100  \nNWaste=0\n\n; patterns below\n"
         "[TempFiles]\nunknown line\nNumber=1\nFile1=*.tmp\n"},
        {"new key at the end of the last section", base, [](TIniFile& i) { i.WriteString("TempFiles", "File2", "*.bak"); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=3\n  SizeDelete = 100  \n\n; patterns below\n[TempFiles]\n"
         "unknown line\nNumber=1\nFile1=*.tmp\nFile2=*.bak\n"},
        {"new section appended", base, [](TIniFile& i) { i.WriteBool("Other", "Flag", true); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=3\n  SizeDelete = 100  \n\n; patterns below\n[TempFiles]\n"
         "unknown line\nNumber=1\nFile1=*.tmp\n\n[Other]\nFlag=1\n"},
        {"section erased", base, [](TIniFile& i) { i.EraseSection("tempfiles"); },
         "; Tarnwick settings\n\n[Tarnwick]\nNdelete=3\n  SizeDelete = 100  \n\n; patterns below\n"},
        {"key deleted", base, [](TIniFile& i) { i.DeleteKey("Tarnwick", "NDELETE"); },
         "; Tarnwick settings\n\n[Tarnwick]\n  SizeDelete = 100  \n\n; patterns below\n[TempFiles]\nunknown line\n"
         "Number=1\nFile1=*.tmp\n"},
        {"CR LF file stays CR LF", "[S]\r\na=1\r\n", [](TIniFile& i) { i.WriteString("S", "b", "2"); },
         "[S]\r\na=1\r\nb=2\r\n"},
        {"last line without an end", "[S]\na=1", [](TIniFile& i) { i.WriteString("S", "b", "2"); },
         "[S]\na=1\nb=2\n"},
        {"header without keys", "[S]\n[T]\nx=1\n", [](TIniFile& i) { i.WriteString("S", "k", "v"); },
         "[S]\nk=v\n[T]\nx=1\n"},
        {"duplicate section: the first key is the one changed", "[S]\na=1\n[s]\nb=2\n",
         [](TIniFile& i) { i.WriteString("S", "b", "3"); i.WriteString("S", "c", "4"); },
         "[S]\na=1\n[s]\nb=3\nc=4\n"},
        {"duplicate section erased whole", "[S]\na=1\n[T]\nx=1\n[s]\nb=2\n", [](TIniFile& i) { i.EraseSection("S"); },
         "[T]\nx=1\n"},
        {"a line break in a value cannot start a key", "", [](TIniFile& i) { i.WriteString("S", "k", "a\n[X]\r\nb=1"); },
         "[S]\nk=a [X]  b=1\n"},
        {"new file", nullptr, [](TIniFile& i) { i.WriteInteger("TempFiles", "Number", 0); }, "[TempFiles]\nNumber=0\n"},
    };
    for (const auto& c : cases) {
        SettingsFixture f;
        if (c.before) f.ini(c.before);
        TIniFile ini("tarnwik.ini");
        c.op(ini);
        EXPECT_EQ(f.ini(), c.after) << c.name;
    }
}

TEST(IniFile, WrittenValuesReadBack) {
    SettingsFixture f;
    TIniFile ini("tarnwik.ini");
    // 5368709120 is 5 * 2^30, above the 32-bit limit of 2147483647, so only ReadInt64 can return
    // it.
    ini.WriteInteger("Tarnwick", "SizeWaste", 5368709120LL);
    ini.WriteString("TempFiles", "File1", "  *.tmp  ");
    ini.WriteInteger("Tarnwick", "DelDate", -1);
    EXPECT_EQ(ini.ReadInt64("Tarnwick", "SizeWaste", -1), 5368709120LL);
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "SizeWaste", -1), -1);  // past 32 bits: the default
    EXPECT_EQ(ini.ReadString("TempFiles", "File1", ""), "*.tmp");  // values are trimmed as read
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "DelDate", 0), -1);
    // Another object (another window) sees each write at once, and this one sees its writes.
    TIniFile other("tarnwik.ini");
    // The following read holds only while TIniFile goes back to the disk for each call. A text
    // cached in the object would still lack this key.
    other.WriteString("Tarnwick", "Ndelete", "9");
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "Ndelete", -1), 9);
    f.ini("[Tarnwick]\nNdelete=10\n");  // changed behind our back
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "Ndelete", -1), 10);
}

TEST(IniFile, BareNameLiesInTheWindowsFolderMadeOnWrite) {
    // The test does not make this nested folder itself, so the first write has to.
    SettingsFixture f("home/.config");
    TIniFile ini("tarnwik.ini");
    EXPECT_EQ(ini.FileName(), "tarnwik.ini");
    // Reading a missing file gives defaults and makes nothing.
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "Ndelete", -1), -1);
    EXPECT_TRUE(ini.ReadSections().empty());
    // Erasing from a missing file has nothing to do: it neither raises nor creates the file.
    ini.EraseSection("Tarnwick");
    EXPECT_FALSE(f.tree.exists("home/.config/tarnwik.ini"));
    ini.WriteInteger("Tarnwick", "Ndelete", 1);
    EXPECT_EQ(f.tree.read("home/.config/tarnwik.ini"), "[Tarnwick]\nNdelete=1\n");
    EXPECT_EQ(ini.hostPath(), f.tree.path("home/.config/tarnwik.ini"));
    // A full Windows path is taken as it stands.
    f.tree.mkdir("data");
    // The data folder had to be made first. Only the settings folder is created on demand, while a
    // missing folder in a full path makes the write fail.
    TIniFile full("C:\\data\\Other.ini");
    full.WriteString("S", "k", "v");
    EXPECT_EQ(f.tree.read("data/Other.ini"), "[S]\nk=v\n");
}

TEST(IniFile, ReplacingKeepsPermissionsAndLinks) {
    SettingsFixture f;
    f.ini("[S]\na=1\n");
    // A write puts a new file in place of the old one, so the mode has to be carried over. 0640 is
    // unlike the usual mode of a new file, which makes a lost mode show.
    ASSERT_EQ(chmod(f.tree.path("cfg/tarnwik.ini").c_str(), 0640), 0);
    TIniFile ini("tarnwik.ini");
    ini.WriteString("S", "a", "2");
    struct stat st {};
    ASSERT_EQ(stat(f.tree.path("cfg/tarnwik.ini").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(f.ini(), "[S]\na=2\n");

    // A settings file that is a link to a kept file: the link stays, its target changes.
    f.tree.write("dotfiles/real.ini", "[S]\na=1\n");
    // The plain file must go first, since create_symlink fails on a name that is taken.
    fs::remove(f.tree.path("cfg/tarnwik.ini"));
    fs::create_symlink(f.tree.path("dotfiles/real.ini"), f.tree.path("cfg/tarnwik.ini"));
    // A rename onto the link's own name would put a plain file in its place, so the write has to
    // follow the link and replace the target.
    ini.WriteString("S", "b", "2");
    EXPECT_TRUE(fs::is_symlink(f.tree.path("cfg/tarnwik.ini")));
    EXPECT_EQ(f.tree.read("dotfiles/real.ini"), "[S]\na=1\nb=2\n");
}

TEST(IniFile, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = "; keep me\n[TempFiles]\nNumber=1\nFile1=*.tmp\n";
    // The two places where a replacement can fail: while the new text is being written, and when
    // the finished file is to take the old one's name.
    for (const std::string step : {"write", "rename"}) {
        SettingsFixture f;
        f.ini(old);
        // A hook returns an errno value to make its step fail. The counting hooks in later tests
        // return 0 to let it go ahead.
        if (step == "write") plat::setWriteFailureHook([](std::string_view) { return ENOSPC; });
        else plat::setReplaceRenameHook([](std::string_view, std::string_view) { return EXDEV; });
        TIniFile ini("tarnwik.ini");
        try {
            ini.WriteString("TempFiles", "File1", "*.bak");
            ADD_FAILURE() << step << ": no exception";
        } catch (const EIniFileException& e) {
            // The message names the file by its Windows path, found through the C: mapping, not by
            // its host path.
            EXPECT_STREQ(e.what(), "Unable to write to C:\\cfg\\tarnwik.ini") << step;
        }
        EXPECT_EQ(f.ini(), old) << step;
        // The lock file is expected to stay after a write; only the temporary file has to be gone.
        auto entries = f.cfgEntries();
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"tarnwik.ini", "tarnwik.ini.lock"}))
            << step << ": a temporary file was left";
        // The hooks stay in force until cleared, so without this the retry would fail in the same
        // way. Its success also shows that the failed write released its lock.
        plat::setWriteFailureHook({});
        plat::setReplaceRenameHook({});
        ini.WriteString("TempFiles", "File1", "*.bak");  // the next write works
        EXPECT_EQ(ini.ReadString("TempFiles", "File1", ""), "*.bak");
    }
}

TEST(IniFile, WritesThatCannotBeDoneRaise) {
    struct Case {
        const char* name;
        // Runs after the fixture is built and before the TIniFile, to put the obstacle in place.
        std::function<void(TempTree&)> setup;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"a folder where the file should be", [](TempTree& t) { t.mkdir("cfg/tarnwik.ini/inside"); }, "tarnwik.ini",
         "Unable to write to C:\\cfg\\tarnwik.ini"},
        {"a file where the Windows folder should be", [](TempTree& t) { t.write("cfg", "not a folder"); },
         "tarnwik.ini", "Unable to write to C:\\cfg\\tarnwik.ini"},
        {"a missing folder of a full path", [](TempTree&) {}, "C:\\nowhere\\x.ini", "Unable to write to C:\\nowhere\\x.ini"},
        {"a drive that does not exist", [](TempTree&) {}, "Q:\\x.ini", "Unable to write to Q:\\x.ini"},
        // A settings file kept read-only is never replaced.
        {"a read-only settings file",
         [](TempTree& t) {
             // Renaming over a file needs write permission on its folder, not on the file, so mode
             // 0444 alone would not stop a replacement. The refusal has to come from looking at
             // the old file's mode.
             t.write("cfg/tarnwik.ini", "[S]\r\nold=1\r\n");
             ::chmod(t.path("cfg/tarnwik.ini").c_str(), 0444);
         },
         "tarnwik.ini", "Unable to write to C:\\cfg\\tarnwik.ini"},
    };
    for (const auto& c : cases) {
        SettingsFixture f;
        c.setup(f.tree);
        TIniFile ini(c.file);
        try {
            ini.WriteString("S", "k", "v");
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        // Reading stays quiet where writing raises: a folder under the file's name or an unknown
        // drive just gives the default.
        EXPECT_EQ(ini.ReadString("S", "k", "<def>"), "<def>") << c.name;
        // Only the read-only case leaves a plain file under this name. The other cases have a
        // folder there or nothing at all.
        if (f.tree.exists("cfg/tarnwik.ini") && !fs::is_directory(f.tree.path("cfg/tarnwik.ini")))
            EXPECT_EQ(f.tree.read("cfg/tarnwik.ini"), "[S]\r\nold=1\r\n") << c.name;
    }
    // What stood in the way is untouched.
    SettingsFixture f;
    f.tree.mkdir("cfg/tarnwik.ini/inside");
    // Unlike with a missing file, where erasing does nothing, a folder under that name makes
    // EraseSection raise.
    EXPECT_THROW(TIniFile("tarnwik.ini").EraseSection("S"), EIniFileException);
    EXPECT_TRUE(fs::is_directory(f.tree.path("cfg/tarnwik.ini/inside")));
}

TEST(IniFile, SeveralKeysInOneUpdate) {
    SettingsFixture f;
    f.ini("; totals\r\n[Tarnwick]\r\nndelete=4\r\n[Other]\r\nx=1\r\n");
    int renames = 0;
    // Called once for each replacement of the file, so the count shows how many times it was
    // rewritten.
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        ++renames;
        return 0;
    });
    TIniFile ini("tarnwik.ini");
    // ndelete is found despite its case and changed in place, while the other two keys are added
    // before [Other]. All three go in with one rename, so a reader cannot meet the file with only
    // some of them changed.
    ini.WriteStrings("Tarnwick", {{"Ndelete", "5"}, {"SizeDelete", "50"}, {"New\nLine", "a\r\nb"}});
    EXPECT_EQ(renames, 1);
    // As WriteString writes each: the key's spelling kept, new keys after the
    // section's last, line breaks as blanks, the file's own line ends.
    EXPECT_EQ(f.ini(), "; totals\r\n[Tarnwick]\r\nndelete=5\r\nSizeDelete=50\r\nNew Line=a  b\r\n[Other]\r\nx=1\r\n");
    // A new section at the end.
    ini.WriteStrings("Fresh", {{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(ini.ReadSectionValues("Fresh"), (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(IniFile, BareNameIsFoundByItsHostPathOutsideEveryDrive) {
    SettingsFixture f;
    // Moves C: away from the folder that holds cfg, so the settings file has no Windows path and
    // can only be reached by its host path.
    ScopedDrives only({{'C', f.tree.path("elsewhere")}});
    f.tree.mkdir("elsewhere");
    TIniFile ini("tarnwik.ini");
    ini.WriteInteger("Tarnwick", "Ndelete", 3);
    EXPECT_EQ(f.ini(), "[Tarnwick]\nNdelete=3\n");
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "Ndelete", -1), 3);
    EXPECT_EQ(ini.hostPath(), f.tree.path("cfg/tarnwik.ini"));
    // The write lock lies beside the file.
    EXPECT_TRUE(f.tree.exists("cfg/tarnwik.ini.lock"));
    // Read by its name in another case, as any Windows path.
    fs::remove(f.tree.path("cfg/tarnwik.ini"));
    // Only the upper-case name is left on disk. A plain open of tarnwik.ini would miss it on a
    // case-sensitive file system, so the lookup has to compare names without case.
    f.tree.write("cfg/TARNWIK.INI", "[Tarnwick]\nNdelete=7\n");
    EXPECT_EQ(ini.ReadInteger("Tarnwick", "Ndelete", -1), 7);
}

TEST(IniFile, AFileReplacedBehindTheWriteIsReadAndChangedAgainOnce) {
    // Another writer that takes no lock replaces the file just before the
    // rename: the write reads the new file and makes its change again.
    SettingsFixture f;
    f.ini("[S]\na=1\n");
    int renames = 0;
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        // Acts on the first rename only, so the second try finds the file undisturbed. The rival
        // text arrives by rename, which puts a different file under the name instead of editing
        // the old one.
        if (++renames == 1) {
            f.tree.write("cfg/other.tmp", "[S]\na=1\nby other=2\n");
            fs::rename(f.tree.path("cfg/other.tmp"), f.tree.path("cfg/tarnwik.ini"));
        }
        return 0;
    });
    TIniFile ini("tarnwik.ini");
    // The callback runs once for each try and must work out its result from the section it is
    // given. Here both tries read a=1 and return 2; the second starts from the rival's text, so
    // "by other=2" is kept.
    ini.UpdateStrings("S", [](const TIniSection& s) {
        return std::vector<std::pair<std::string, std::string>>{{"a", std::to_string(s.ReadInt64("A", 0) + 1)}};
    });
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(f.ini(), "[S]\na=2\nby other=2\n");

    // Replaced again at the second try: the write fails, the other's file stays.
    int tries = 0;
    // Replaces the file before each rename: try 1 leaves other=1, try 2 leaves other=2. The write
    // makes no third try, so other=2 is what remains and a busy rival cannot keep it looping.
    plat::setReplaceRenameHook([&](std::string_view, std::string_view) {
        ++tries;
        f.tree.write("cfg/other.tmp", "[S]\nother=" + std::to_string(tries) + "\n");
        fs::rename(f.tree.path("cfg/other.tmp"), f.tree.path("cfg/tarnwik.ini"));
        return 0;
    });
    EXPECT_THROW(ini.WriteString("S", "a", "3"), EIniFileException);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(f.ini(), "[S]\nother=2\n");
    // other.tmp was renamed away each time, so any further entry would be a temporary file left by
    // one of the two failed tries.
    auto entries = f.cfgEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"tarnwik.ini", "tarnwik.ini.lock"}));
}

TEST(IniFile, UpdateReadsTheSectionAsStored) {
    SettingsFixture f;
    f.ini("[Tarnwick]\nndelete = \"7\"\nNdelete=8\nSize=12x\n[Other]\nNdelete=100\n");
    TIniFile ini("tarnwik.ini");
    // The callback sees the named section alone, so the Ndelete=100 under [Other] plays no part.
    ini.UpdateStrings("TARNWICK", [](const TIniSection& s) {
        EXPECT_EQ(s.ReadInt64("NDELETE", -1), 7);  // the first key, unquoted
        EXPECT_EQ(s.ReadInt64("Size", -1), -1);    // not a whole number
        EXPECT_EQ(s.ReadString("Size", ""), "12x");
        EXPECT_EQ(s.ReadString("Missing", "def"), "def");
        // The returned pairs are the changes to make, and keys not returned stay as they are.
        // Ndelete alters the first match, dropping its quotes and spacing, while the second,
        // Ndelete=8, is left alone.
        return std::vector<std::pair<std::string, std::string>>{{"Ndelete", "9"}, {"New", "1"}};
    });
    EXPECT_EQ(f.ini(), "[Tarnwick]\nndelete=9\nNdelete=8\nSize=12x\nNew=1\n[Other]\nNdelete=100\n");
    // A write inside the update is refused, not waited for.
    EXPECT_THROW(ini.UpdateStrings("S",
                                   [&](const TIniSection&) {
                                       // The outer update holds the lock while its callback runs,
                                       // so waiting for it here would never end. The logic_error
                                       // leaves through UpdateStrings, and the return below is not
                                       // reached.
                                       ini.WriteString("S", "inner", "1");
                                       return std::vector<std::pair<std::string, std::string>>{};
                                   }),
                 std::logic_error);
    // Neither the inner write nor the update around it has changed the file.
    EXPECT_EQ(ini.ReadString("S", "inner", "<none>"), "<none>");
    ini.WriteString("S", "after", "1");  // the lock was let go
    EXPECT_EQ(ini.ReadString("S", "after", ""), "1");
}
