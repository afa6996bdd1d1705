// ZQ's windows as a screen reader meets them: each focusable control has a
// name, and each check box changed through the accessibility tree does what
// a click does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/accessnames.h"
#include "multireplace/ZQDialog.h"
#include "zqwindow.h"

namespace {

class ScreenReader : public ZQWindowTest {};

TEST_F(ScreenReader, EveryFocusableControlHasAName) {
    struct Window {
        const char* name;
        std::function<QWidget*()> get;
    };
    std::unique_ptr<TFormZQConfirmDlg> confirm;
    const Window windows[] = {
        {"TFormZQ", [&]() -> QWidget* { return w.get(); }},
        {"TFormZQConfirmDlg", [&]() -> QWidget* { confirm = std::make_unique<TFormZQConfirmDlg>(); return confirm.get(); }},
    };
    for (const Window& win : windows) {
        QWidget* window = win.get();
        window->show();
        EXPECT_EQ(ControlsWithoutName(*window), std::vector<std::string>{}) << win.name;
    }
}

// Each option box toggled as a screen reader toggles it, in this order: the
// box's state afterwards (an interlock may undo the change at once) and the
// option flags its handler set.
TEST_F(ScreenReader, EveryCheckBoxToggledDoesWhatAClickDoes) {
    struct Flags {
        bool findOnly, verbose, noResults, sameDir, subDirs, hexDump, exComments;
        bool operator==(const Flags&) const = default;
    };
    const auto flags = [this] {
        return Flags{w->FFindOnly, w->FVerbose, w->FNoResults, w->FSameDir, w->FSubDirs, w->FHexDump, w->FExcludeComments};
    };
    struct Step {
        QCheckBox* box;
        bool checked;  // the box afterwards
        Flags after;
    } steps[] = {
        {w->CheckBoxOPTFindOnly, true, {true, false, false, false, false, false, false}},
        {w->CheckBoxOPTVerbose, true, {true, true, false, false, false, false, false}},
        {w->CheckBoxOPTNoResults, true, {true, true, true, false, false, false, false}},
        {w->CheckBoxOPTHexDump, true, {true, true, true, false, false, true, false}},
        {w->CheckBoxOPTSubDirs, false, {true, true, true, false, false, true, false}},  // needs Same directory update
        {w->CheckBoxOPTSameDir, true, {true, true, true, true, false, true, false}},
        {w->CheckBoxOPTSubDirs, true, {true, true, true, true, true, true, false}},
        {w->CheckBoxOPTSameDir, false, {true, true, true, false, false, true, false}},  // takes All sub-directories along
        {w->CheckBoxOPTExComments, false, {true, true, true, false, false, true, false}},  // no comment indicators
        {w->CheckBoxOPTFindOnly, false, {false, true, true, false, false, true, false}},
        {w->CheckBoxOPTHexDump, false, {false, true, true, false, false, false, false}},
    };
    std::vector<QAbstractButton*> listed;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box->objectName().toStdString());
        ASSERT_TRUE(ToggleAccessibly(s.box));
        EXPECT_EQ(s.box->isChecked(), s.checked);
        EXPECT_TRUE(flags() == s.after);
        listed.push_back(s.box);
    }
    // Hex dump stands in for the replacement list: Start followed the box.
    w->ListBoxSRCSourceFiles->addItem(QStringLiteral("unit1.pas"));
    ToggleAccessibly(w->CheckBoxOPTHexDump);
    EXPECT_TRUE(w->ButtonPRCSStart->isEnabled());

    // With an indicator the exclude box takes its state.
    userTypes(w->ComboBoxOPTLineCmnts, QStringLiteral("C++://"));
    ASSERT_TRUE(ToggleAccessibly(w->CheckBoxOPTExComments));
    EXPECT_TRUE(w->CheckBoxOPTExComments->isChecked());
    EXPECT_TRUE(w->FExcludeComments);
    listed.push_back(w->CheckBoxOPTExComments);

    // No box of either window is left out.
    TFormZQConfirmDlg confirm;
    for (QWidget* window : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&confirm)})
        for (QAbstractButton* b : CheckableButtons(*window))
            EXPECT_NE(std::find(listed.begin(), listed.end(), b), listed.end()) << b->objectName().toStdString() << " has no case";
}

}  // namespace
