/*
 * Lists the files whose accessed, created or modified date meets a date rule and whose name fits a
 * wildcard pattern. The radio buttons and the pattern box write their choices into live_ as they
 * change, while the date fields stay plain text until Start converts them into a DateRange.
 * btOKClick checks the dates, clears the grid and calls scan, which hands live_, the range, the
 * grid and lbFiles to a DateScanner inside the base window's scan frame. A date field that loses
 * the focus is checked a moment later through pendingExit_, so that an error box never opens in
 * the middle of a focus change.
 */
#include "diskspace/Filemod.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "diskspace/Main.h"
#include "diskspace/Pickdate.h"
#include "diskspace/gridsort.h"
#include "diskspace/helpers.h"
#include "platform/application.h"
#include "platform/codec.h"
#include "platform/localefmt.h"

namespace {

// Goes into lbFiles as a line of its own, so a copied list shows that it is not complete.
const char* const kAbortLine = " LIST INCOMPLETE ... ABORTED BY USER";
const char* const kListFull =
    "Resource limit reached ... cannot process any more files.\n"
    "Try decreasing the file date range.";
const char* const kInvalidStart = "Invalid start date";
const char* const kInvalidEnd = "Invalid ending date";
// The date rule group ends at 52 + 72 = 124, so the buttons start 4 pixels below it, and the panel
// height of 160 leaves them 32 pixels.
constexpr int kButtonRowTop = 128;

// The column numbers in sortItems are positions in headers, so a column that is added or moved
// must be changed in both, and in columnWidths and columnSamples too.
ScanWindowValues modsValues() {
    ScanWindowValues v;
    v.panelHeight = 160;
    v.headers = {"Filename", "Accessed", "Created", "Modified", "Folder", "Type"};
    v.markColumn = 0;
    v.delKeyMarks = false;
    v.sortItems = {{"Sortbyname1", "Sort by &Name", 0, SortKey::Text, false},
                   {"SortbyAccessDate", "Sort by &Access &Date", 1, SortKey::Date, true},
                   {"SortbyCreationDate", "Sort by &Creation Date", 2, SortKey::Date, true},
                   {"SortbyWrittentodate", "Sort by &Modification Date", 3, SortKey::Date, true},
                   {"SortbyDirectory1", "Sort by &Folder", 4, SortKey::Text, false},
                   {"SortbyType1", "Sort by &Type", 5, SortKey::Text, false}};
    v.defaultSort = 0;
    v.shrinkItemName = "Shrinktoppanel1";
    v.restoreItemName = "Restoretoppanel1";
    // Five widths for six headers: Type, the last column, has none here.
    v.columnWidths = {120, 68, 68, 68, 189};
    // The first entry is empty for Filename; the next three give the date columns a sample date as
    // text to measure.
    v.columnSamples = {{}, {DateSample()}, {DateSample()}, {DateSample()}};
    v.lastColumnFromScaled = true;
    v.drivePanelGap = 10;
    v.statusPanelName = "pnlScan";
    v.abortBox = MsgDlgType::Custom;
    return v;
}

// The label is fitted to its text at once because buildControls places the controls to its right
// by its width.
QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->move(x, y);
    l->adjustSize();
    return l;
}

// The group box is the parent, and Qt makes radio buttons with the same parent exclude each other,
// so the stamp and the rule are chosen independently.
QRadioButton* makeRadio(QGroupBox* group, const char* name, const char* caption, int x, int y, int w) {
    auto* rb = new QRadioButton(QString::fromUtf8(caption), group);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setGeometry(x, y, w, 20);
    return rb;
}

// The calendar glyph of the two picker buttons.
QIcon calendarGlyph() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(0x80, 0, 0));
    // Draws the day marks: rows at y 8, 10 and 12, columns at x 3, 6, 9 and 12, so twelve marks of
    // 2 by 1 pixels.
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3) p.fillRect(x, y, 2, 1, Qt::black);
    return QIcon(pm);
}

