#pragma once
// The files-in-a-range-of-dates window: the time stamp, the rule, the start
// and end dates with their pop-up calendars, and the pattern; what the
// scanning windows share (drive boxes, scan frame, marking, print, clipboard,
// browse, sort, layout) is TScanWindow's.
#include <string>
#include <vector>

#include "diskspace/datescan.h"
#include "diskspace/scanwindow.h"
#include "platform/sharedtext.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TfrmMods : public TScanWindow {
    Q_OBJECT
public:
    explicit TfrmMods(QWidget* owner = nullptr);
    ~TfrmMods() override;

    // Handlers.
    void FormShow() override;
    void btOKClick();
    void rgWhatClick();
    void rgWhenClick();
    void cbWildCardChange();
    // The exit checks of the two fields: false (after the error box, with the
    // focus back in the field) when its text is no date.
    bool dtStartExit();
    bool dtEndExit();
    void popStartDateClick();
    void popEndDateClick();

    void scan(const datescan::DateRange& range);

    // The live choices the scan reads.
    const datescan::LiveOptions& liveOptions() const { return live_; }

    // One result line per hit in the order found, then the abort line.
    std::vector<plat::RowText> lbFiles;

protected:
    std::vector<QWidget*> scanButtons() const override;
    std::vector<QWidget*> filterControls() const override;
    std::string printTitle() const override;
    void clipboardLines(const std::function<void(std::string_view line)>& add) const override;
    std::string browseMask() const override { return "*.*"; }
    void abortNoted() override;

private:
    void buildControls();
    void layoutButtonRow();
    void focusMoved(QWidget* old, QWidget* now);
    // The exit check of a field left for another control, run once the focus
    // has moved: true unless it failed.
    bool runPendingExitCheck();
    bool exitCheck(QLineEdit* field, const char* message);
    void pickDate(QLineEdit* field, bool startField);

    datescan::LiveOptions live_;
    QLineEdit* pendingExit_ = nullptr;
    QMetaObject::Connection focusWatch_;

    QGroupBox* rgWhat = nullptr;
    QRadioButton* rbAccessed = nullptr;
    QRadioButton* rbCreated = nullptr;
    QRadioButton* rbModified = nullptr;
    QGroupBox* rgWhen = nullptr;
    QRadioButton* rbBefore = nullptr;
    QRadioButton* rbBetween = nullptr;
    QRadioButton* rbAfter = nullptr;
    QLineEdit* dtStart = nullptr;
    QLineEdit* dtEnd = nullptr;
    QLabel* lblAnd = nullptr;
    QToolButton* popStartDate = nullptr;
    QToolButton* popEndDate = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbWildCard = nullptr;
    QLabel* lblWild = nullptr;
    QPushButton* btOK = nullptr;
};

// Creates the window with the main window as owner, shows it modally and
// frees it when it closes.
void OpenModsWindow(QWidget* owner);
