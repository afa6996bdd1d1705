// Every window of tarnwick as a screen reader meets it: each focusable
// control has a name, each label reads what it shows, and each check box and
// radio button changed through the accessibility tree does what a click does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractButton>
#include <QFontDialog>
#include <QLabel>
#include <QAccessible>
#include <functional>
#include <memory>

#include "common/accessnames.h"
#include "common/fixture.h"
#include "diskspace/About.h"
#include "diskspace/Dirhog.h"
#include "diskspace/Filemod.h"
#include "diskspace/Filview1.h"
#include "diskspace/Filview3.h"
#include "diskspace/datescan.h"
#include "diskspace/Main.h"
#include "diskspace/Pickdate.h"
#include "diskspace/browse.h"
#include "diskspace/clean.h"
#include "diskspace/duplic.h"
#include "diskspace/qrecycle.h"
#include "diskspace/really.h"
#include "diskspace/selExt.h"
#include "diskspace/stats.h"
#include "diskspace/strings.h"
#include "diskspace/templist.h"
#include "diskspace/whichdrv.h"
#include "diskspace/wild.h"
#include "platform/dialogs.h"
#include "platform/fileviewer.h"

namespace {

struct Window {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

// Every window of the program, one line each.
const Window kWindows[] = {
    {"TfrmMain", [] { return std::make_unique<TfrmMain>(); }},
    {"TfrmAbout", [] { return std::make_unique<TfrmAbout>(); }},
    {"TfrmDup (duplicates)", [] { DupMode = true; return std::make_unique<TfrmDup>(); }},
    {"TfrmDup (file hogs)", [] { DupMode = false; return std::make_unique<TfrmDup>(); }},
    {"TfrmMods", [] { return std::make_unique<TfrmMods>(); }},
    {"TfrmPickDate", [] { return std::make_unique<TfrmPickDate>(); }},
    {"TfrmPickDate (year being edited)",
     [] {
         // A click on the year in the calendar's header shows a field for it.
         auto picker = std::make_unique<TfrmPickDate>();
         picker->show();
         if (auto* year = picker->findChild<QAbstractButton*>(QStringLiteral("qt_calendar_yearbutton"))) year->click();
         return picker;
     }},
    {"TfrmDirHog", [] { return std::make_unique<TfrmDirHog>(); }},
    {"TfrmDelDirectory", [] { return std::make_unique<TfrmDelDirectory>(); }},
    {"TfrmClean", [] { return std::make_unique<TfrmClean>(); }},
    {"TfrmTempFiles", [] { return std::make_unique<TfrmTempFiles>(); }},
    {"TfrmSelectExtension", [] { return std::make_unique<TfrmSelectExtension>(); }},
    {"TfrmStatistics", [] { return std::make_unique<TfrmStatistics>(); }},
    {"TfrmWhichDrive", [] { return std::make_unique<TfrmWhichDrive>(); }},
    {"TfrmBrowse", [] { return std::make_unique<TfrmBrowse>(); }},
    {"TfrmWildCard", [] { return std::make_unique<TfrmWildCard>(); }},
    {"TfrmReallyDelete", [] { return std::make_unique<TfrmReallyDelete>(); }},
    {"TfrmStrings", [] { return std::make_unique<TfrmStrings>(); }},
    {"TfrmView", [] { return std::make_unique<TfrmView>(); }},
    {"TFindDlg", [] { return std::make_unique<TFindDlg>(); }},
    {"font dialog (the viewer's Font)", [] { return makeFontDialog(QFont(), true, nullptr); }},
};

// Windows whose options only take effect in another window's work: their
// toggles are driven there (the find dialog's, by searches in the viewer's
// tests); the font dialog's are Qt's own.
const char* const kTogglesDrivenElsewhere[] = {"TFindDlg", "font dialog (the viewer's Font)"};

class ScreenReader : public ::testing::Test {
protected:
    TempTree tree;
    ScopedDrives drives{{{'C', tree.root()}}};
    ScopedEnv config{"XDG_CONFIG_HOME", tree.path(".config")};
    ScriptedDialogService script;
    ScopedDialogService scoped{script};
    void TearDown() override { DupMode = true; }
};

TEST_F(ScreenReader, EveryFocusableControlHasAName) {
    for (const Window& w : kWindows) {
        std::unique_ptr<QWidget> window = w.make();
        window->show();
        EXPECT_EQ(ControlsWithoutName(*window), std::vector<std::string>{}) << w.name;
    }
}

// Each label reads what it shows: as the window first shows, and once every
// label empty then shows a text (a count, a path), as a scan or a run fills them.
TEST_F(ScreenReader, EveryLabelReadsWhatItShows) {
    for (const Window& w : kWindows) {
        std::unique_ptr<QWidget> window = w.make();
        window->show();
        EXPECT_EQ(LabelsNotReadAsShown(*window), std::vector<std::string>{}) << w.name;
        FillEmptyLabels(*window);
        EXPECT_EQ(LabelsNotReadAsShown(*window), std::vector<std::string>{}) << w.name << ", its labels filled";
    }
}

// A value beside its caption is read with it: the caption is its label.
TEST_F(ScreenReader, ValuesAreLabelledByTheirCaptions) {
    const struct {
        const char* window;
        const char* value;
        const char* caption;  // the caption's objectName, or its text where it has none
    } cases[] = {
        {"TfrmStrings", "lblCount", "Label1"},
        {"TfrmReallyDelete", "lblSavings", "Label3"},
        {"TfrmDelDirectory", "lblDirectory", "Label2"},
        {"TfrmStatistics", "lblTotal", "lblTotalC"},
        {"TfrmStatistics", "lblFree", "lblFreeC"},
        {"TfrmStatistics", "lblUsed", "Label26"},
        {"TfrmStatistics", "lblSize", "Label90"},
        {"TfrmStatistics", "lblSizeN1", "0 - 16 K"},
        {"TfrmStatistics", "lblAgeN0", "Not recorded"},
        {"TfrmStatistics", "lblNHidden", "Hidden"},
        {"TfrmStatistics", "lblOver2", "256 Mb - 511 Mb"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> window;
        for (const Window& w : kWindows)
            if (std::string(w.name) == c.window) window = w.make();
        ASSERT_NE(window, nullptr) << c.window;
        window->show();
        auto* value = window->findChild<QLabel*>(QString::fromLatin1(c.value));
        ASSERT_NE(value, nullptr) << c.value;
        auto* caption = window->findChild<QLabel*>(QString::fromLatin1(c.caption));
        const std::string captionName = caption ? AccessibleName(caption).toStdString() : c.caption;
        ASSERT_FALSE(captionName.empty()) << c.caption;
        EXPECT_EQ(AccessibleLabelsOf(value), std::vector<std::string>{captionName}) << c.window << " " << c.value;
    }
}

template <class W = QWidget>
W* child(QWidget& window, const char* name) {
    W* w = window.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

bool shown(QWidget& window, const char* name) { return child(window, name)->isVisible(); }

QString nameOf(QWidget& window, const char* name) {
    return QAccessible::queryAccessibleInterface(child(window, name))->text(QAccessible::Name);
}

// A drive box and the scan buttons it enables: checked, they are enabled.
bool scanFollowsDrive(QWidget& window, std::initializer_list<const char*> scanButtons) {
    const bool checked = child<QAbstractButton>(window, "cb1")->isChecked();
    for (const char* b : scanButtons)
        if (child(window, b)->isEnabled() != checked) return false;
    return true;
}

// Each check box and radio button toggled as a screen reader toggles it, in
// this order on one window, and what its handler shows then.
struct Toggle {
    const char* button;
    const char* effect;
    std::function<bool(QWidget&)> shows;
};

bool dateRule(QWidget& w, const char* rule, bool secondDate) {
    return nameOf(w, "dtStart") == rule && shown(w, "dtEnd") == secondDate && shown(w, "popEndDate") == secondDate;
}

bool hexShown(QWidget& w, bool hex) {
    auto& view = static_cast<TfrmView&>(w);
    return w.findChild<QAction*>(QStringLiteral("HexMode1"))->isChecked() == hex && view.viewer()->InHexMode() == hex;
}

bool sizeRule(QWidget& w, const char* rule, bool secondBound) {
    return nameOf(w, "num1") == rule && shown(w, "num2") == secondBound && shown(w, "lblAnd") == secondBound;
}

const std::vector<Toggle> kDupToggles = {
    {"rbBetween", "the second bound shows", [](QWidget& w) { return sizeRule(w, "In between", true); }},
    {"rbSmaller", "the second bound hides", [](QWidget& w) { return sizeRule(w, "Smaller or equal to", false); }},
    {"rbLarger", "the first bound only", [](QWidget& w) { return sizeRule(w, "Larger or equal to", false); }},
    {"cb1", "Scan and Exact follow the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btScan", "btExact"}); }},
    {"cb1", "Scan and Exact follow the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btScan", "btExact"}); }},
};

