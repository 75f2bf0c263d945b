#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// Choosing one day in a calendar that is modal to its window. Every screen goes through open(),
// so tests can answer it without a dialog (setTestHandler), as with the save dialog.
//
// open() returns at once, with the calendar shown: the button that asked for it (and a screen
// reader pressing that button) is never held until the operator has chosen. `done` runs when the
// calendar closes, with the chosen day or nothing when cancelled; it does not run when `parent`
// goes away first, so `done` may use anything that lives as long as `parent`. With a test handler
// set, `done` runs before open() returns.
namespace DatePicker {

struct Request {
    QDate first;   // earliest selectable day
    QDate last;    // latest selectable day
    QDate initial; // preselected day (kept within first..last)
    QString title = QStringLiteral("Select date");
};

using Done = std::function<void(const std::optional<QDate> &day)>;
void open(QWidget *parent, const Request &request, Done done);

void setTestHandler(std::function<std::optional<QDate>(const Request &)> handler);
void clearTestHandler();

} // namespace DatePicker

// Choosing a range of days (start and end, both inclusive) in a calendar modal to its window: the
// first click sets the start, the second the end. open() behaves as DatePicker::open().
namespace DateRangePicker {

struct Range {
    QDate start;
    QDate end;
    bool operator==(const Range &) const = default;
};

struct Request {
    QDate first;
    QDate last;
    std::optional<Range> initial; // preselected range, if any
    QString title = QStringLiteral("Select date range");
};

using Done = std::function<void(const std::optional<Range> &range)>;
void open(QWidget *parent, const Request &request, Done done);

void setTestHandler(std::function<std::optional<Range>(const Request &)> handler);
void clearTestHandler();

} // namespace DateRangePicker

// The dialogs behind the pickers; shown by open(), built directly only by tests of their own.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    DatePickerDialog(const DatePicker::Request &request, QWidget *parent = nullptr);
    QDate selectedDate() const;
    QCalendarWidget *calendar() const { return m_calendar; }

private:
    QCalendarWidget *m_calendar;
};

class DateRangePickerDialog : public QDialog {
    Q_OBJECT
public:
    DateRangePickerDialog(const DateRangePicker::Request &request, QWidget *parent = nullptr);
    // Start and end once both are chosen.
    std::optional<DateRangePicker::Range> range() const;
    QCalendarWidget *calendar() const { return m_calendar; }
    QPushButton *saveButton() const { return m_save; }
    // What a click on a day does: a first click (or one after a complete range) starts a new
    // range; a later day completes it; an earlier day moves the start.
    void choose(const QDate &day);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QCalendarWidget *m_calendar;
    QLabel *m_summary;
    QPushButton *m_save;
    QDate m_start;
    QDate m_end;
};
