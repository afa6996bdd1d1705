#pragma once
// The last confirmation before a list of marked files goes: deleted outright
// or sent to the recycle bin, with the deletion totals booked.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "diskspace/deletion.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TfrmReallyDelete : public QDialog {
    Q_OBJECT
public:
    explicit TfrmReallyDelete(QWidget* owner = nullptr);

    // The potential savings in bytes, as the opener counted them.
    std::int64_t Savings = 0;

    // Fills lb1 with exact Windows paths, sorted ignoring case; each item
    // keeps its exact path.
    void setFiles(const std::vector<std::string>& paths);
    // The exact paths of lb1, first to last.
    std::vector<std::string> files() const;

    void FormShow();
    void UpdateHeaders();
    void btDeleteAllClick();
    void btRecycleClick();
    // Sends one file to the recycle bin; true when it went. size gets its
    // bytes, result the whole answer (why not).
    bool sendToRecycleBin(const std::string& path, std::int64_t* size = nullptr,
                          plat::TrashResult* result = nullptr);

    QLabel* lblDelete;
    QLabel* Label3;
    QLabel* lblSavings;
    QListWidget* lb1;
    QPushButton* btDelete;
    QPushButton* btRecycle;
    QLabel* Label2;
    QProgressBar* bar;
    QPushButton* btClose;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // the close box and Esc: Cancel
};

// The recycle note both deletion windows ask before anything goes to the bin.
extern const char* const kRecycleNote;

// Shows the confirmation modally for the marked files; its modal result (mrOk
// when one of the two loops ran, mrCancel otherwise).
int OpenReallyDelete(QWidget* owner, const MarkedList& marked);