const struct {
    const char* window;
    std::vector<Toggle> toggles;
} kToggleWindows[] = {
    {"TfrmDup (duplicates)", kDupToggles},
    {"TfrmDup (file hogs)", kDupToggles},
    {"TfrmMods",
     {
         {"rbBefore", "one date", [](QWidget& w) { return dateRule(w, "On or Before", false); }},
         {"rbAfter", "one date", [](QWidget& w) { return dateRule(w, "On or After", false); }},
         {"rbBetween", "both dates", [](QWidget& w) { return dateRule(w, "In between", true); }},
         {"rbCreated", "creation dates are compared",
          [](QWidget& w) { return static_cast<TfrmMods&>(w).liveOptions().stamp == datescan::Stamp::Created; }},
         {"rbModified", "last writes are compared",
          [](QWidget& w) { return static_cast<TfrmMods&>(w).liveOptions().stamp == datescan::Stamp::Modified; }},
         {"rbAccessed", "last accesses are compared",
          [](QWidget& w) { return static_cast<TfrmMods&>(w).liveOptions().stamp == datescan::Stamp::Accessed; }},
         {"cb1", "Start follows the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btOK"}); }},
         {"cb1", "Start follows the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btOK"}); }},
     }},
    {"TfrmDirHog",
     {
         {"cb1", "both scans follow the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btTop", "btAll"}); }},
         {"cb1", "both scans follow the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btTop", "btAll"}); }},
     }},
    {"TfrmClean",
     {
         {"cb1", "Scan follows the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btScan"}); }},
         {"cb1", "Scan follows the drive", [](QWidget& w) { return scanFollowsDrive(w, {"btScan"}); }},
     }},
    {"TfrmView",
     {
         {"rbHex", "hex mode, its menu item checked", [](QWidget& w) { return hexShown(w, true); }},
         {"rbAscii", "text mode, its menu item unchecked", [](QWidget& w) { return hexShown(w, false); }},
     }},
};

