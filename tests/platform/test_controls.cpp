/*
 * Drives the platform layer's widgets and file helpers through their public calls, and plays the
 * user by emitting Qt signals or sending events by hand. The file tests build a temporary tree on
 * the host and map drive letters onto it, so that a path such as C:\work names real files there.
 * Linked controls are checked from both ends: a change made in one must show up in the other.
 * Failures that are hard to provoke come from hooks that outlive a single test, so the fixtures
 * clear them in TearDown.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/fixture.h"
#include "platform/codec.h"
#include "platform/errors.h"
#include "platform/filecontrols.h"
#include "platform/gauge.h"
#include "platform/hints.h"
#include "platform/memo.h"
#include "platform/replacefile.h"
#include "platform/tabset.h"
#include "platform/winpath.h"

// --- memo ------------------------------------------------------------------------------------

TEST(Memo, LineCountAsTheProgramsCountLines) {
    // A line break ends a line and does not open another: "a\n" is one line, "\n" is one empty
    // line and empty text has none. The last case guards the no-break space, which Qt's own
    // toPlainText() would turn into a plain blank.
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"\n", {""}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"\n\n", {"", ""}},
        {QString("x") + QChar(0xA0) + "y\t", {QString("x") + QChar(0xA0) + "y\t"}},  // kept as typed
    };
    TMemo m;
    for (const Case& c : cases) {
        m.setPlainText(c.text);
        EXPECT_EQ(m.lineCount(), c.lines.size()) << c.text.toStdString();
        EXPECT_EQ(m.lines(), c.lines) << c.text.toStdString();
    }
}

TEST(Memo, AddingLines) {
    TMemo m;
    // By the counting rule above, empty text has no lines, so adding "" must leave a line break
    // behind for the memo to report one empty line.
    m.addLine("");
    EXPECT_EQ(m.lines(), QStringList{""});
    m.clear();
    m.addLine("x");
    m.addLine(" ");
    EXPECT_EQ(m.lines(), QStringList({"x", " "}));
    m.setPlainText("typed");  // no final line break
    // The open line has to be closed first, or the memo would hold the single line "typedadded".
    m.addLine("added");
    EXPECT_EQ(m.lines(), QStringList({"typed", "added"}));
    // The byte calls must bring back bytes that are not valid UTF-8 unchanged, and the empty last
    // string must still count as a line, giving three.
    m.setLinesBytes({"caf\xC3\xA9", "raw \xFF byte", ""});
    EXPECT_EQ(m.linesBytes(), (std::vector<std::string>{"caf\xC3\xA9", "raw \xFF byte", ""}));
    EXPECT_EQ(m.lineCount(), 3);
    EXPECT_EQ(m.line(1), toQ("raw \xFF byte"));
    // Lines count from 0, so index 3 is one past the end; it reads as empty text and raises no
    // error.
    EXPECT_EQ(m.line(3), "");
}

TEST(Memo, TabKeyTypesATabOnlyWhereWanted) {
    QWidget parent;
    TMemo m(&parent);
    QLineEdit other(&parent);
    for (bool want : {true, false}) {
        m.clear();
        m.setWantTabs(want);
        EXPECT_EQ(m.wantTabs(), want);
        // Sent straight to the memo, the key press is handled before sendEvent returns and needs
        // neither a shown window nor the focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
        QCoreApplication::sendEvent(&m, &press);
        EXPECT_EQ(m.toPlainText(), want ? "\t" : "") << want;
    }
}

// --- notebook and tab set -----------------------------------------------------------------------

TEST(TabSet, TabsComeFromThePageNamesAndClicksShowPages) {
    TNotebook nb;
    nb.addPage("One");
    nb.addPage("Two");
    nb.addPage("Three");
    TTabSet tabs;
    tabs.setTabs(nb.pageNames());
    EXPECT_EQ(tabs.tabCaptions(), QStringList({"One", "Two", "Three"}));
    int clicks = 0;
    // Connected after the tabs are set, because QTabBar selects the first tab it is given and
    // signals that; the count below is for the later change alone. This handler is also what ties
    // the tabs to the notebook's pages.
    QObject::connect(&tabs, &QTabBar::currentChanged, [&](int i) {
        ++clicks;
        nb.setPageIndex(i);
    });
    int pageChanges = 0;
    QObject::connect(&nb, &QStackedWidget::currentChanged, [&] { ++pageChanges; });
    tabs.setTabIndex(2);
    EXPECT_EQ(nb.pageIndex(), 2);
    tabs.setTabIndex(2);  // already current: nothing
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pageChanges, 1);
    // New tabs replace the old ones: two captions remain, not 3 + 2 = 5.
    tabs.setTabs({"A", "B"});
    EXPECT_EQ(tabs.tabCaptions(), QStringList({"A", "B"}));
}

// --- file controls --------------------------------------------------------------------------------

class FileControlsTest : public ::testing::Test {
protected:
    // The tree must be declared before the drives, which take its paths when they are built.
    // Members are destroyed in reverse order, so the mapping goes before the folders do.
    TempTree tree;
    // D: is mapped to a folder inside the tree of C:, and that folder comes into being when SetUp
    // writes d/file.pas.
    ScopedDrives drives{{{'C', tree.root()}, {'D', tree.path("d")}}};
    void SetUp() override {
        // Beside plain files, the work folder gets entries whose names fit *.pas but which the
        // file list must leave out: a hidden file, a folder, a symbolic link and a pipe. The mixed
        // case of the names tests both matching and sorting.
        tree.write("work/b.PAS");
        tree.write("work/a.pas");
        tree.write("work/C.dpr");
        tree.write("work/notes.txt");
        tree.write("work/noext");
        tree.write("work/.hidden.pas");
        tree.mkdir("work/sub.pas");
        tree.mkdir("work/Zeta");
        tree.mkdir("work/alpha");
        tree.mkdir("work/.git");
        tree.write("d/file.pas");
        ::symlink("a.pas", tree.path("work/link.pas").c_str());
        ::mkfifo(tree.path("work/pipe.pas").c_str(), 0600);
        // A new folder list opens at the current folder, so the tests below rely on this call.
        ASSERT_TRUE(SetCurrentDir("C:\\work"));
    }
    void TearDown() override { plat::setEnterFailureHook(nullptr); }
};

TEST_F(FileControlsTest, FileListMasksAndOrder) {
    TFileListBox list;
    list.setDirectory("C:\\WORK");  // found ignoring case, shown as spelt
    EXPECT_EQ(list.directory(), "C:\\work");
    // Masks are split at semicolons, blanks around them are dropped and case is ignored. As on
    // Windows, *.* also takes names without a dot and "*." takes just those. An empty mask or a
    // lone semicolon matches nothing.
    struct Case {
        std::string mask;
        std::vector<std::string> names;
    } cases[] = {
        {"*.PAS;*.DPR", {"a.pas", "b.PAS", "C.dpr"}},
        {"*.pas; *.dpr;*.PAS", {"a.pas", "b.PAS", "C.dpr"}},  // listed once each
        {"*.*", {"a.pas", "b.PAS", "C.dpr", "noext", "notes.txt"}},
        {"*.", {"noext"}},
        {"?.pas", {"a.pas", "b.PAS"}},
        {"", {}},
        {";", {}},
    };
    for (const Case& c : cases) {
        list.setMask(c.mask);
        EXPECT_EQ(list.names(), c.names) << c.mask;
    }
}

TEST_F(FileControlsTest, FileListSelectionAndLinkedEdit) {
    TFileListBox list;
    QLineEdit edit;
    list.setMask("*.PAS;*.DPR");
    list.setFileEdit(&edit);
    list.setDirectory("C:\\work");
    // With no file selected, the linked edit shows the mask and fileName() is empty.
    EXPECT_EQ(edit.text(), "*.PAS;*.DPR");
    EXPECT_EQ(list.fileName(), "");
    list.setMultiSelect(true);
    // The rows are a.pas, b.PAS and C.dpr. Row 2 is selected before row 0, yet the names come back
    // in list order.
    list.item(2)->setSelected(true);
    list.item(0)->setSelected(true);
    EXPECT_EQ(list.selectedNames(), (std::vector<std::string>{"a.pas", "C.dpr"}));
    // NoUpdate moves the current row without touching the selection, so the current file, b.PAS,
    // and the selected files differ.
    list.setCurrentRow(1, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(edit.text(), "a.pas");  // the current one is not selected: the first selected one
    list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(edit.text(), "C.dpr");
    EXPECT_EQ(list.fileName(), "C:\\work\\C.dpr");
    list.clearSelection();
    EXPECT_EQ(edit.text(), "*.PAS;*.DPR");
    list.setMultiSelect(false);
    EXPECT_FALSE(list.multiSelect());
    EXPECT_TRUE(list.dragEnabled());
    // A folder that cannot be listed leaves the list as it was.
    EXPECT_THROW(list.setDirectory("C:\\missing"), EInOutError);
    // The hook is handed the host path, not the C: path, hence the comparison with tree.path().
    plat::setEnterFailureHook([&](std::string_view p) { return p == tree.path("work/alpha"); });
    EXPECT_THROW(list.setDirectory("C:\\work\\alpha"), EInOutError);
    // After both failures the old folder and its three files must still be there, so the new
    // folder has to be read before the old list is dropped.
    EXPECT_EQ(list.directory(), "C:\\work");
    EXPECT_EQ(list.count(), 3);
}

TEST_F(FileControlsTest, FolderListFollowsAndLinks) {
    TDirectoryListBox dirs;
    EXPECT_EQ(dirs.directory(), "C:\\work");
    // Row numbers used further down depend on this order: 0 is the root and 4 is Zeta. The hidden
    // .git folder is not listed.
    QStringList shown;
    for (int i = 0; i < dirs.count(); ++i) shown << dirs.item(i)->text();
    // The root, the path down to the folder, then its sub-folders sorted ignoring case.
    EXPECT_EQ(shown, QStringList({"C:\\", "work", "alpha", "sub.pas", "Zeta"}));
    EXPECT_EQ(dirs.currentItem()->text(), "work");

    QLabel label;
    TFileListBox files;
    files.setMask("*.pas");
    // Linking passes the present folder on at once, without waiting for the next change.
    dirs.setDirLabel(&label);
    dirs.setFileList(&files);
    EXPECT_EQ(label.text(), "C:\\work");
    EXPECT_EQ(files.directory(), "C:\\work");
    int changes = 0;
    QObject::connect(&dirs, &TDirectoryListBox::changed, [&] { ++changes; });

    emit dirs.itemActivated(dirs.item(4));  // the user opens Zeta
    EXPECT_EQ(dirs.directory(), "C:\\work\\Zeta");
    EXPECT_EQ(label.text(), "C:\\work\\Zeta");
    EXPECT_EQ(files.directory(), "C:\\work\\Zeta");
    EXPECT_EQ(changes, 1);
    dirs.setDirectory("c:\\work\\zeta");  // the same folder: no change
    EXPECT_EQ(changes, 1);
    // The list was rebuilt for Zeta in between, but row 0 is still the root.
    emit dirs.itemActivated(dirs.item(0));
    EXPECT_EQ(dirs.directory(), "C:\\");
    EXPECT_EQ(changes, 2);

    EXPECT_THROW(dirs.setDirectory("C:\\nowhere"), EInOutError);
    EXPECT_THROW(dirs.setDirectory("C:\\work\\notes.txt"), EInOutError);
    plat::setEnterFailureHook([&](std::string_view p) { return p == tree.path("work/alpha"); });
    EXPECT_THROW(dirs.setDirectory("C:\\work\\alpha"), EInOutError);
    EXPECT_EQ(dirs.directory(), "C:\\");
    EXPECT_EQ(changes, 2);
}

TEST_F(FileControlsTest, DriveBoxSwitchesTheFolderList) {
    TDirectoryListBox dirs;
    TDriveComboBox drives;
    drives.setDirList(&dirs);
    ASSERT_EQ(drives.count(), 2);
    EXPECT_EQ(drives.drive(), 'C');
    EXPECT_TRUE(drives.itemText(1).startsWith("d: "));
    // Emitting activated does not move the combo box's own index, so the 'D' read below shows that
    // the box was brought into line by its handler. A drive that does not hold the current folder
    // opens at its root.
    emit drives.activated(1);  // the user picks D:
    EXPECT_EQ(dirs.directory(), "D:\\");
    EXPECT_EQ(drives.drive(), 'D');
    dirs.setDirectory("C:\\work");  // the box follows the list
    EXPECT_EQ(drives.drive(), 'C');
    drives.setDrive('D');
    EXPECT_EQ(dirs.directory(), "D:\\");
    drives.setDrive('C');  // the current folder's drive: back to the current folder
    EXPECT_EQ(dirs.directory(), "C:\\work");
}

TEST_F(FileControlsTest, FilterBoxSetsItsListsMask) {
    TFileListBox list;
    list.setDirectory("C:\\work");
    TFilterComboBox filter;
    // Captions and masks alternate between the bars, so six fields make three entries, and mask()
    // gives the second field of the chosen pair.
    filter.setFilter("Pascal (*.PAS)|*.PAS;*.DPR|Text (*.TXT)|*.TXT|All files (*.*)|*.*");
    filter.setFileList(&list);
    ASSERT_EQ(filter.count(), 3);
    EXPECT_EQ(filter.itemText(1), "Text (*.TXT)");
    EXPECT_EQ(filter.mask(), "*.PAS;*.DPR");
    filter.setCurrentIndex(1);
    // Qt emits activated for a user's choice but not for setCurrentIndex, so without this line the
    // list would not be told of the new mask.
    emit filter.activated(1);
    EXPECT_EQ(list.mask(), "*.TXT");
    EXPECT_EQ(list.names(), std::vector<std::string>{"notes.txt"});
    filter.setFilter("");
    EXPECT_EQ(filter.count(), 0);
    // With no entries left to choose from, the mask falls back to *.* and is not empty, which
    // would match no file.
    EXPECT_EQ(filter.mask(), "*.*");
}

// --- hints -------------------------------------------------------------------------------------------

TEST(Hints, LongShortAndNearest) {
    // The hint is split at its first bar only: "A|B|C" gives "A" and "B|C". Without a bar both
    // texts are the whole hint; with a leading bar the short one is empty.
    struct Case {
        QString hint, shortText, longText;
    } cases[] = {
        {"Title|Long text", "Title", "Long text"},
        {"No bar", "No bar", "No bar"},
        {"A|B|C", "A", "B|C"},
        {"|only long", "", "only long"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::shortHint(c.hint), c.shortText);
        EXPECT_EQ(plat::longHint(c.hint), c.longText);
    }
    QWidget top;
    QWidget mid(&top);
    // The leaf has no hint of its own, so the lookup climbs its parents and stops at the nearest
    // hint: first the one on top, then the one on mid once that is set.
    QWidget leaf(&mid);
    EXPECT_EQ(plat::hintFor(&leaf), "");
    plat::setHint(&top, "T|top");
    EXPECT_EQ(plat::hintFor(&leaf), "T|top");
    plat::setHint(&mid, "M|mid");
    EXPECT_EQ(plat::hintFor(&leaf), "M|mid");
    // Another window's hint does not reach into a window.
    QWidget other;
    plat::setHint(&other, "O|other");
    // This widget has a parent, but Qt::Window makes it a window of its own, and the climb must
    // end there.
    QWidget floating(&other, Qt::Window);
    EXPECT_EQ(plat::hintFor(&floating), "");

    int calls = 0;
    App::setOnHint([&] { ++calls; });
    QEvent enter(QEvent::Enter);
    // The pointer entering the leaf makes the nearest hint current, and its long part is what is
    // kept: "M|mid" gives "mid".
    QCoreApplication::sendEvent(&leaf, &enter);
    EXPECT_EQ(App::currentHint(), "mid");
    EXPECT_EQ(calls, 1);
    QCoreApplication::sendEvent(&leaf, &enter);  // no change, no call
    EXPECT_EQ(calls, 1);
    // The handler refers to the local counter and App would keep it after the test, so it must be
    // taken out here.
    App::setOnHint(nullptr);
}

// What a screen reader reads of a control with a hint: the long text as its
// description, and the short text (or the tool tip) as its name only where
// the control has none of its own.
TEST(Hints, NameAControlOnlyWhereItHasNone) {
    // Asks through Qt's accessibility interface, so the name is the one Qt reports after weighing
    // caption, buddy label, accessible name and hint.
    const auto name = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QWidget window;
    auto* glyph = new QToolButton(&window);
    auto* captioned = new QPushButton(QStringLiteral("&Append"), &window);
    auto* label = new QLabel(QStringLiteral("Source Path:"), &window);
    auto* labelled = new QLineEdit(&window);
    label->setBuddy(labelled);
    auto* named = new QLineEdit(&window);
    named->setAccessibleName(QStringLiteral("own"));
    auto* bare = new QLineEdit(&window);
    auto* tipped = new QToolButton(&window);
    tipped->setToolTip(QStringLiteral("Popup Calendar"));
    auto* count = new QLabel(&window);  // a display, empty until a run fills it
    auto* tippedLabel = new QLabel(QStringLiteral("Wildcard : *.*"), &window);
    tippedLabel->setToolTip(QStringLiteral("Click to change"));
    // A null hint means that none is set and the control has its tool tip alone. In the captions,
    // & marks the shortcut letter and is not read out.
    struct Case {
        QWidget* w;
        const char* hint;
        QString name, description;
    } cases[] = {
        {glyph, "Move Up|Moves the file up.", "Move Up", "Moves the file up."},
        {captioned, "Append Directory|Appends the name.", "Append", "Appends the name."},
        {labelled, "Source Path|Displays the path.", "Source Path:", "Displays the path."},
        {named, "Mine|Long.", "own", "Long."},
        {bare, "No bar", "No bar", "No bar"},
        {tipped, nullptr, "Popup Calendar", "Popup Calendar"},  // a tool tip hint names it once shown
        {count, "Lines|Lines processed.", "", "Lines processed."},
        {tippedLabel, nullptr, "Wildcard : *.*", "Click to change"},
    };
    for (const Case& c : cases)
        if (c.hint) plat::setHint(c.w, QString::fromUtf8(c.hint));
    // The names are read after the window is shown, since a control with just a tool tip gets its
    // name no earlier.
    window.show();
    for (const Case& c : cases) {
        EXPECT_EQ(name(c.w), c.name) << c.hint;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(c.w)->text(QAccessible::Description), c.description) << c.hint;
    }
    // A name given by a hint follows it; a caption that goes leaves the glyph named by its hint.
    plat::setHint(glyph, QStringLiteral("Move Down|Moves the file down."));
    EXPECT_EQ(name(glyph), "Move Down");
    tipped->setToolTip(QStringLiteral("Pick a date"));
    EXPECT_EQ(name(tipped), "Pick a date");
    captioned->setText(QString());
    // Here the name is refreshed by a direct call; in the loop below the same must come about
    // while events are processed.
    plat::nameByHint(captioned);
    EXPECT_EQ(name(captioned), "Append Directory");
    // A display reads what it shows, whenever it shows it.
    count->setText(QStringLiteral("1108750"));
    EXPECT_EQ(name(count), "1108750");
    // A caption shown after the glyph was named reads as itself once the
    // button shows it; gone again, the glyph is named by its hint again.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(captioned), static_cast<QAbstractButton*>(glyph)}) {
        b->setText(QStringLiteral("&Go"));
        QApplication::processEvents();
        EXPECT_EQ(name(b), "Go");
        b->setText(QString());
        QApplication::processEvents();
        EXPECT_EQ(name(b), b == glyph ? "Move Down" : "Append Directory");
    }
}

// A gauge paints its percentage itself: assistive technology reads the same
// text, as a progress bar whose value is the position, and not its hint.
TEST(Gauge, ReadsThePercentageItShows) {
    QWidget window;
    auto* gauge = new TGauge(&window);
    plat::setHint(gauge, QStringLiteral("Progress|How far the scan is."));
    window.show();
    // Fetched once and used for all the cases, so the interface must read the gauge afresh on each
    // query.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(gauge);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = iface->valueInterface();
    ASSERT_NE(value, nullptr);
    struct Case {
        int min, max, progress;
        // The percentage is cut, not rounded: 2 of 3 is 66.67 and shows "66%". An empty range, 10
        // to 10, shows "0%" where a plain division would be by zero, and 250 of 100 stops at
        // "100%".
        const char* shown;
    } cases[] = {{0, 100, 0, "0%"}, {0, 100, 42, "42%"}, {0, 3, 2, "66%"}, {10, 10, 10, "0%"}, {0, 100, 250, "100%"}};
    for (const Case& c : cases) {
        // The range is set before the position, so that the position is judged by its own case's
        // limits and not by those left from the previous one.
        gauge->setMinValue(c.min);
        gauge->setMaxValue(c.max);
        gauge->setProgress(c.progress);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromLatin1(c.shown)) << c.progress;
        EXPECT_EQ(iface->text(QAccessible::Value), QString::fromLatin1(c.shown)) << c.progress;
        // Compared with the gauge's own position, not c.progress, which leaves open how 250 is
        // stored in a range of 0 to 100.
        EXPECT_EQ(value->currentValue().toInt(), gauge->Progress());
        EXPECT_EQ(value->maximumValue().toInt(), c.max);
    }
    EXPECT_EQ(iface->text(QAccessible::Description), "How far the scan is.");
}

// --- whole-file writes -------------------------------------------------------------------------------

class WriteFileTest : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    void TearDown() override { plat::setWriteFailureHook(nullptr); }
    // Counts whatever the folder holds, links and pipes included, so a temporary file left behind
    // by a write shows up as one too many.
    int entries(const std::string& rel) {
        int n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(tree.path(rel))) ++n;
        return n;
    }
};

TEST_F(WriteFileTest, NewAndReplacedFiles) {
    tree.mkdir("out");
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\new.txt", "one"), 0);
    EXPECT_EQ(tree.read("out/new.txt"), "one");
    ::chmod(tree.path("out/new.txt").c_str(), 0604);
    // Four bytes, the last one zero: the write must go by the string's length and not stop at the
    // zero.
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\new.txt", std::string("two\0", 4)), 0);
    EXPECT_EQ(tree.read("out/new.txt"), std::string("two\0", 4));
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("out/new.txt").c_str(), &st), 0);
    // The mode set by chmod above has to survive the replacement; 0604 is unlike what a new file
    // normally gets, so a fresh default would show.
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\empty.txt", ""), 0);
    EXPECT_EQ(tree.read("out/empty.txt"), "");
    EXPECT_EQ(entries("out"), 2);
    // A link is never written through; the link and its file stay as they are.
    ::symlink("new.txt", tree.path("out/link.txt").c_str());
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\link.txt", "three"), plat::kErrSymbolicLink);
    EXPECT_EQ(tree.read("out/new.txt"), std::string("two\0", 4));
    // lstat looks at the link itself, where stat would follow it to new.txt and could not tell
    // whether the link was still there.
    ASSERT_EQ(::lstat(tree.path("out/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(entries("out"), 3);
}

TEST_F(WriteFileTest, FailuresLeaveTheOldFileWhole) {
    tree.write("out/keep.txt", "old");
    // The hook's result is the error number the write fails with, and writeWholeFile must hand it
    // back unchanged.
    plat::setWriteFailureHook([](std::string_view) { return EIO; });
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\keep.txt", "new"), EIO);
    EXPECT_EQ(tree.read("out/keep.txt"), "old");
    EXPECT_EQ(entries("out"), 1);
    // From here on the errors must come from the file system itself, so the hook has to be gone.
    plat::setWriteFailureHook(nullptr);
    tree.mkdir("out/dir");
    EXPECT_EQ(plat::writeWholeFile("C:\\out\\dir", "x"), EISDIR);
    ::mkfifo(tree.path("out/fifo").c_str(), 0600);
    // Nobody reads from this pipe, and a plain blocking open for writing would wait for a reader
    // without end; the call must return an error instead.
    EXPECT_NE(plat::writeWholeFile("C:\\out\\fifo", "x"), 0);
    EXPECT_NE(plat::writeWholeFile("C:\\missing\\x.txt", "x"), 0);
    // No drive Q: is mapped, so the path has no host folder to lead to.
    EXPECT_NE(plat::writeWholeFile("Q:\\x.txt", "x"), 0);
    // keep.txt, dir and fifo make three: the failed writes added nothing.
    EXPECT_EQ(entries("out"), 3);
}
