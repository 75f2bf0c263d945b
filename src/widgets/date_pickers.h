#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// Choosing one day in a modal calendar. Every screen goes through pick(), so tests can answer it
// without a dialog (setTestHandler), as with the save dialog.
namespace DatePicker {

struct Request {
    QDate first;   // earliest selectable day
    QDate last;    // latest selectable day
    QDate initial; // preselected day (kept within first..last)
    QString title = QStringLiteral("Select date");
};

// The chosen day, or nothing when the operator cancels.
std::optional<QDate> pick(QWidget *parent, const Request &request);

void setTestHandler(std::function<std::optional<QDate>(const Request &)> handler);
void clearTestHandler();

} // namespace DatePicker

// Choosing a range of days (start and end, both inclusive) in a modal calendar: the first click
// sets the start, the second the end.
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

std::optional<Range> pick(QWidget *parent, const Request &request);

void setTestHandler(std::function<std::optional<Range>(const Request &)> handler);
void clearTestHandler();

} // namespace DateRangePicker

// The dialogs behind the pickers; shown by pick(), built directly only by tests of their own.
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
