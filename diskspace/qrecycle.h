#pragma once
// Asks how one folder is to go with everything in it: deleted, sent to the
// recycle bin, or not at all.
#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TfrmDelDirectory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelDirectory(QWidget* owner = nullptr);

    // True when the user chose the recycle bin and confirmed that choice.
    bool Recycle = false;

    void FormShow();
    void btDeleteClick();
    void btRecycleClick();

    QLabel* Label2;
    QLabel* lblDirectory;
    QPushButton* btDelete;
    QLabel* Label1;
    QPushButton* btRecycle;
    QLabel* Label3;
    QPushButton* BitBtn3;
    QLabel* Label4;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // the close box and Esc: Cancel
};

// Shows the dialog modally for a folder (its full Windows path); its modal
// result (mrOk for either choice, mrCancel otherwise). recycle tells which
// choice it was.
int OpenDelDirectory(QWidget* owner, const std::string& folder, bool& recycle);
