#pragma once
// The pattern-list window of the clean-up tool: the temporary-file patterns
// of the settings file, edited and written back each time the window closes.
#include <QDialog>

class QLabel;
class QPushButton;
class TPickList;

class TfrmTempFiles : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTempFiles(QWidget* owner = nullptr);

    void FormShow();
    // Writes the list; the window closes also when that fails.
    void FormClose();
    void ReadInFromDisk();
    void WriteOutToDisk();
    void btAddClick();
    void btDeleteClick();
    void btClearClick();
    void btDefaultsClick();
    void btCloseClick();

    TPickList* PickList1 = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btClear = nullptr;
    QPushButton* btDefaults = nullptr;
    QPushButton* btClose = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;

    // Close, Esc and the close box all end here: the list is written once.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Adds the item unless an equal one is listed.
    void addItem(const std::string& item);
};