// Uses the same short date format that pickDate writes, so a field looks alike whether it was
// filled at opening or from the calendar.
std::string todayText() {
    const QDate today = QDate::currentDate();
    return plat::formatShortDate(today.year(), today.month(), today.day());
}

// Gives no value when the text is not a date. Callers must test for that instead of comparing with
// 0, which pickDate uses to mean that no date is set.
std::optional<double> dateOf(const QLineEdit* field) {
    double value = 0;
    if (TryParseDate(fromQ(field->text()), value)) return value;
    return std::nullopt;
}

}  // namespace

// The base class is built first, so Panel1 and the shared buttons that buildControls changes
// already exist.
TfrmMods::TfrmMods(QWidget* owner) : TScanWindow(owner, modsValues()) {
    setObjectName(QStringLiteral("frmMods"));
    setWindowTitle(QStringLiteral("Files in a range of dates"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    buildControls();
}

// Qt drops an object's connections by itself only in the QObject destructor, which runs after the
// members of this class are gone, so a focus change in between would still reach focusMoved.
TfrmMods::~TfrmMods() {
    // The dialog's own destructor hides it and moves the focus: this part of
    // the window is gone by then.
    disconnect(focusWatch_);
}

// The default radio buttons are checked before their signals are connected, so their handlers do
// not run for that. The call of rgWhenClick at the end then brings the rule, the name of dtStart
// and the visible fields into step.
void TfrmMods::buildControls() {
    rgWhat = new QGroupBox(QStringLiteral("Search for files that were"), Panel1);
    rgWhat->setObjectName(QStringLiteral("rgWhat"));
    rgWhat->setGeometry(8, 2, 344, 46);
    rbAccessed = makeRadio(rgWhat, "rbAccessed", "Last accessed", 10, 20, 110);
    rbCreated = makeRadio(rgWhat, "rbCreated", "Created", 126, 20, 90);
    rbModified = makeRadio(rgWhat, "rbModified", "Last modified", 222, 20, 116);
    rbAccessed->setChecked(true);

    rgWhen = new QGroupBox(Panel1);
    rgWhen->setObjectName(QStringLiteral("rgWhen"));
    rgWhen->setGeometry(8, 52, 124, 72);
    rbBefore = makeRadio(rgWhen, "rbBefore", "On or Before", 8, 4, 112);
    rbBetween = makeRadio(rgWhen, "rbBetween", "In between", 8, 26, 112);
    rbAfter = makeRadio(rgWhen, "rbAfter", "On or After", 8, 48, 112);
    rbBetween->setChecked(true);

    dtStart = new QLineEdit(Panel1);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtStart->setGeometry(140, 58, 92, 24);
    popStartDate = new QToolButton(Panel1);
    popStartDate->setObjectName(QStringLiteral("popStartDate"));
    popStartDate->setGeometry(233, 58, 24, 24);
    lblAnd = makeLabel(Panel1, "lblAnd", "and", 264, 62);
    dtEnd = new QLineEdit(Panel1);
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    dtEnd->setGeometry(292, 58, 92, 24);
    popEndDate = new QToolButton(Panel1);
    popEndDate->setObjectName(QStringLiteral("popEndDate"));
    popEndDate->setGeometry(385, 58, 24, 24);
    for (QToolButton* b : {popStartDate, popEndDate}) {
        b->setIcon(calendarGlyph());
        b->setToolTip(QStringLiteral("Popup Calendar"));
        // Glyph buttons: the field keeps the focus.
        b->setFocusPolicy(Qt::NoFocus);
    }

    Label1 = makeLabel(Panel1, "Label1", "Wildcard match", 140, 96);
    cbWildCard = new QComboBox(Panel1);
    cbWildCard->setObjectName(QStringLiteral("cbWildCard"));
    cbWildCard->setEditable(true);
    cbWildCard->setInsertPolicy(QComboBox::NoInsert);
    cbWildCard->setMaxVisibleItems(14);
    cbWildCard->setToolTip(QStringLiteral("Wildcard pattern for matching file types"));
    // Placed from the label's real width, so the box stays 8 pixels clear of it in whatever font
    // the label is drawn.
    cbWildCard->setGeometry(Label1->x() + Label1->width() + 8, 92, 100, 24);
    cbWildCard->setEditText(QStringLiteral("*.*"));
    lblWild = makeLabel(Panel1, "lblWild", "All files", cbWildCard->x() + cbWildCard->width() + 8, 96);
    // makeLabel sized the label for "All files"; the fixed width leaves room for the longer
    // descriptions that cbWildCardChange writes later.
    lblWild->setFixedWidth(200);

    btOK = makeButton(Panel1, "btOK", "&Start", "Start scanning for files");
    btOK->setDefault(true);
    btMark->setToolTip(QStringLiteral("Mark files for deletion"));
    btBrowse->setToolTip(QStringLiteral("Browse through files"));
    btSort->setToolTip(QStringLiteral("Sort columns "));
    btAbort->setToolTip(QString());

    connect(btOK, &QPushButton::clicked, this, &TfrmMods::btOKClick);
    // A change of choice toggles two buttons, the one going off and the one coming on. Acting on
    // the second alone runs the handler once, after the new button is checked.
    for (QRadioButton* rb : {rbAccessed, rbCreated, rbModified})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) rgWhatClick();
        });
    for (QRadioButton* rb : {rbBefore, rbBetween, rbAfter})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) rgWhenClick();
        });
    connect(cbWildCard, &QComboBox::editTextChanged, this, &TfrmMods::cbWildCardChange);
    connect(popStartDate, &QToolButton::clicked, this, &TfrmMods::popStartDateClick);
    connect(popEndDate, &QToolButton::clicked, this, &TfrmMods::popEndDateClick);
    // The signal belongs to the application and reports focus changes in other windows too, so
    // focusMoved has to filter them.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &TfrmMods::focusMoved);

    // A buddy label also names its field for screen readers. dtStart has no such label, which is
    // why rgWhenClick gives it a name.
    lblAnd->setBuddy(dtEnd);
    Label1->setBuddy(cbWildCard);

    // The two calendar buttons are left out because they take no focus.
    chainTabOrder({rbAccessed, rbCreated, rbModified, rbBefore, rbBetween, rbAfter, dtStart, dtEnd, cbWildCard});
    rgWhenClick();
}

