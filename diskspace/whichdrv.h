#pragma once
// The drive-choice dialog of the statistics window: which drive to collect.
#include <QDialog>

class QLabel;
class QPushButton;
class TDriveComboBox;

class TfrmWhichDrive : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWhichDrive(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    TDriveComboBox* cbDrive = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
