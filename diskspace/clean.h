#pragma once
// The clean-up window: finds the files whose extension belongs to one of the
// selected temporary-file patterns on the checked drives and hands the marked
// ones to the delete confirmation. What the scanning windows share is
// TScanWindow's; this holds the pattern list, Add/Delete and the scan.
#include <cstdint>
#include <string>
#include <vector>

#include "diskspace/cleanscan.h"
#include "diskspace/scanwindow.h"

class QLabel;
class TPickList;

class TfrmClean : public TScanWindow {
    Q_OBJECT
public:
    explicit TfrmClean(QWidget* owner = nullptr);
    ~TfrmClean() override;

    // Temporary files found by the last scan (equals RowsUsed).
    std::int64_t FileCount = 0;

    // Handlers.
    void FormShow() override;
    void ReadInFromDisk();
    void selectAllExtensions();
    void btScanClick();
    void scan();
    void btEditClick();

    // The extensions (PatternToExt) of the selected items.
    cleanscan::Selection selectedExtensions() const;

protected:
    std::vector<QWidget*> scanButtons() const override;
    std::string printTitle() const override;
    void clipboardLines(const std::function<void(std::string_view line)>& add) const override;

private:
    void buildControls();

    TPickList* PickList1 = nullptr;
    QPushButton* btScan = nullptr;
    QPushButton* btEdit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    bool selectionChanged_ = false;
};
