/*
 * Shows a frameless calendar window for picking one date, passed in and out as a double that
 * counts days from 30 December 1899. SetDate stores the value in FDate and selects its day; the
 * spinners, the Home key and the calendar itself then move only the calendar's selection. GetDate
 * reads that selection back into FDate, and each showing by the program returns the selection to
 * FDate. An event filter takes the Home key before the calendar does, and the day cells are
 * painted by the picker through a small calendar subclass.
 */
#include "diskspace/Pickdate.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>
#include <cmath>
#include <qdrawutil.h>

#include "platform/dialogs.h"
#include "platform/hints.h"

namespace {

// The calendar, with its day cells painted by the picker.
class PickCalendar final : public QCalendarWidget {
public:
    PickCalendar(TfrmPickDate& picker, QWidget* parent) : QCalendarWidget(parent), picker_(picker) {}

protected:
    // Qt calls this for every day cell it paints. The base class version is not called, so the
    // picker has to draw the whole cell, day number included.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        picker_.CalendarDrawItem(*painter, rect, date);
    }

private:
    TfrmPickDate& picker_;
};

const QColor kTeal(0x00, 0x80, 0x80);
const QColor kNavy(0x00, 0x00, 0x80);

}  // namespace

TfrmPickDate::TfrmPickDate(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmPickDate"));
    setWindowTitle(QStringLiteral("Calendar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    outer->addWidget(panel);

    Calendar = new PickCalendar(*this, panel);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    Calendar->setGeometry(4, 4, 252, 190);
    Calendar->installEventFilter(this);
    // Keys go to whichever inner widget has the focus, not to the calendar itself, so the filter
    // is needed on its children too. Only the children that exist at this point are covered.
    for (QWidget* w : Calendar->findChildren<QWidget*>()) w->installEventFilter(this);
    // The table of days takes the focus inside the calendar: both are read by the window's title.
    Calendar->setAccessibleName(windowTitle());
    if (auto* days = Calendar->findChild<QAbstractItemView*>()) days->setAccessibleName(windowTitle());
    // The calendar's own month arrows are glyphs only.
    if (auto* b = Calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_prevmonth")))
        b->setAccessibleName(QStringLiteral("Previous month"));
    // These object names belong to Qt's own implementation, so each lookup is tested: a child that
    // is not found is just left without a name.
    if (auto* b = Calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_nextmonth")))
        b->setAccessibleName(QStringLiteral("Next month"));
    // A click on the year in the header shows a field for it, without a label.
    if (auto* year = Calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_yearedit")))
        year->setAccessibleName(QStringLiteral("Year"));

    MonthSpinner = new TOvcSpinner(panel);
    MonthSpinner->setObjectName(QStringLiteral("MonthSpinner"));
    MonthSpinner->setHorizontal(true);
    MonthSpinner->setToolTip(QStringLiteral("Change the displayed month"));
    MonthSpinner->setGeometry(8, 202, 44, 24);
    YearSpinner = new TOvcSpinner(panel);
    YearSpinner->setObjectName(QStringLiteral("YearSpinner"));
    YearSpinner->setToolTip(QStringLiteral("Change the displayed year"));
    YearSpinner->setGeometry(60, 198, 20, 32);

    btnOk = new QPushButton(QStringLiteral("OK"), panel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Select date"));
    btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnOk->setDefault(true);
    btnOk->setGeometry(148, 200, 50, 28);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel"));
    btnCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    btnCancel->setGeometry(202, 200, 50, 28);
    // The children are placed by hand, so this size must follow their geometry. The calendar ends
    // at x 256 and the year spinner at y 230, which leaves a margin of 4 on both sides. The outer
    // layout fits the window to the panel.
    panel->setFixedSize(260, 234);

    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(MonthSpinner, &TOvcSpinner::clicked, this, &TfrmPickDate::MonthSpinnerClick);
    connect(YearSpinner, &TOvcSpinner::clicked, this, &TfrmPickDate::YearSpinnerClick);
    // Qt sends activated for Enter on a day as well as for a double click, so both accept the
    // date.
    connect(Calendar, &QCalendarWidget::activated, this, &TfrmPickDate::CalendarDblClick);
    // Zero selects today. The call needs Calendar, so it cannot come before the calendar is
    // created.
    SetDate(0);
}

QDate TfrmPickDate::dateOfValue(double value) {
    // floor drops the time of day and rounds towards the earlier day: 2.75 gives day 2, which is 1
    // January 1900, and -1.5 gives day -2, which is 28 December 1899.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(value)));
}

double TfrmPickDate::valueOfDate(QDate date) {
    // The inverse of dateOfValue for whole days. The result has no fraction, so a time of day does
    // not survive the round trip.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(date));
}

void TfrmPickDate::SetDate(double value) {
    // Zero and negative values mean today, so dates up to 30 December 1899 cannot be set this way.
    // FDate keeps the fraction of a positive value until GetDate overwrites it.
    FDate = value > 0 ? value : valueOfDate(QDate::currentDate());
    Calendar->setSelectedDate(dateOfValue(FDate));
}

double TfrmPickDate::GetDate() {
    // Takes the current selection whether the window was accepted or cancelled, so the caller has
    // to check the modal result first. After SetDate(45000.5) with no change by the user, this
    // returns 45000.
    FDate = valueOfDate(Calendar->selectedDate());
    return FDate;
}

QDate TfrmPickDate::calendarDate() const { return Calendar->selectedDate(); }

void TfrmPickDate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TfrmPickDate::FormShow() {
    // Glyphs only.
    btnOk->setText(QString());
    btnCancel->setText(QString());
    for (QPushButton* b : {btnOk, btnCancel}) plat::nameByHint(b);
    // Drops a selection left from an earlier showing that GetDate never took over.
    Calendar->setSelectedDate(dateOfValue(FDate));
    Calendar->setFocus();
}

bool TfrmPickDate::FormKeyUp(int key) {
    // The return value tells whether the key was used. Only the selection moves to today; FDate
    // stays as it is.
    if (key != Qt::Key_Home) return false;
    Calendar->setSelectedDate(QDate::currentDate());
    return true;
}

bool TfrmPickDate::eventFilter(QObject* watched, QEvent* event) {
    // Home is the picker's before the calendar sees it (which would go to
    // the first day of the month).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Home with a modifier, such as Ctrl+Home, is not taken and goes on to the calendar.
        if (key->key() == Qt::Key_Home && key->modifiers() == Qt::NoModifier) {
            // The press is swallowed and the release acts, so one stroke selects today once. While
            // the key is held down, the releases made by auto-repeat are swallowed without effect.
            if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) FormKeyUp(Qt::Key_Home);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPickDate::CalendarDblClick() { done(mrOk); }

void TfrmPickDate::MonthSpinnerClick(TOvcSpinner::Button button) {
    // addMonths cuts the day to the target month's last day.
    Calendar->setSelectedDate(Calendar->selectedDate().addMonths(button == TOvcSpinner::Button::Right ? 1 : -1));
}

void TfrmPickDate::YearSpinnerClick(TOvcSpinner::Button button) {
    // addYears turns 29 February into 28 February when the target year is not a leap year.
    Calendar->setSelectedDate(Calendar->selectedDate().addYears(button == TOvcSpinner::Button::Up ? 1 : -1));
}

void TfrmPickDate::CalendarDrawItem(QPainter& painter, const QRect& cell, QDate date) const {
    const QPalette& pal = palette();
    // Qt goes on using this painter for the other cells, so the pen and brush set here are undone
    // by restore at the end.
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pal.color(QPalette::Button));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // For a cell 36 wide the outline is drawn 35 wide and fills exactly 36; r, inside it, is 34
    // wide.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    const QRect r = cell.adjusted(1, 1, -1, -1);
    // The year is compared as well as the month, since the same month of another year is not the
    // one shown.
    const bool shownMonth = date.month() == Calendar->monthShown() && date.year() == Calendar->yearShown();
    if (shownMonth) {
        const bool selected = date == Calendar->selectedDate();
        // The selected day is drawn as a pressed button, the others as raised ones.
        qDrawWinButton(&painter, r, pal, selected, &pal.brush(QPalette::Button));
        if (selected) {
            QStyleOptionFocusRect focus;
            focus.rect = r.adjusted(3, 3, -3, -3);
            focus.palette = pal;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter);
        }
    } else {
        // Days of the neighbouring months are flat and never show the selection, even when the
        // selected date is among them after the user has turned the page.
        painter.setBrush(kTeal);
        painter.setPen(kNavy);
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
    painter.setPen(Qt::black);
    painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::number(date.day()));
    painter.restore();
}