// The order of the buttons in their row.
void TfrmMods::layoutButtonRow() {
    btAbort->move(btAbort->x(), kButtonRowTop);
    TScanWindow::layoutButtonRow({btOK, btClose, btAbort, btDelete, btPrint, btClip, btBrowse, btSort});
    // Abort shows only during a scan and Mark only after it: they share a place.
    btMark->move(btAbort->pos());
}

// Both dates start as today, so with "In between" chosen the first range is a single day.
void TfrmMods::FormShow() {
    rememberPanelHeight();
    lbFiles.clear();
    resetResults();
    const QString today = toQ(todayText());
    dtStart->setText(today);
    dtEnd->setText(today);
    fillDriveBoxes();
    btOK->setEnabled(true);
    btClose->setEnabled(true);
    layoutButtonRow();
    ClearGrid();
    placeWindow();

    // cbWildCardChange is called directly because the box sends no change signal when the refill
    // leaves its text as it was, and live_.pattern must match the box in that case too.
    RefillWildcardBox(cbWildCard, QStringLiteral("*.*"));
    cbWildCardChange();
}

// --- the criteria ------------------------------------------------------------

void TfrmMods::rgWhatClick() {
    // Accessed is the fallback when neither of the other two buttons is checked.
    live_.stamp = rbCreated->isChecked()    ? datescan::Stamp::Created
                  : rbModified->isChecked() ? datescan::Stamp::Modified
                                            : datescan::Stamp::Accessed;
}

