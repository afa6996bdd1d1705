#pragma once
// The duplicate-files and file-hogs window. One class serves both tools;
// DupMode, set by the main window just before it creates the window, chooses
// the mode for the window's whole life. What the scanning windows share
// (drive boxes, scan frame, marking, print, clipboard, browse, sort, layout)
// is TScanWindow's; this holds the size rule, the bounds, the pattern, Exact
// and the two modes.
#include <cstdint>
#include <string>
#include <vector>

#include "diskspace/dupscan.h"
#include "diskspace/scanwindow.h"
#include "platform/sharedtext.h"

class QComboBox;
class QLabel;
class QRadioButton;
class TOvcNumericField;
class TOvcSpinner;

class TfrmDup : public TScanWindow {
    Q_OBJECT
public:
    explicit TfrmDup(QWidget* owner = nullptr);
    ~TfrmDup() override;

    bool duplicatesMode() const { return dupMode_; }

    // Handlers.
    void FormShow() override;
    void btScanClick();
    void btExactClick();
    void rbLargerClick();
    void num1Exit();
    void OvcSpinner1MouseUp();
    void num2Exit();
    void OvcSpinner2MouseUp();
    void cbWildCardChange();

    void scan(bool Exact);
    static std::string KiloToMega(std::int64_t K) { return dupscan::KiloToMega(K); }

    // The results of the scan.
    dupscan::SortedResultList lbList;       // every result line of the scan, sorted
    std::vector<plat::RowText> lbFiles;  // the line of every row put into the grid, in grid order

protected:
    std::vector<QWidget*> scanButtons() const override;
    std::vector<QWidget*> filterControls() const override;
    std::string printTitle() const override;
    void clipboardLines(const std::function<void(std::string_view line)>& add) const override;
    std::string browseMask() const override;

private:
    void buildControls();
    void layoutButtonRow();
    bool boundsOk();

    bool dupMode_ = true;

    QRadioButton* rbLarger = nullptr;
    QRadioButton* rbSmaller = nullptr;
    QRadioButton* rbBetween = nullptr;
    TOvcNumericField* num1 = nullptr;
    TOvcNumericField* num2 = nullptr;
    TOvcSpinner* OvcSpinner1 = nullptr;
    TOvcSpinner* OvcSpinner2 = nullptr;
    QLabel* lblKB1 = nullptr;
    QLabel* lblKB2 = nullptr;
    QLabel* lblAnd = nullptr;
    QComboBox* cbWildCard = nullptr;
    QLabel* lblWild = nullptr;
    QPushButton* btScan = nullptr;
    QPushButton* btExact = nullptr;
};

// Creates the window with the main window as owner, in the mode DupMode
// says, shows it modally and frees it when it closes.
void OpenDupWindow(QWidget* owner);
