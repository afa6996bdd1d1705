#pragma once
// The confirmation dialog of verifying rules: the question in a memo, five
// answers (Yes, No, All, Ignore, Cancel; Esc is Cancel), shown modally through
// the dialog service at a place beside the process memo.
#include <QDialog>
#include <QPoint>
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

// Asks a question: places it by the process memo, shows the dialog modally
// through the dialog service and answers its result (anything but the four
// other answers is Cancel). The window's run host answers its questions so.
TConfirmAnswer AskConfirmation(TFormZQConfirmDlg& dialog, const std::string& question, const QWidget& processMemo);
