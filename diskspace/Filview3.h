#pragma once
// The file viewer's find dialog: the search text and its options. It is
// created at start-up and lives for the run, so what the user last entered
// stays from one search to the next and from one viewer window to the next.
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFindDlg(QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;  // "&Search Text"
    QLineEdit* Edit1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;  // "Search &Options"
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
};

// Created by RunTarnwick; null until then.
extern TFindDlg* FindDlg;