void TfrmMods::rgWhenClick() {
    live_.rule = rbBefore->isChecked()  ? datescan::Rule::OnOrBefore
                 : rbAfter->isChecked() ? datescan::Rule::OnOrAfter
                                        : datescan::Rule::Between;
    const bool between = live_.rule == datescan::Rule::Between;
    // The first date is read by the rule it bounds; the second by "and".
    for (QRadioButton* rb : {rbBefore, rbBetween, rbAfter})
        if (rb->isChecked()) dtStart->setAccessibleName(rb->text());
    // Hiding dtEnd also switches off its exit check, since exitCheck accepts a hidden field
    // whatever it holds.
    for (QWidget* w : std::initializer_list<QWidget*>{lblAnd, dtEnd, popEndDate}) w->setVisible(between);
}

void TfrmMods::cbWildCardChange() {
    const std::string pattern = fromQ(cbWildCard->currentText());
    live_.pattern = pattern;
    lblWild->setText(toQ(WildcardDescription(pattern)));
}

// The focus goes back after the message, so the user lands in the field that has to be corrected.
// isHidden is true just for a field hidden on purpose by the rule, not for one whose window is not
// on screen.
bool TfrmMods::exitCheck(QLineEdit* field, const char* message) {
    if (field->isHidden() || dateOf(field)) return true;
    App::showException(QString::fromLatin1(message));
    field->setFocus();
    return false;
}

bool TfrmMods::dtStartExit() { return exitCheck(dtStart, kInvalidStart); }

bool TfrmMods::dtEndExit() { return exitCheck(dtEnd, kInvalidEnd); }

void TfrmMods::focusMoved(QWidget* old, QWidget* now) {
    // Only a move to another control of this window is a leave: not the
    // picker or a message box opening, not the window closing. Start and
    // Close do their own checking (none for Close).
    if (old != dtStart && old != dtEnd) return;
    // The new widget is null when the focus leaves the application, for example on a switch to
    // another program.
    if (!now || now->window() != this || now == btOK || now == btClose) return;
    // The cast holds because old was compared with the two date fields above. If pickDate runs the
    // check before the timer fires, the timer finds nothing pending and does nothing.
    pendingExit_ = static_cast<QLineEdit*>(old);
    // After the move: a modal box inside the focus change would re-enter it.
    QTimer::singleShot(0, this, [this] { runPendingExitCheck(); });
}

// Called by the timer or by pickDate, whichever comes first. The pending field is cleared before
// the check, so focus changes caused by the error box cannot start the same check again.
bool TfrmMods::runPendingExitCheck() {
    QLineEdit* field = pendingExit_;
    pendingExit_ = nullptr;
    if (!field || !isVisible()) return true;
    return field == dtStart ? dtStartExit() : dtEndExit();
}

// Moving the focus here can make focusMoved note the other field. With "abc" in dtStart, a click
// on the end calendar notes dtStart, its check fails, the focus returns there and no calendar
// opens.
void TfrmMods::pickDate(QLineEdit* field, bool startField) {
    field->setFocus();
    // The field just left is checked first, as leaving it would.
    if (!runPendingExitCheck()) return;
    if (field->text().isEmpty()) field->setText(toQ(todayText()));

    TfrmPickDate picker(this);
    const QSize size = picker.sizeHint();
    QPoint at = field->mapToGlobal(QPoint(0, field->height()));
    if (const QScreen* screen = field->screen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a
        // picker 200 wide starts at 1720 at most. The outer max wins, so a picker wider than the
        // screen starts at its left edge.
        at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
    }
    picker.move(at);
    // A field holding no date opens its picker at today.
    picker.SetDate(dateOf(field).value_or(0));
    if (dialogs().showModal(picker) == mrOk) {
        const QDate picked = TfrmPickDate::dateOfValue(picker.GetDate());
        field->setText(toQ(plat::formatShortDate(picked.year(), picked.month(), picked.day())));
        field->selectAll();
    }
    // The start may not lie after the end once a date was picked.
    const std::optional<double> start = dateOf(dtStart), end = dateOf(dtEnd);
    if (start && end && *start > *end) {
        // The field just picked wins and the other follows: with the end on the 5th, picking the
        // 10th as start moves the end to the 10th.
        if (startField) dtEnd->setText(dtStart->text());
        else dtStart->setText(dtEnd->text());
    }
}

