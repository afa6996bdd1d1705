// ZQ's windows as a screen reader meets them: each focusable control has a
// name, each label reads what it shows (during a run too), and each check box
// changed through the accessibility tree does what a click does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "common/accessnames.h"
#include "multireplace/ZQDialog.h"
#include "zqwindow.h"

namespace {

class ScreenReader : public ZQWindowTest {
protected:
    struct Window {
        const char* name;
        std::function<QWidget*()> get;
    };
    std::unique_ptr<TFormZQConfirmDlg> confirm;
    // Every window of the program, one line each.
    const std::vector<Window> windows = {
        {"TFormZQ", [this]() -> QWidget* { return w.get(); }},
        {"TFormZQConfirmDlg",
         [this]() -> QWidget* {
             confirm = std::make_unique<TFormZQConfirmDlg>();
             return confirm.get();
         }},
    };
};

TEST_F(ScreenReader, EveryFocusableControlHasAName) {
    for (const Window& win : windows) {
        QWidget* window = win.get();
        window->show();
        EXPECT_EQ(ControlsWithoutName(*window), std::vector<std::string>{}) << win.name;
    }
}

// Each label reads what it shows: as the window first shows, and once every
// label empty then shows a text, as a run fills them.
TEST_F(ScreenReader, EveryLabelReadsWhatItShows) {
    for (const Window& win : windows) {
        QWidget* window = win.get();
        window->show();
        EXPECT_EQ(LabelsNotReadAsShown(*window), std::vector<std::string>{}) << win.name;
        FillEmptyLabels(*window);
        EXPECT_EQ(LabelsNotReadAsShown(*window), std::vector<std::string>{}) << win.name << ", its labels filled";
    }
}

// During a run the process page reads its captions, the counts and the file
// in hand as they show, each value with its caption as its label.
TEST_F(ScreenReader, ARunReadsItsCountsAsTheyShow) {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "old line " + std::to_string(i) + "\n";
    for (const char* name : {"a.pas", "b.pas"}) {
        tree.write(std::string("src/") + name, text);
        w->ListBoxSRCSourceFiles->addItem(QString::fromLatin1(name));
    }
    w->MemoRL->setLinesBytes({"old new"});
    w->EditDESTPath->setText(QStringLiteral("C:\\dest"));
    w->Run.PumpInterval = std::chrono::milliseconds(0);
    w->show();
    w->TabSetZQ->setTabIndex(0);

    QLabel* const labels[] = {w->LabelPRCSNumFiles, w->LabelPRCSfn, w->LabelPRCSLines,
                              w->LabelPRCSNumLines, w->LabelPRCSTot, w->LabelPRCSTotNum};
    // What a reader hears of the labels at each pump, then the labels of the
    // line count, the change count and the file in hand.
    std::vector<QStringList> heard;
    std::vector<std::string> misread;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!w->FRunning) return;
        QStringList names;
        for (QLabel* l : labels) names << AccessibleName(l);
        for (QLabel* l : {w->LabelPRCSNumLines, w->LabelPRCSTotNum, w->LabelPRCSfn}) {
            QStringList captions;
            for (const std::string& c : AccessibleLabelsOf(l)) captions << QString::fromStdString(c);
            names << captions.join(QLatin1Char('|'));
        }
        heard.push_back(names);
        for (const std::string& m : LabelsNotReadAsShown(*w)) misread.push_back(m);
    });
    tick.start();
    w->ButtonPRCSStartClick();
    tick.stop();

    EXPECT_EQ(misread, std::vector<std::string>{});
    const auto heardWhole = [](const QStringList& n) {
        static const QRegularExpression file(QStringLiteral("^[ab]\\.pas \\[[0-9]+\\]$"));
        static const QRegularExpression count(QStringLiteral("^[1-9][0-9]*$"));
        return (n[0] == "1 of 2:" || n[0] == "2 of 2:") && file.match(n[1]).hasMatch() && n[2] == "Lines:" &&
               count.match(n[3]).hasMatch() && n[4] == "Changes:" && count.match(n[5]).hasMatch() && n[6] == "Lines:" &&
               n[7] == "Changes:" && n[8] == n[0];
    };
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), heardWhole))
        << heard.back().join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const QStringList& n) { return n[0] == "2 of 2:"; }));
    EXPECT_EQ(LabelsNotReadAsShown(*w), std::vector<std::string>{});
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
