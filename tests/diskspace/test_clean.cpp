// The clean-up tool: the pattern list in the settings file, the pattern-list
// window and the extension dialog, the scan engine on a fixture tree, and the
// clean-up window through the scripted dialog service.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fixture.h"
#include "diskspace/Main.h"
#include "diskspace/Picklist.h"
#include "diskspace/browseopen.h"
#include "diskspace/clean.h"
#include "diskspace/cleanscan.h"
#include "diskspace/helpers.h"
#include "diskspace/really.h"
#include "diskspace/selExt.h"
#include "diskspace/temppatterns.h"
#include "diskspace/templist.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/inifile.h"
#include "platform/printer.h"
#include "platform/replacefile.h"
#include "platform/walk.h"
#include "platform/winpath.h"

namespace fs = std::filesystem;
using namespace temppatterns;

namespace {

// A missing control is recorded as a test failure, but the test goes on and the caller receives
// null. The name is the object name that findChild looks up among the descendants of the window.
template <class T>
T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c) ADD_FAILURE() << "no control " << name;
    return c;
}
QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }

std::vector<std::string> items(TPickList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Items(i));
    return out;
}
// Builds expected list entries with the same PatternItem the window's entries are compared
// against, so no description is spelled out here: "*.tmp" becomes "*.tmp", a tab and whatever
// GetFileTypeName says of ".tmp".
std::vector<std::string> itemsOf(const std::vector<std::string>& patterns) {
    std::vector<std::string> out;
    for (const std::string& p : patterns) out.push_back(PatternItem(p));
    return out;
}
// The order expected of the pick list. Case is ignored first; items equal but for case then fall
// back to byte order, because std::sort is not stable and would otherwise leave their order open.
std::vector<std::string> sortedItems(std::vector<std::string> v) {
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        const int c = dupscan::CompareIgnoringCase(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return v;
}

// A fixture tree as drive C:, its settings folder inside it, and the
// scripted dialogs.
class CleanTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSearchPathList({});
        ASSERT_TRUE(SetCurrentDir("C:\\"));
        tree.mkdir(".config");
    }
    void writeIni(const std::string& content) { tree.write(".config/tarnwik.ini", content); }
    // A missing file and an empty one both read as "", so a comparison with "" cannot tell them
    // apart.
    std::string ini() const { return tree.exists(".config/tarnwik.ini") ? tree.read(".config/tarnwik.ini") : ""; }
    // Opens the settings file anew on each call, so it sees what has reached the disk and not what
    // a window still holds.
    std::vector<std::string> stored() const { return ReadPatterns(TIniFile("tarnwik.ini")); }

    // Must stay the first member: the drive mapping and the settings folder below take their paths
    // from it while they are being constructed. Destruction runs the other way round, so both are
    // undone before the tree goes.
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedEnv config{"XDG_CONFIG_HOME", tree.path(".config")};
    // Declared ahead of useScript, which is constructed from it and must be gone before it is.
    ScriptedDialogService script;
    ScopedDialogService useScript{script};
};

}  // namespace

// --- the pattern list ---------------------------------------------------------

