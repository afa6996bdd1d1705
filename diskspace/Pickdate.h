#pragma once
// The pop-up calendar of the date-range window: a frameless modal dialog
// holding a month calendar whose day cells it paints, a month spinner, a year
// spinner, OK and Cancel. Home sets today; a double click on a day picks it.
#include <QDate>
#include <QDialog>

#include "platform/numfield.h"

class QCalendarWidget;
class QPainter;
class QPushButton;

class TfrmPickDate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPickDate(QWidget* owner = nullptr);

    // Before showing: the date value to start at (days since 30 December
    // 1899, as ParseDate gives it); 0 or less starts at today.
    void SetDate(double value);
    // After OK: the calendar's selected day as a date value.
    double GetDate();

    // Handlers.
    void FormShow();
    // True when the key was taken (Home: today).
    bool FormKeyUp(int key);
    void CalendarDrawItem(QPainter& painter, const QRect& rect, QDate date) const;
    void CalendarDblClick();
    void MonthSpinnerClick(TOvcSpinner::Button button);
    void YearSpinnerClick(TOvcSpinner::Button button);

    QDate calendarDate() const;

    static QDate dateOfValue(double value);
    static double valueOfDate(QDate date);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double FDate = 0;
    QCalendarWidget* Calendar = nullptr;
    TOvcSpinner* MonthSpinner = nullptr;
    TOvcSpinner* YearSpinner = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
};
