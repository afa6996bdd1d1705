/*
 * Checks the confirmation dialog's answers, look, wording and place on the screen. Calls to
 * AskConfirmation run without a real modal loop: a scripted dialog service, installed for a scope,
 * runs a handler in which the test clicks a button, sends a key or notes the position, and the
 * handler's return value becomes the answer. A small window with a memo set off from its corner
 * gives the dialog something to stand beside. KeepInside is also checked on made-up areas, which
 * need no matching screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "multireplace/ZQDialog.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

namespace {

// A window with a process memo that does not sit at its window's origin.
struct ProcessPage {
    QWidget window;
    QPlainTextEdit* memo;
    ProcessPage() {
        window.resize(600, 500);
        window.move(100, 80);
        // Owned by window as its Qt parent and deleted with it. The offset (30, 40) set below
        // matters: with the memo at (0, 0) the position test could not see whether the memo's Left
        // and Top are added.
        memo = new QPlainTextEdit(&window);
        memo->setGeometry(30, 40, 400, 300);
        window.show();
        QApplication::processEvents();
    }
};

QStringList memoLines(const TFormZQConfirmDlg& d) { return d.MemoQuestion->toPlainText().split(QLatin1Char('\n')); }

}  // namespace

TEST(ConfirmDialog, ButtonsAnswer) {
    ProcessPage page;
    TFormZQConfirmDlg dlg;
    struct Case {
        QPushButton* button;
        TConfirmAnswer answer;
    } cases[] = {
        {dlg.BitBtnYes, TConfirmAnswer::Yes},       {dlg.BitBtnNo, TConfirmAnswer::No},
        {dlg.BitBtnAll, TConfirmAnswer::All},       {dlg.BitBtnIgnore, TConfirmAnswer::Ignore},
        {dlg.BitBtnCancel, TConfirmAnswer::Cancel},
    };
    for (const auto& c : cases) {
        ScriptedDialogService s;
        ScopedDialogService scope(s);
        // Runs inside AskConfirmation in place of the modal loop. The click sets the dialog's
        // result and returning it passes it on, so each case covers the whole way from button to
        // TConfirmAnswer.
        s.modalHandlers.push_back([&](QDialog& d) {
            c.button->click();
            return d.result();
        });
        EXPECT_EQ(AskConfirmation(dlg, "Replace \"x\" with \"y\"?", *page.memo), c.answer)
            << c.button->objectName().toStdString();
        ASSERT_EQ(s.calls.size(), 1u);
        EXPECT_EQ(s.calls[0].kind, "modal");
        EXPECT_EQ(s.calls[0].text, "FormZQConfirmDlg");
    }
}

// The two ways out that press no button: the Escape key and a plain reject(). Either must count as
// Cancel, so that no change is made without an answer.
TEST(ConfirmDialog, EscapeAndClosingAnswerCancel) {
    ProcessPage page;
    TFormZQConfirmDlg dlg;
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    s.modalHandlers.push_back([](QDialog& d) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &esc);
        return d.result();
    });
    s.modalHandlers.push_back([](QDialog& d) {
        d.reject();
        return d.result();
    });
    EXPECT_EQ(AskConfirmation(dlg, "q", *page.memo), TConfirmAnswer::Cancel);
    EXPECT_EQ(dlg.result(), mrCancel);
    EXPECT_EQ(AskConfirmation(dlg, "q", *page.memo), TConfirmAnswer::Cancel);
}

TEST(ConfirmDialog, LooksAsDesignedWithYesFocused) {
    TFormZQConfirmDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Confirmation");
    EXPECT_EQ(dlg.LabelAll->text(), "( &All =  Make all of these changes but do not confirm )");
    EXPECT_EQ(dlg.LabelIgnore->text(), "( &Ignore = Do not confirm or make this change again )");
    EXPECT_TRUE(dlg.MemoQuestion->isReadOnly());
    EXPECT_EQ(dlg.MemoQuestion->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dlg.font().bold());
    for (const char* name : {"MemoQuestion", "BitBtnYes", "BitBtnNo", "BitBtnAll", "BitBtnIgnore", "BitBtnCancel",
                             "LabelAll", "LabelIgnore"})
        EXPECT_NE(dlg.findChild<QWidget*>(name), nullptr) << name;

    // Focus is put on Cancel before the dialog opens, so finding it on Yes shows that opening
    // moves it there. A dialog object that is asked again must not let Enter repeat the button
    // used last.
    dlg.BitBtnCancel->setFocus();
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.focusWidget(), dlg.BitBtnYes);
    // Enter answers Yes.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dlg.focusWidget(), &enter);
    QApplication::processEvents();
    EXPECT_EQ(dlg.result(), mrYes);
}

// The mark "~~~" splits the question and empty pieces are dropped: the six tildes after
// "including" make one break and no empty line, and marks at either end add nothing. The last
// question holds the byte 0xff, which is not valid UTF-8; the memo must show it as toQ converts
// it.
TEST(ConfirmDialog, QuestionLinesSplitAtSeparator) {
    struct Case {
        const char* question;
        QStringList lines;
    } cases[] = {
        {"Replace \"x\" with \"y\"?", {"Replace \"x\" with \"y\"?"}},
        {"Delete \"a\"~~~including~~~~~~its value?", {"Delete \"a\"", "including", "its value?"}},
        {"~~~one~~~", {"one"}},
        {"caf\xc3\xa9 \xff", {toQ("caf\xc3\xa9 \xff")}},
    };
    TFormZQConfirmDlg dlg;
    for (const auto& c : cases) {
        SetQuestion(dlg, c.question, 12, 34);
        EXPECT_EQ(memoLines(dlg), c.lines) << c.question;
        EXPECT_EQ(dlg.pos(), QPoint(12, 34));
    }
}

TEST(ConfirmDialog, OpensBesideTheProcessMemo) {
    ProcessPage page;
    TFormZQConfirmDlg dlg;
    ScriptedDialogService s;
    ScopedDialogService scope(s);
    QPoint at;
    QStringList memo;
    s.modalHandlers.push_back([&](QDialog& d) {
        at = d.pos();
        memo = memoLines(dlg);
        return int(mrNo);
    });
    EXPECT_EQ(AskConfirmation(dlg, "a~~~b", *page.memo), TConfirmAnswer::No);
    // 50 right of and 150 below the memo's (Left, Top), taken in the memo's own coordinates.
    const QPoint memoOrigin = page.memo->mapToGlobal(QPoint(0, 0));
    // The memo's global origin already includes its 30 and 40 within the window, and the formula
    // adds them once more. The dialog so stands 80 right of and 190 below the memo's corner.
    EXPECT_EQ(at, memoOrigin + QPoint(30 + 50, 40 + 150));
    EXPECT_EQ(memo, (QStringList{"a", "b"}));
}

// The formula's place where the whole frame fits in the area, else the least
// move that makes it fit: screens of 1366x768 and 1024x600 with the main
// window at their bottom, a panel at the bottom of the desktop, a second
// screen to the right, a dialog larger than the screen.
TEST(ConfirmDialog, KeptInsideTheAreaMovedTheLeast) {
    // The last places that fit are the area's size less the frame's: 1366 - 464 = 902 and 768 -
    // 306 = 462. So (438, 690) moves up to (438, 462) and keeps its x. Where the frame is larger
    // than the area, 464 against 400, the area's left and top edges win and the dialog's top-left
    // corner stays visible.
    const QSize frame(464, 306);
    struct Case {
        const char* what;
        QRect area;
        QPoint at;
        QPoint expect;
    } cases[] = {
        {"fits", QRect(0, 0, 1366, 768), QPoint(438, 300), QPoint(438, 300)},
        {"fits to the last pixel", QRect(0, 0, 1366, 768), QPoint(902, 462), QPoint(902, 462)},
        {"1366x768, window at the bottom", QRect(0, 0, 1366, 768), QPoint(438, 690), QPoint(438, 462)},
        {"panel at the bottom", QRect(0, 0, 1366, 738), QPoint(438, 690), QPoint(438, 432)},
        {"1024x600, window at the bottom", QRect(0, 0, 1024, 600), QPoint(700, 560), QPoint(560, 294)},
        {"above and left of the area", QRect(0, 30, 1024, 570), QPoint(-40, 10), QPoint(0, 30)},
        {"second screen", QRect(1366, 0, 1024, 600), QPoint(1300, 500), QPoint(1366, 294)},
        {"larger than the area", QRect(0, 0, 400, 300), QPoint(50, 50), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        const QPoint got = KeepInside(c.at, frame, c.area);
        EXPECT_EQ(got, c.expect) << c.what;
        const bool fits = frame.width() <= c.area.width() && frame.height() <= c.area.height();
        EXPECT_EQ(c.area.contains(QRect(got, frame)), fits) << c.what;
    }
}

// Asked with the main window at the bottom of its screen the dialog stands
// whole on that screen; asked higher up, exactly at the formula's place.
TEST(ConfirmDialog, StaysOnTheScreenOfTheMainWindow) {
    ProcessPage page;
    TFormZQConfirmDlg dlg(&page.window);
    const QRect area = page.window.screen()->availableGeometry();
    for (bool atBottom : {true, false}) {
        SCOPED_TRACE(atBottom ? "at the bottom" : "near the top");
        const int frameHeight = page.window.frameGeometry().height();
        // QRect::bottom() is the last row inside the area, so 1 is added to reach the edge; the
        // window's frame then ends exactly on that last row.
        page.window.move(area.left() + 100, atBottom ? area.bottom() + 1 - frameHeight : area.top());
        QApplication::processEvents();
        // Worked out after the move, since it follows the memo. The memo's corner is 40 down the
        // window and the formula adds 190, which leaves 270 of the window's 500 rows below that
        // place.
        const QPoint formula = ConfirmDialogPosition(*page.memo);
        ScriptedDialogService s;
        ScopedDialogService scope(s);
        QPoint at;
        QRect shown;
        // The position is noted before the dialog is shown, as AskConfirmation set it. The frame
        // is read after showing, when title bar and borders, if there are any, are part of it.
        s.modalHandlers.push_back([&](QDialog& d) {
            at = d.pos();
            d.show();
            QApplication::processEvents();
            shown = d.frameGeometry();
            d.hide();
            return int(mrNo);
        });
        EXPECT_EQ(AskConfirmation(dlg, "Replace \"x\" with \"y\"?", *page.memo), TConfirmAnswer::No);
        EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        if (atBottom) {
            ASSERT_GT(formula.y() + shown.height(), area.bottom() + 1);  // the formula alone would leave the screen
            EXPECT_EQ(at.x(), formula.x());
            EXPECT_EQ(shown.bottom(), area.bottom());
        } else {
            EXPECT_EQ(at, formula);
        }
    }
}

TEST(ConfirmDialog, AltKeysAnswer) {
    // All and Ignore take their keys from the labels that explain them.
    struct Case {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Y, mrYes}, {Qt::Key_N, mrNo}, {Qt::Key_A, mrAll}, {Qt::Key_I, mrIgnore}};
    for (const auto& c : cases) {
        // A fresh dialog for each key, so result() starts at 0 and the wait below can take any
        // other value as the answer.
        TFormZQConfirmDlg dlg;
        dlg.show();
        QApplication::processEvents();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::AltModifier);
        QApplication::sendEvent(dlg.windowHandle(), &press);
        // A button pressed by its key shows itself pressed for a moment first.
        QElapsedTimer waited;
        // The limit of 5000 ms only ends a failing case; a key that works leaves the loop as soon
        // as its button has answered.
        waited.start();
        while (dlg.result() == 0 && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(dlg.result(), c.result) << c.key;
    }
}
