/*
 * Asks the user about one replacement and turns the button pressed into a TConfirmAnswer.
 * AskConfirmation drives the rest: it takes a starting point from the process memo, lets
 * SetQuestion fill and move the dialog, corrects the place with KeepInside and then waits in the
 * modal dialog service. The buttons end the dialog through done() with an mr code, which
 * AskConfirmation maps to the answer. The caller owns the dialog and passes it in, so one instance
 * can serve many questions.
 */
#include "multireplace/ZQDialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "multireplace/ZQUtil.h"
#include "platform/codec.h"
#include "platform/dialogs.h"

TFormZQConfirmDlg::TFormZQConfirmDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormZQConfirmDlg"));
    setWindowTitle(QStringLiteral("Confirmation"));
    QFont f(QStringLiteral("MS Sans Serif"), 8);
    f.setBold(true);
    setFont(f);

    MemoQuestion = new QPlainTextEdit(this);
    MemoQuestion->setObjectName(QStringLiteral("MemoQuestion"));
    MemoQuestion->setReadOnly(true);
    MemoQuestion->setFrameShape(QFrame::NoFrame);
    MemoQuestion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without focus the read-only memo stays out of the tab order, and the keyboard stays with the
    // buttons.
    MemoQuestion->setFocusPolicy(Qt::NoFocus);
    QPalette pal = MemoQuestion->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    MemoQuestion->setPalette(pal);
    MemoQuestion->setMinimumSize(440, 90);

    // Builds one answer button. The lambda captures its own copy of result, so a click ends the
    // modal loop with that button's code.
    auto button = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon, int result) {
        auto* b = new QPushButton(style()->standardIcon(icon), caption, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        return b;
    };
    // The mnemonics of All and Ignore are in their explaining labels, which
    // press these buttons; a second Alt+A on the button would make the key
    // ambiguous.
    BitBtnYes = button("BitBtnYes", QStringLiteral("&Yes"), QStyle::SP_DialogYesButton, mrYes);
    BitBtnNo = button("BitBtnNo", QStringLiteral("&No"), QStyle::SP_DialogNoButton, mrNo);
    BitBtnAll = button("BitBtnAll", QStringLiteral("All"), QStyle::SP_DialogYesToAllButton, mrAll);
    BitBtnIgnore = button("BitBtnIgnore", QStringLiteral("Ignore"), QStyle::SP_DialogIgnoreButton, mrIgnore);
    BitBtnCancel = button("BitBtnCancel", QStringLiteral("Cancel"), QStyle::SP_DialogCancelButton, mrCancel);
    BitBtnYes->setDefault(true);

    LabelAll = new QLabel(QStringLiteral("( &All =  Make all of these changes but do not confirm )"), this);
    LabelAll->setObjectName(QStringLiteral("LabelAll"));
    LabelAll->setBuddy(BitBtnAll);
    LabelIgnore = new QLabel(QStringLiteral("( &Ignore = Do not confirm or make this change again )"), this);
    LabelIgnore->setObjectName(QStringLiteral("LabelIgnore"));
    LabelIgnore->setBuddy(BitBtnIgnore);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtnYes, BitBtnNo, BitBtnAll, BitBtnIgnore, BitBtnCancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoQuestion, 1);
    layout->addWidget(LabelAll);
    layout->addWidget(LabelIgnore);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog border

    setTabOrder(BitBtnYes, BitBtnNo);
    setTabOrder(BitBtnNo, BitBtnAll);
    setTabOrder(BitBtnAll, BitBtnIgnore);
    setTabOrder(BitBtnIgnore, BitBtnCancel);
}

// Finishes with the same code as the Cancel button instead of QDialog::Rejected.
void TFormZQConfirmDlg::reject() { done(mrCancel); }

// Puts the focus back on Yes at each showing. A reused dialog would otherwise keep it on the
// button pressed last, and Enter would press that one.
void TFormZQConfirmDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    BitBtnYes->setFocus(Qt::OtherFocusReason);
}

void SetQuestion(TFormZQConfirmDlg& dialog, const std::string& question, int left, int top) {
    if (question.find("~~~") == std::string::npos) {
        dialog.MemoQuestion->setPlainText(toQ(question));
    } else {
        std::vector<std::string> pieces;
        Tokenize(question, {"~~~"}, &pieces);
        QStringList lines;
        for (const std::string& p : pieces) lines << toQ(p);
        dialog.MemoQuestion->setPlainText(lines.join(QLatin1Char('\n')));
    }
    dialog.move(left, top);
}

QPoint ConfirmDialogPosition(const QWidget& processMemo) {
    // With the memo at (8, 40) in its parent, the local point is (58, 190), which mapToGlobal
    // turns into screen coordinates.
    return processMemo.mapToGlobal(QPoint(processMemo.x() + 50, processMemo.y() + 150));
}

QPoint KeepInside(QPoint at, QSize frame, const QRect& area) {
    // QRect's right() and bottom() are the last pixels inside, hence high + 1. On an axis from 0
    // to 1919 a frame 460 wide at 1700 moves to 1920 - 460 = 1460. A frame 2000 wide gives -80,
    // which the outer max lifts to 0.
    auto axis = [](int pos, int size, int low, int high) { return std::max(low, std::min(pos, high + 1 - size)); };
    return {axis(at.x(), frame.width(), area.left(), area.right()),
            axis(at.y(), frame.height(), area.top(), area.bottom())};
}

namespace {
// What the window manager puts around a window's client area.
QMargins frameMargins(const QWidget& w) {
    // Before a window is first shown both rectangles are equal, so the margins come out null;
    // AskConfirmation tests for that.
    const QRect f = w.frameGeometry(), g = w.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}
}  // namespace

TConfirmAnswer AskConfirmation(TFormZQConfirmDlg& dialog, const std::string& question, const QWidget& processMemo) {
    const QPoint at = ConfirmDialogPosition(processMemo);
    SetQuestion(dialog, question, at.x(), at.y());
    const QWidget* main = processMemo.window();
    if (const QScreen* screen = main->screen()) {
        if (dialog.layout()) dialog.layout()->activate();  // the dialog's fixed size, also before its first showing
        QMargins frame = frameMargins(dialog);
        if (frame.isNull()) {
            // Not shown yet: the main window's title bar and borders, less
            // the grip a resizable window may carry at its bottom.
            frame = frameMargins(*main);
            // With side borders of 4 and a bottom of 10, the bottom counts as 4.
            frame.setBottom(std::min(frame.bottom(), std::max(frame.left(), frame.right())));
        }
        dialog.move(KeepInside(at, dialog.size().grownBy(frame), screen->availableGeometry()));
    }
    // The default branch also takes mrCancel, so an unexpected code stops rather than changes
    // text.
    switch (dialogs().showModal(dialog)) {
        case mrYes: return TConfirmAnswer::Yes;
        case mrNo: return TConfirmAnswer::No;
        case mrAll: return TConfirmAnswer::All;
        case mrIgnore: return TConfirmAnswer::Ignore;
        default: return TConfirmAnswer::Cancel;
    }
}