// A check box or radio button a screen reader changes (toggles) does what a
// click does; and no window has one that the table leaves out.
TEST_F(ScreenReader, EveryCheckBoxAndRadioToggledDoesWhatAClickDoes) {
    for (const Window& w : kWindows) {
        SCOPED_TRACE(w.name);
        std::unique_ptr<QWidget> window = w.make();
        window->show();
        bool elsewhere = false;
        for (const char* e : kTogglesDrivenElsewhere) elsewhere = elsewhere || std::string(e) == w.name;
        if (elsewhere) continue;
        const std::vector<Toggle>* toggles = nullptr;
        for (const auto& t : kToggleWindows)
            if (std::string(t.window) == w.name) toggles = &t.toggles;
        for (QAbstractButton* b : CheckableButtons(*window)) {
            if (!b->isVisible() || b->objectName().startsWith(QStringLiteral("cb"))) continue;  // drive boxes: cb1 stands for all
            bool listed = false;
            for (const Toggle& t : toggles ? *toggles : std::vector<Toggle>{}) listed = listed || b->objectName() == t.button;
            EXPECT_TRUE(listed) << b->objectName().toStdString() << " has no case";
        }
        if (!toggles) continue;
        for (const Toggle& t : *toggles) {
            auto* b = child<QAbstractButton>(*window, t.button);
            ASSERT_NE(b, nullptr);
            const bool was = b->isChecked();
            ASSERT_TRUE(ToggleAccessibly(b)) << t.button;
            EXPECT_NE(b->isChecked(), was) << t.button;
            EXPECT_TRUE(t.shows(*window)) << t.button << ": " << t.effect;
        }
    }
}

}  // namespace
