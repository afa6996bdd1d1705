#pragma once
// The extension dialog of the pattern-list window: the user picks or types one
// pattern; Pattern and Description hand it back after OK.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmSelectExtension : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectExtension(QWidget* owner = nullptr);

    void FormShow();
    // Each change of the text, typed or chosen: the file type it stands for.
    void cbWildCardChange();
    // OK: the pattern made of the text ("" for "*.*", ".*" and "*").
    void BitBtn1Click();

    // Empty after Cancel and for a refused text.
    std::string Pattern;
    std::string Description;

    QLabel* Label1 = nullptr;
    QComboBox* cbWildCard = nullptr;
    QLabel* lblWild = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
};
