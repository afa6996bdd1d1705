#pragma once
// The folder-hogs window: the folders that take the most room on the checked
// drives, either one line per main folder (its whole tree) or one per folder
// (its own entries). What the scanning windows share (drive boxes, scan
// frame, print, clipboard, browse, sort, layout) is TScanWindow's; this holds
// the two scans, the result lists and the deletion of one folder from the grid.
#include <string>
#include <vector>

#include "diskspace/dirhogscan.h"
#include "diskspace/scanwindow.h"
#include "platform/sharedtext.h"

class QLabel;

class TfrmDirHog : public TScanWindow {
    Q_OBJECT
public:
    explicit TfrmDirHog(QWidget* owner = nullptr);
    ~TfrmDirHog() override;

    // Handlers.
    void FormShow() override;
    void FormResize() override;
    void btTopClick();
    void btAllClick();
    void btDeleteClick();  // also a double click on a result row
    void btBrowseClick();
    void SortbySize1Click(QAction* item) { Sortbysize1Click(item); }  // all five sort items
    void Shrinktoppanel1Click() { Shrink1Click(); }
    void Restoretoppanel1Click() { Grow1Click(); }

    // The scan steps.
    void ClearGrid();
    void scan(dirhogscan::Mode mode);
    void copylb2tolb();

    // The results of the scan.
    dupscan::SortedResultList lb2;     // every folder's line, sorted by byte total
    std::vector<plat::RowText> lb;  // the shown lines, largest first, after the abort notice if any

protected:
    std::vector<QWidget*> scanButtons() const override;
    std::string printTitle() const override;
    void clipboardLines(const std::function<void(std::string_view line)>& add) const override;
    std::string browseMask() const override { return "*.*"; }
    void abortNoted() override;

private:
    void buildControls();
    // The row's folder went: its line leaves lb (found by identity, as
    // folders that differ in case only have equal lines) and cell 0 says how.
    void folderGone(std::int64_t row, const char* how);
    bool rowGone(std::int64_t row) const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* btTop = nullptr;
    QPushButton* btAll = nullptr;
};