TEST_F(CleanTest, PatternListFromTheSettingsFile) {
    const std::vector<std::string> builtIn = {"*.tmp", "*.fts", "*.bak", "*.$$$"};
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> patterns;
    };
    // A number that cannot be used (text, negative, too large) gives the built-in list, while a
    // valid 0 gives an empty one. 4294967297 is 2^32 + 1: cut to 32 bits it would read as 1 and
    // yield "*.a" instead of the built-in patterns. With 2147483647 the two keys present must come
    // back in number order, File1 before File7, although the file has them the other way round.
    const Case cases[] = {
        {"no file", "", builtIn},
        {"no section", "[Other]\nNumber=1\nFile1=*.x\n", builtIn},
        {"Number 0", "[TempFiles]\nNumber=0\nFile1=*.x\n", {}},
        {"File2 missing", "[TempFiles]\nNumber=3\nFile1=*.a\nFile3=*.c\n", {"*.a", "*.c"}},
        {"File2 empty", "[TempFiles]\nNumber=3\nFile1=*.a\nFile2=\nFile3=*.c\n", {"*.a", "*.c"}},
        {"Number abc", "[TempFiles]\nNumber=abc\nFile1=*.a\n", builtIn},
        {"Number -2", "[TempFiles]\nNumber=-2\nFile1=*.a\n", builtIn},
        {"Number beyond 32 bits", "[TempFiles]\nNumber=4294967297\nFile1=*.a\n", builtIn},
        {"Number 2147483647", "[TempFiles]\nNumber=2147483647\nFile7=*.b\nFile1=*.a\n", {"*.a", "*.b"}},
        {"File01 is no File1", "[TempFiles]\nNumber=2\nFile01=*.x\nFile2=*.y\n", {"*.y"}},
        {"keys ignore case", "[tempfiles]\nnumber=1\nFILE1=*.a\n", {"*.a"}},
        {"above Number unread", "[TempFiles]\nNumber=1\nFile1=*.a\nFile2=*.b\n", {"*.a"}},
        {"in number order", "[TempFiles]\nNumber=3\nFile3=*.c\nFile1=*.a\nFile2=*.b\n", {"*.a", "*.b", "*.c"}},
        {"first of two equal keys", "[TempFiles]\nNumber=1\nFile1=*.a\nfile1=*.z\n", {"*.a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's file; fs::remove does not fail when there is none. An empty
        // content then leaves the file absent, which is what the first case needs.
        fs::remove(tree.path(".config/tarnwik.ini"));
        if (!c.content.empty()) writeIni(c.content);
        EXPECT_EQ(stored(), c.patterns);
    }
    // Items carry the description of the extension.
    EXPECT_EQ(PatternItem("*.tmp"), "*.tmp\t" + GetFileTypeName(".tmp"));
    EXPECT_EQ(PatternItem("*"), "*\t" + GetFileTypeName(""));
}

TEST(TempPatterns, ExtensionsOfItemsAndTypedPatterns) {
    struct ExtCase {
        std::string item, ext;
    };
    // The expected values follow one rule: the text before the first tab, less its first
    // character, in lower case. "x.A\tb\tc" therefore gives ".a", and "*.\tx" gives a lone dot,
    // which is distinct from the empty extension of "*". An item without a tab gives "".
    for (const ExtCase& c : {ExtCase{"*.TMP\tx", ".tmp"}, ExtCase{"*\tx", ""}, ExtCase{"*.\tx", "."},
                             ExtCase{"*tmp\tx", "tmp"}, ExtCase{"*.a.b\tx", ".a.b"}, ExtCase{"*.tmp", ""},
                             ExtCase{"x.A\tb\tc", ".a"}, ExtCase{"\t", ""}})
        EXPECT_EQ(PatternToExt(c.item), c.ext) << c.item;

    struct TypedCase {
        std::string typed, pattern;
    };
    // Text with neither dot nor star gets "*." in front, and text with a dot but no star gets "*",
    // so "a.b" becomes "*a.b". Text that would match everything ("*.*", ".*", "*") gives "", which
    // the window test below shows adding nothing. Empty text is different: it gives "*.", the
    // pattern for names that end in a dot.
    for (const TypedCase& c : {TypedCase{"tmp", "*.tmp"}, TypedCase{".tmp", "*.tmp"}, TypedCase{"*.tmp", "*.tmp"},
                               TypedCase{"*.*", ""}, TypedCase{".*", ""}, TypedCase{"*", ""}, TypedCase{"", "*."},
                               TypedCase{"*tmp", "*tmp"}, TypedCase{"*.a.b", "*.a.b"}, TypedCase{"a.b", "*a.b"},
                               TypedCase{"x*", "x*"}})
        EXPECT_EQ(PatternFromTyped(c.typed), c.pattern) << c.typed;

    // The whole item is compared, description included: case does not matter, but one trailing
    // space makes two items different.
    EXPECT_TRUE(SameItem("*.TMP\tTemp", "*.tmp\ttemp"));
    EXPECT_FALSE(SameItem("*.tmp\tTemp", "*.tmp\tTemp "));
}

// The tab is also the separator between pattern and description, so the item made from "*.a\tb" is
// cut at its first tab when read back. Closing the window therefore stores "*.a", and the rest of
// the value is lost.
TEST_F(CleanTest, AValueHoldingATab) {
    writeIni("[TempFiles]\nNumber=1\nFile1=*.a\tb\n");
    TfrmTempFiles f;
    f.show();
    ASSERT_EQ(items(*f.PickList1), std::vector<std::string>{"*.a\tb\t" + GetFileTypeName(".a\tb")});
    EXPECT_EQ(PatternToExt(f.PickList1->Items(0)), ".a");
    f.btCloseClick();
    EXPECT_EQ(stored(), std::vector<std::string>{"*.a"});
}

// --- the pattern-list window ----------------------------------------------------

TEST_F(CleanTest, PatternListWindowEditsAndWritesOnEveryClose) {
    {
        // This window lives in its own block, so it is gone before the rounds below open theirs.
        TfrmTempFiles f;
        f.show();
        EXPECT_EQ(f.windowTitle(), "Temporary file extensions");
        EXPECT_EQ(items(*f.PickList1), sortedItems(itemsOf({"*.tmp", "*.fts", "*.bak", "*.$$$"})));
        EXPECT_EQ(ini(), "") << "nothing written before the window closes";
        // Opening and closing keeps bare patterns.
        f.btCloseClick();
    }
    // Repeated rounds would show text piling up: if a description were written along with its
    // pattern, the next opening would read it as part of the value. reject() also has to write the
    // list, just as the Close button does.
    for (int round = 0; round < 3; ++round) {
        TfrmTempFiles f;
        f.show();
        f.reject();  // Esc and the close box
    }
    EXPECT_EQ(sortedItems(itemsOf(stored())), sortedItems(itemsOf({"*.tmp", "*.fts", "*.bak", "*.$$$"})));
    for (const std::string& p : stored()) EXPECT_EQ(p.find('\t'), std::string::npos) << p;
    EXPECT_EQ(TIniFile("tarnwik.ini").ReadString(kSection, "Number", ""), "4");

    // Add: "*.TMP" beside "*.tmp" adds nothing; "old" adds "*.old"; "*.*" nothing.
    TfrmTempFiles f;
    f.show();
    // Queues one handler, which runs when the next btAddClick opens the dialog, so each call must
    // be paired with one click. Text and result are captured by value because the handler runs
    // after typeIn has returned. It first checks that the dialog starts on "*.*", whatever was
    // typed the time before.
    auto typeIn = [this](const QString& text, int result) {
        script.modalHandlers.push_back([text, result](QDialog& d) {
            auto& dlg = dynamic_cast<TfrmSelectExtension&>(d);
            dlg.show();
            EXPECT_EQ(dlg.windowTitle(), "Select a temporary file extension");
            EXPECT_EQ(dlg.cbWildCard->currentText(), "*.*");
            EXPECT_EQ(dlg.lblWild->text(), "All files");
            dlg.cbWildCard->setEditText(text);
            if (result == mrOk) dlg.BitBtn1->click();
            else dlg.BitBtn2->click();
            return dlg.result();
        });
    };
    typeIn("*.TMP", mrOk);
    f.btAddClick();
    EXPECT_EQ(f.PickList1->Count(), 4);
    typeIn("old", mrOk);
    f.btAddClick();
    typeIn("*.*", mrOk);
    f.btAddClick();
    // Cancel must drop the typed text; "*.new" is absent from the list checked next.
    typeIn("new", mrCancel);
    f.btAddClick();
    EXPECT_EQ(items(*f.PickList1), sortedItems(itemsOf({"*.tmp", "*.fts", "*.bak", "*.$$$", "*.old"})));

    // Defaults add only what is missing.
    f.btDefaultsClick();
    EXPECT_EQ(items(*f.PickList1), sortedItems(itemsOf({"*.tmp", "*.temp", "*.fts", "*.bak", "*.old", "*.$$$"})));

    // Delete: the item that moved up is selected; after the last, none.
    f.PickList1->setItemIndex(1);
    const std::string third = f.PickList1->Items(2);
    f.btDeleteClick();
    EXPECT_EQ(f.PickList1->Count(), 5);
    EXPECT_EQ(f.PickList1->ItemIndex(), 1);
    EXPECT_EQ(f.PickList1->Items(1), third);
    f.PickList1->setItemIndex(4);
    f.btDeleteClick();
    EXPECT_EQ(f.PickList1->Count(), 4);
    EXPECT_EQ(f.PickList1->SelCount(), 0);
    f.btDeleteClick();
    EXPECT_EQ(f.PickList1->Count(), 4);

    // Clear all: No and Cancel change nothing, Yes empties.
    script.messageAnswers = {mrNo, mrCancel, mrYes};
    for (int i = 0; i < 3; ++i) {
        f.btClearClick();
        EXPECT_EQ(f.PickList1->Count(), i < 2 ? 4 : 0);
    }
    EXPECT_EQ(script.calls.back().text, "Really clear out all extensions?");
    EXPECT_EQ(script.calls.back().type, MsgDlgType::Confirmation);
    EXPECT_EQ(script.calls.back().buttons, mbYesNoCancel);
    f.btCloseClick();
    EXPECT_FALSE(f.isVisible());
    // An emptied list is stored as Number=0 and not by leaving the key out, since a missing Number
    // would bring the built-in patterns back.
    EXPECT_EQ(TIniFile("tarnwik.ini").ReadString(kSection, "Number", ""), "0");
    // The keys above the new Number stay; the next opening is empty.
    EXPECT_EQ(TIniFile("tarnwik.ini").ReadString(kSection, "File1", ""), "*.$$$");
    TfrmTempFiles again;
    again.show();
    EXPECT_EQ(again.PickList1->Count(), 0);
}

// Both ways a save can fail, in writing the new content and in renaming it into place, must leave
// the old file byte for byte, tell the user and still let the window close.
TEST_F(CleanTest, AFailedWriteKeepsTheFileAndClosesTheWindow) {
    // The CRLF line ends and the single pattern make any rewrite visible in the exact comparison
    // below.
    const std::string before = "[TempFiles]\r\nNumber=1\r\nFile1=*.keep\r\n";
    for (const bool atRename : {true, false}) {
        SCOPED_TRACE(atRename ? "rename fails" : "write fails");
        writeIni(before);
        // The hooks stand in for the system calls and return the errno to report: EXDEV for the
        // rename here, ENOSPC for the write in the other round.
        if (atRename) plat::setReplaceRenameHook([](std::string_view, std::string_view) { return EXDEV; });
        else plat::setWriteFailureHook([](std::string_view) { return ENOSPC; });
        script.calls.clear();
        TfrmTempFiles f;
        f.show();
        // Changes the list, so a save that did get through would differ from the old content.
        f.btDefaultsClick();
        f.btCloseClick();
        // The hooks are reset before the checks because the ASSERT below leaves the test on
        // failure and would otherwise leave them set for later tests.
        plat::setReplaceRenameHook(nullptr);
        plat::setWriteFailureHook(nullptr);
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(ini(), before);
        // Stops here if no message came, since back() on an empty list is not valid.
        ASSERT_FALSE(script.messages().isEmpty());
        EXPECT_TRUE(script.messages().back().startsWith("Unable to write to ")) << script.messages().back().toStdString();
        EXPECT_TRUE(script.messages().back().endsWith("tarnwik.ini")) << script.messages().back().toStdString();
    }
}

TEST_F(CleanTest, ExtensionDialogLabel) {
    TfrmSelectExtension d;
    d.show();
    EXPECT_GT(d.cbWildCard->count(), 0);
    EXPECT_EQ(d.cbWildCard->itemText(0), "*.*");
    d.cbWildCard->setEditText("*.txt");
    EXPECT_EQ(d.lblWild->text().toStdString(), GetFileTypeName(".txt"));
    d.cbWildCard->setEditText("*.*");
    EXPECT_EQ(d.lblWild->text(), "All files");
    // The typed case is kept in the pattern: ".Tmp" becomes "*.Tmp", unlike PatternToExt, which
    // lowers it.
    d.cbWildCard->setEditText(".Tmp");
    d.BitBtn1->click();
    EXPECT_EQ(d.result(), mrOk);
    EXPECT_EQ(d.Pattern, "*.Tmp");
    EXPECT_EQ(d.Description, GetFileTypeName(".Tmp"));
}

// --- the scan engine ------------------------------------------------------------

namespace {

// Runs the scanner without a window. The grid, the row counter and the abort flag are handed to
// its constructor, so they are declared before it and must live as long as it does. Row 0 is the
// heading and hits start at row 1, hence the two rows to begin with.
struct EngineScan {
    TStringGrid grid;
    std::int64_t rows = 0;
    bool aborted = false;
    cleanscan::CleanScanner scanner;
    explicit EngineScan(cleanscan::Hooks hooks = {}) : scanner(grid, rows, aborted, std::move(hooks)) {
        grid.setColCount(6);
        grid.setRowCount(2);
    }
    // Sorted, because hits arrive in the order the file system lists them, which differs between
    // machines.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (std::int64_t r = 1; r <= rows; ++r) out.push_back(grid.Objects(r).path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A folder's plain files in the order the file system lists them.
std::vector<std::string> listingOrder(const std::string& hostFolder) {
    std::vector<std::string> names;
    DIR* d = ::opendir(hostFolder.c_str());
    // A folder that cannot be opened gives a null d, which ends the loop at once and returns an
    // empty list.
    while (const dirent* e = d ? ::readdir(d) : nullptr)
        if (e->d_type == DT_REG) names.emplace_back(e->d_name);
    if (d) ::closedir(d);
    return names;
}

}  // namespace

TEST_F(CleanTest, ScanFindsSelectedExtensionsIgnoringCase) {
    tree.write("x.tmp", "1");
    tree.write("Sub/Y.TMP", "22");
    tree.write("a.bak", "333");
    tree.write(".hidden.tmp", "4");
    // A folder whose own name matches the pattern: it must not be listed itself, while the file
    // inside it must.
    tree.write("d.tmp/in.tmp", "55");
    tree.write("noext", "6");
    tree.write("Sub/ends.", "7");
    tree.write("locked/z.tmp", "8");
    fs::create_symlink(tree.path("x.tmp"), tree.path("link.tmp"));
    ASSERT_EQ(::mkfifo(tree.path("pipe.tmp").c_str(), 0600), 0);
    // Refuses entry to one folder through the hook; permission bits would not hold back a test run
    // as root.
    plat::setEnterFailureHook([this](std::string_view host) { return host == tree.path("locked"); });
    // Written in other case than the folder "Sub" on disk, so the mark checked further down also
    // proves that the comparison ignores case.
    SetSearchPathList({"C:\\SUB"});

    struct Case {
        cleanscan::Selection selection;
        std::vector<std::string> paths;
    };
    // The expected paths are in byte order, as paths() sorts them: the capital S of "Sub" comes
    // before the small letters.
    const Case cases[] = {
        {{".tmp"}, {"C:\\Sub\\Y.TMP", "C:\\d.tmp\\in.tmp", "C:\\x.tmp"}},
        {{".bak"}, {"C:\\a.bak"}},
        {{}, {}},
        {{""}, {"C:\\noext"}},            // the item "*"
        {{"."}, {"C:\\Sub\\ends."}},      // the item "*."
        {{"tmp", ".a.b"}, {}},            // "*tmp" and "*.a.b" match no file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection));
        EngineScan s;
        s.scanner.setSelection(c.selection);
        s.scanner.ScanAllDrives({"C:"});
        EXPECT_EQ(s.paths(), c.paths);
        EXPECT_EQ(s.scanner.FileCount(), s.rows);
        // x.tmp, a.bak, noext; Y.TMP, ends.; in.tmp: hidden, links, pipes and
        // the folder that cannot be entered are not examined.
        EXPECT_EQ(s.scanner.filesScanned(), 6);
    }
    // From here on "locked" can be entered again, so its z.tmp joins the hits. The loop below
    // therefore works out what to expect from each row instead of using a fixed list.
    plat::setEnterFailureHook(nullptr);

    // The cells: names in their own case, the search-path mark after the name.
    EngineScan s;
    s.scanner.setSelection({".tmp"});
    s.scanner.ScanAllDrives({"C:"});
    for (std::int64_t r = 1; r <= s.rows; ++r) {
        const plat::GridObject& o = s.grid.Objects(r);
        // The mark belongs to the text of the cell; the row's object keeps the plain path, which
        // is what later steps must use.
        const std::string expected = o.name.str() == "Y.TMP" ? "C:\\Sub\\Y.TMP*(SEARCHPATH)*" : o.path();
        EXPECT_EQ(s.grid.Cells(4, r), expected);
        EXPECT_EQ(s.grid.Cells(5, r), GetFileTypeName(std::string(ExtensionOf(o.name.str()))));
    }
    EXPECT_EQ(s.grid.RowCount(), 52) << "grown by 50 rows when row 2 was wanted";
}

TEST_F(CleanTest, AFileMountedOverAFileIsNeitherListedNorCounted) {
    tree.write("x.tmp", "1");
    tree.write("sub/x.tmp", "");
    tree.write("view.bak", "");
    tree.write("plain.txt", "p");
    // The test hook tells the two mount points as the kernel would: a file
    // bound over sub/x.tmp, another bound from outside over view.bak.
    ScopedFakeMounts mounts({{tree.path("sub/x.tmp"), 990}, {tree.path("view.bak"), 991}});
    // Picked for their metadata, or not (then never looked at): either way
    // no file of the drive.
    for (const cleanscan::Selection& selection : {cleanscan::Selection{".tmp", ".bak"}, cleanscan::Selection{".txt"}}) {
        SCOPED_TRACE(::testing::PrintToString(selection));
        EngineScan s;
        s.scanner.setSelection(selection);
        s.scanner.ScanAllDrives({"C:"});
        EXPECT_EQ(s.paths(), selection.size() == 2 ? std::vector<std::string>{"C:\\x.tmp"}
                                                   : std::vector<std::string>{"C:\\plain.txt"});
        // x.tmp and plain.txt are counted in both rounds; neither mount point is, whether or not
        // its extension was selected.
        EXPECT_EQ(s.scanner.filesScanned(), 2);
    }
}

// Swaps the selection from ".tmp" to ".bak" in mid-folder, once after each of the first five
// files, and works out from the listing order which files must be found.
TEST_F(CleanTest, ASelectionChangeAppliesToLaterFilesOnly) {
    for (const char* name : {"m1.tmp", "m2.tmp", "m3.tmp", "n1.bak", "n2.bak", "n3.bak"}) tree.write(std::string("mix/") + name, "x");
    const std::vector<std::string> order = listingOrder(tree.path("mix"));
    ASSERT_EQ(order.size(), 6u);
    for (std::size_t switchAt = 1; switchAt < 6; ++switchAt) {
        SCOPED_TRACE(switchAt);
        int inMix = 0;
        std::size_t polls = 0;
        // Filled in after the scanner exists, because the hooks have to be passed to its
        // constructor. The lambda holds a reference to this variable, so it sees the later value.
        cleanscan::CleanScanner* scanner = nullptr;
        cleanscan::Hooks hooks;
        hooks.status = [&](const std::string& folder) { inMix += folder == "C:\\mix" ? 1 : 0; };
        // The files' polls come once the folder is shown the second time.
        hooks.poll = [&] {
            // Polls are counted once inMix has reached 2; earlier ones stop at the first condition
            // and leave the counter alone.
            if (inMix == 2 && ++polls == switchAt) scanner->setSelection({".bak"});
        };
        EngineScan s(hooks);
        scanner = &s.scanner;
        s.scanner.setSelection({".tmp"});
        s.scanner.ScanAllDrives({"C:"});
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const bool bak = order[i].find(".bak") != std::string::npos;
            // With switchAt 2, the files at index 0 and 1 are judged by ".tmp" and those at 2 to 5
            // by ".bak". A ".bak" passed before the switch is not picked up afterwards, and a
            // ".tmp" already found stays.
            if (i < switchAt ? !bak : bak) expected.push_back("C:\\mix\\" + order[i]);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(s.paths(), expected);
    }
}

// --- the window --------------------------------------------------------------------

namespace {

// ftruncate sets the length without writing data, so files of several gigabytes cost next to no
// disk space. A failed ASSERT returns from this helper, not from the calling test.
void sparse(const std::string& host, std::int64_t size) {
    const int fd = ::open(host.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

class CleanWindowTest : public CleanTest {
protected:
    std::unique_ptr<TfrmClean> open() {
        auto w = std::make_unique<TfrmClean>();
        w->show();
        return w;
    }
    TPickList& picks(TfrmClean& w) { return *child<TPickList>(w, "PickList1"); }
    TStringGrid& grid(TfrmClean& w) { return *child<TStringGrid>(w, "grid"); }
    QString status(TfrmClean& w) { return child<QLabel>(w, "pnlSel")->text(); }
    // The click returns when the scan is over, so results can be read straight after it. Hooks set
    // by a test run inside this call.
    void scan(TfrmClean& w) {
        button(w, "btScan")->click();
        ASSERT_FALSE(w.scanning());
    }
    // Keeps the order of the grid, unlike EngineScan::paths(), so that the tests can check the
    // sorting.
    std::vector<std::string> names(TfrmClean& w) {
        std::vector<std::string> out;
        for (std::int64_t r = 1; r <= w.RowsUsed; ++r) out.push_back(grid(w).Objects(r).name.str());
        return out;
    }
};

}  // namespace

TEST_F(CleanWindowTest, QuickCleanOpensTheWindowWithEveryPatternSelected) {
    bool opened = false;
    // Stands in for the modal run of the window: notes which class was opened and cancels it at
    // once.
    script.modalHandlers.push_back([&](QDialog& d) {
        opened = dynamic_cast<TfrmClean*>(&d) != nullptr;
        return static_cast<int>(mrCancel);
    });
    GetToolOpener(ToolWindow::Clean)(nullptr);
    EXPECT_TRUE(opened);

    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Find and delete temporary files");
    EXPECT_EQ(button(*w, "btScan")->toolTip(), "Start scanning for temporary files");
    EXPECT_EQ(items(picks(*w)), sortedItems(itemsOf({"*.tmp", "*.fts", "*.bak", "*.$$$"})));
    EXPECT_EQ(picks(*w).SelCount(), 4);
    // One row from x = 3, each 3 pixels right of the one before; Mark on Abort's place.
    int x = 3;
    for (const char* name : {"btScan", "btClose", "btAbort", "btDelete", "btPrint", "btClip", "btBrowse", "btSort"}) {
        EXPECT_EQ(button(*w, name)->x(), x) << name;
        x += button(*w, name)->width() + 3;
    }
    EXPECT_EQ(button(*w, "btMark")->pos(), button(*w, "btAbort")->pos());
    for (const char* name : {"Sortbysize1", "Sortbydate1", "Sortbyaccessdate1", "Sortbyname1", "Sortbytype1", "N1"})
        EXPECT_TRUE(child<QAction>(*w, name)->isVisible()) << name;
}

TEST_F(CleanWindowTest, ScanListsLargestFirstAndCopiesThreeLines) {
    // Sizes of 2, 5000 and 3000 bytes, so the expected order differs from the order of creation.
    // "mid.BAK" also has to match "*.bak" despite its case.
    tree.write("small.tmp", "12");
    tree.write("Sub/mid.BAK", std::string(5000, 'x'));
    tree.write("old.fts", std::string(3000, 'x'));
    tree.write("keep.txt", "x");
    auto w = open();
    scan(*w);
    EXPECT_EQ(names(*w), (std::vector<std::string>{"mid.BAK", "old.fts", "small.tmp"}));
    EXPECT_EQ(w->FileCount, 3);
    // Three hits and the heading. The spare rows that the engine leaves after growing the grid are
    // gone once the window has finished a scan.
    EXPECT_EQ(grid(*w).RowCount(), 4);
    EXPECT_EQ(status(*w), "3 tempfiles found");
    EXPECT_TRUE(child<QAction>(*w, "Sortbysize1")->isChecked());
    for (const char* name : {"btMark", "btDelete", "btPrint", "btClip", "btBrowse", "btSort"})
        EXPECT_FALSE(button(*w, name)->isHidden()) << name;
    button(*w, "btClip")->click();
    std::string expected;
    for (std::int64_t r = 1; r <= 3; ++r) expected += grid(*w).gridModel().row(r).text.str() + "\n";
    EXPECT_EQ(plat::clipboardText(), expected);
    EXPECT_EQ(grid(*w).Cells(4, 1), "C:\\Sub\\mid.BAK");

    // Nothing selected: the error, the grid as it was.
    picks(*w).clearSelection();
    script.calls.clear();
    scan(*w);
    EXPECT_EQ(script.messages(), QStringList{"Select at least one file extension"});
    EXPECT_EQ(w->RowsUsed, 3);
    EXPECT_EQ(grid(*w).Cells(4, 1), "C:\\Sub\\mid.BAK");

    // Nothing found.
    picks(*w).setSelected(0, true);  // "*.$$$"
    script.calls.clear();
    scan(*w);
    EXPECT_EQ(script.messages(), QStringList{"No files found."});
    EXPECT_EQ(w->RowsUsed, 0);
    // With no hits the grid goes back to the heading and one blank row.
    EXPECT_EQ(grid(*w).RowCount(), 2);
}

TEST_F(CleanWindowTest, SizesInNumberOrderAndMarkedExactPaths) {
    tree.mkdir("Path");
    // 3,221,225,472 bytes, beyond the range of a signed 32-bit number; the LL keeps the shift
    // itself from overflowing.
    sparse(tree.path("big.tmp"), 3LL << 30);                 // 3,145,728 K
    sparse(tree.path("Path/mid.tmp"), 900000LL * 1024);      // 900,000 K: its text sorts above big's
    // Compared as digits, 99999 comes above 900000 and that above 3145728, so a sort by text would
    // turn the first three rows round.
    sparse(tree.path("under.tmp"), 99999LL * 1024);
    tree.write("Path/tiny.tmp", "1");
    SetSearchPathList({"C:\\PATH"});
    auto w = open();
    scan(*w);
    ASSERT_EQ(names(*w), (std::vector<std::string>{"big.tmp", "mid.tmp", "under.tmp", "tiny.tmp"}));
    TStringGrid& g = grid(*w);
    EXPECT_EQ(g.Cells(4, 2), "C:\\Path\\mid.tmp*(SEARCHPATH)*");
    EXPECT_EQ(g.Cells(0, 1), FormatSizeK((3LL << 30) / 1024, 3LL << 30) + " K");

    // Browse and marking take the row's exact path, without the mark.
    std::vector<BrowseHandOver> browsed;
    // The setter returns the opener it replaces. That one is put back before the first ASSERT, so
    // a failure there cannot leave the next test with a lambda pointing at a dead vector.
    BrowseOpener old = SetBrowseOpener([&](QWidget*, const BrowseHandOver& h) { browsed.push_back(h); });
    g.setRow(4);
    button(*w, "btBrowse")->click();
    SetBrowseOpener(std::move(old));
    ASSERT_EQ(browsed.size(), 1u);
    EXPECT_EQ(browsed[0].folder, "C:\\Path");
    EXPECT_EQ(browsed[0].file, "tiny.tmp");
    EXPECT_EQ(browsed[0].mask, "");

    // Marks tiny.tmp (1 byte) and mid.tmp (921,600,000 bytes), 921,600,001 in all. Both rows show
    // the search-path mark in their cell, which must not turn up in the paths given to the delete
    // dialog.
    w->gridDblClick(4);
    w->gridDblClick(2);
    EXPECT_EQ(status(*w).toStdString(), "2 files " + FormatThousands(900000LL * 1024 + 1) + " bytes");
    script.modalHandlers.push_back([](QDialog& d) {
        auto& f = dynamic_cast<TfrmReallyDelete&>(d);
        std::vector<std::string> files = f.files();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"C:\\Path\\mid.tmp", "C:\\Path\\tiny.tmp"}));
        EXPECT_EQ(f.Savings, 900000LL * 1024 + 1);
        // Cancelling leaves the window open, as checked after the click.
        return static_cast<int>(mrCancel);
    });
    button(*w, "btDelete")->click();
    EXPECT_TRUE(w->isVisible());

    // Print title.
    plat::CapturePrinterService printer;
    plat::ScopedPrinterService usePrinter{printer};
    script.printAnswers.push_back(PrintTarget{});
    w->btPrintClick();
    ASSERT_EQ(printer.reports.size(), 1u);
    EXPECT_EQ(printer.reports.back().lines.at(0), "Temporary files  on drive(s) C: ");
    plat::setCurrentPrintTarget({});
}

TEST_F(CleanWindowTest, DuringAScan) {
    // Six folders with one hit each, of 100 to 600 bytes, so the row count rises step by step and
    // a hook can act at a chosen row.
    for (int i = 0; i < 6; ++i) tree.write("d" + std::to_string(i) + "/f.tmp", std::string(100 * (i + 1), 'x'));

    // Abort after the first hit: the rows so far, sorted and counted.
    {
        auto w = open();
        w->setPollHook([&] {
            // Aborts when two rows are filled. The ScanAborted test keeps later polls from
            // clicking again while the row count still stands at 2.
            if (w->RowsUsed == 2 && !w->ScanAborted) button(*w, "btAbort")->click();
        });
        scan(*w);
        EXPECT_EQ(w->RowsUsed, 2);
        EXPECT_GE(grid(*w).Objects(1).size, grid(*w).Objects(2).size);
        EXPECT_EQ(status(*w), "2 tempfiles found");
        EXPECT_TRUE(script.messages().contains("LIST INCOMPLETE ... ABORTED BY USER"));
    }
    // A sort does nothing while the scan runs.
    {
        auto w = open();
        bool tried = false;
        w->setPollHook([&] {
            if (w->RowsUsed != 2 || tried) return;
            // Set before the attempt, since the poll can come again while the count is still 2.
            tried = true;
            QAction* byName = child<QAction>(*w, "Sortbyname1");
            w->Sortbysize1Click(byName);
            EXPECT_FALSE(byName->isChecked());
            // Row 3 has no file yet, which shows that the scan was still under way when the sort
            // was refused.
            EXPECT_EQ(grid(*w).Objects(3).path(), "");
        });
        scan(*w);
        EXPECT_TRUE(tried);
        EXPECT_EQ(w->RowsUsed, 6);
    }
    // Add/Delete leaves nothing selected: nothing more is found.
    {
        auto w = open();
        bool edited = false;
        w->setPollHook([&] {
            if (w->RowsUsed != 1 || edited) return;
            edited = true;
            // Queued just before the click on btEdit, which opens the pattern window in the middle
            // of the scan. Closing it unchanged still refills the list, with four items and no
            // selection.
            script.modalHandlers.push_back([](QDialog& d) {
                auto& f = dynamic_cast<TfrmTempFiles&>(d);
                f.show();
                f.btCloseClick();
                return f.result();
            });
            button(*w, "btEdit")->click();
        });
        scan(*w);
        EXPECT_TRUE(edited);
        // The scan goes on with an empty selection, which matches no file, so the hit found before
        // the edit remains the only one of six.
        EXPECT_EQ(w->RowsUsed, 1);
        EXPECT_EQ(picks(*w).Count(), 4);
        EXPECT_EQ(picks(*w).SelCount(), 0);
        script.calls.clear();
        // A new scan is refused for want of a selection, and the one row from before stays in the
        // grid.
        scan(*w);
        EXPECT_EQ(script.messages(), QStringList{"Select at least one file extension"});
        EXPECT_EQ(w->RowsUsed, 1);
    }
}