void TfrmMods::popStartDateClick() { pickDate(dtStart, true); }

void TfrmMods::popEndDateClick() { pickDate(dtEnd, false); }

// --- the scan ----------------------------------------------------------------

void TfrmMods::btOKClick() {
    // Drops a check that still waits for its timer, as the tests below cover the dates and a
    // second error box would follow the first.
    pendingExit_ = nullptr;
    // The dates the rule needs are converted once, here; a field that holds
    // no date stops the scan before anything is cleared.
    datescan::DateRange range;
    range.start = dateOf(dtStart);
    range.end = dateOf(dtEnd);
    // The start is needed by all three rules: "On or Before" also takes its one date from dtStart.
    if (!range.start) {
        App::showException(QString::fromLatin1(kInvalidStart));
        dtStart->setFocus();
        return;
    }
    // With the other two rules dtEnd is hidden, so unreadable text in it must not stop the scan.
    if (live_.rule == datescan::Rule::Between && !range.end) {
        App::showException(QString::fromLatin1(kInvalidEnd));
        dtEnd->setFocus();
        return;
    }
    ClearGrid();
    scan(range);
}

// lbFiles is emptied first because the scan adds its lines to it.
void TfrmMods::scan(const datescan::DateRange& range) {
    lbFiles.clear();
    const bool walked = runScan([&] {
        // Status and polling come from the shared scan frame; the warning for a full list is this
        // window's own.
        const scanwalk::Hooks frame = walkHooks();
        dupscan::WalkHooks hooks;
        hooks.status = frame.status;
        hooks.poll = frame.poll;
        hooks.listFull = [] { ShowWarning(kListFull); };
        datescan::DateScanner scanner(live_, range, ScanAborted, dupscan::GridTarget{*grid, lbFiles, RowsUsed},
                                      hooks);
        // One scanner serves all the drives, so finish is called once, after the whole walk.
        ScanAllDrives(scanner.visitor(), scanner.walkOptions());
        scanner.finish();
    });
    if (!walked) return;
    // The number comes from RowsUsed and not from lbFiles, as abortNoted adds a line there that is
    // no file.
    const std::string found = "Found : " + std::to_string(RowsUsed);
    showStatus(withPassedOver(found));
    showResults(!lbFiles.empty(), found, true);
}

void TfrmMods::abortNoted() { lbFiles.emplace_back(plat::SharedText(kAbortLine)); }

std::vector<QWidget*> TfrmMods::scanButtons() const { return {btOK}; }

std::vector<QWidget*> TfrmMods::filterControls() const { return {dtStart, dtEnd, popStartDate, popEndDate}; }

// Built from the controls as they stand when it is called, not from the last scan. Last modified
// with "On or After" gives "Files Modified after" and the text of dtStart.
std::string TfrmMods::printTitle() const {
    const std::string kind = rbCreated->isChecked() ? "Created" : rbModified->isChecked() ? "Modified" : "Last accessed";
    const std::string start = fromQ(dtStart->text());
    std::string rule;
    if (rbBefore->isChecked()) rule = "before " + start;
    else if (rbAfter->isChecked()) rule = "after " + start;
    else rule = "between " + start + " and " + fromQ(dtEnd->text());
    return "Files " + kind + " " + rule;
}

// One buffer serves all the lines and is cleared each round because appendTo adds to it. The view
// passed to add holds just until the next round, so add must use or copy the text at once.
void TfrmMods::clipboardLines(const std::function<void(std::string_view line)>& add) const {
    std::string whole;
    for (const plat::RowText& line : lbFiles) {
        whole.clear();
        line.appendTo(whole);
        add(whole);
    }
}

void OpenModsWindow(QWidget* owner) { ShowModalWindow<TfrmMods>(owner); }
