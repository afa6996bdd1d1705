#pragma once
// The confirmation dialog of verifying rules: the question in a memo, five
// answers (Yes, No, All, Ignore, Cancel; Esc is Cancel), shown modally through
// the dialog service at a place beside the process memo.
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "multireplace/RunState.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormZQConfirmDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFormZQConfirmDlg(QWidget* parent = nullptr);

    QPlainTextEdit* MemoQuestion;
    QLabel* LabelAll;
    QLabel* LabelIgnore;
    QPushButton* BitBtnYes;
    QPushButton* BitBtnNo;
    QPushButton* BitBtnAll;
    QPushButton* BitBtnIgnore;
    QPushButton* BitBtnCancel;

    // Esc and closing the window answer Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};

// Puts the question into the dialog's memo (one line per "~~~"-separated
// piece when it holds "~~~") and moves the dialog's top-left corner to
// (left, top) on the screen.
void SetQuestion(TFormZQConfirmDlg& dialog, const std::string& question, int left, int top);

// Where a question opens: 50 pixels right of and 150 below the point (Left,
// Top) of the process memo, taken in the memo's own coordinates.
QPoint ConfirmDialogPosition(const QWidget& processMemo);

// Where a dialog whose frame (title bar and borders included) has the given
// size and would stand at `at` stands instead: moved the least that puts it
// whole inside `area`; a dialog larger than the area keeps its top-left
// corner in it, so its title bar stays in reach.
QPoint KeepInside(QPoint at, QSize frame, const QRect& area);

// Asks a question: places it by the process memo, moved the least needed to
// lie whole inside the available area of the screen that holds the memo's
// window, shows the dialog modally through the dialog service and answers
// its result (anything but the four other answers is Cancel). The window's
// run host answers its questions so.
TConfirmAnswer AskConfirmation(TFormZQConfirmDlg& dialog, const std::string& question, const QWidget& processMemo);
