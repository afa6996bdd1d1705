#pragma once
// The dialog that changes the browser's wildcard pattern: an editable list of
// the registered extensions' patterns, and what the pattern stands for.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmWildCard : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWildCard(QWidget* owner = nullptr);

    // Fills the pattern list, keeping the text the opener set, and the labels.
    void FormShow();
    // On every change of the text and every pick: "All files" for "*.*", and
    // the type name of the pattern's extension.
    void cbWildCardClick();

    QLabel* Label3 = nullptr;
    QComboBox* cbWildCard = nullptr;
    QLabel* lblWild = nullptr;
    QLabel* lblType = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
};
