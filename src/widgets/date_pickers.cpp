/*
 * Implements the single-day and range pickers and their dialogs. Each open() first checks a
 * function-local test handler; when one is set it answers at once and no dialog is made. Otherwise
 * a dialog is built on the parent and shown window-modally with QDialog::open(), and its finished
 * signal hands the result to done and schedules the dialog's deletion. Both dialogs share the
 * style sheet, the button styling, day clamping and calendar set-up. The range dialog keeps its
 * start and end in members, changed by choose() from clicks or Enter/Space. refresh() then
 * repaints the marked days, the summary line and the Save button's state.
 */
#include "date_pickers.h"

#include "icon_font.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kDialogStyle = QStringLiteral(
    "QDialog { background: white; }"
    "QLabel#pickerTitle { color: #5C6BC0; font-size: 13px; }"
    "QLabel#pickerSummary { color: #1A237E; font-size: 22px; }"
    "QCalendarWidget QWidget#qt_calendar_navigationbar { background: #3F51B5; }"
    "QCalendarWidget QToolButton { color: white; background: transparent; font-weight: bold; padding: 4px 8px; }"
    "QCalendarWidget QToolButton:hover { background: #5C6BC0; border-radius: 4px; }"
    "QCalendarWidget QAbstractItemView { selection-background-color: #3F51B5; selection-color: white; }"
    "QDialogButtonBox QPushButton { min-width: 72px; padding: 7px 16px; border-radius: 6px; font-weight: bold;"
    " border: none; background: transparent; color: #3F51B5; }"
    "QDialogButtonBox QPushButton:hover { background: #E8EAF6; }"
    "QDialogButtonBox QPushButton:default { background: #3F51B5; color: white; }"
    "QDialogButtonBox QPushButton:default:hover { background: #3949AB; }"
    "QDialogButtonBox QPushButton:disabled { background: #E0E0E0; color: #9E9E9E; }");

// The dialog's buttons as text only, the confirming one drawn solid.
void styleButtons(QDialogButtonBox *buttons, QPushButton *confirm)
{
    // Removes any icon the style puts on standard buttons. The confirming button is made default,
    // which the style sheet's :default rules paint solid.
    for (QAbstractButton *b : buttons->buttons()) {
        b->setIcon(QIcon());
        b->setCursor(Qt::PointingHandCursor);
    }
    confirm->setDefault(true);
}

// Either bound may be invalid, meaning no limit on that side. An invalid day becomes first, or
// last when first is also invalid; with both bounds invalid it stays invalid. A day before first
// becomes first, and a day after last becomes last.
QDate clamp(const QDate &day, const QDate &first, const QDate &last)
{
    if (!day.isValid())
        return first.isValid() ? first : last;
    if (first.isValid() && day < first)
        return first;
    if (last.isValid() && day > last)
        return last;
    return day;
}

QCalendarWidget *makeCalendar(QWidget *parent, const QDate &first, const QDate &last)
{
    auto *calendar = new QCalendarWidget(parent);
    // The locale and the Sunday week start are fixed, so the calendar reads the same on every
    // system locale.
    calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    calendar->setDateRange(first, last);
    calendar->setMinimumSize(360, 280);
    // Month arrows in the program's icon font rather than the style's stock pictures.
    if (auto *prev = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_prevmonth"))) {
        prev->setIcon(IconFont::icon(QStringLiteral("chevron_left"), Qt::white, 24));
        prev->setAccessibleName(QStringLiteral("Previous month"));
        prev->setIconSize(QSize(24, 24));
    }
    if (auto *next = calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"))) {
        next->setIcon(IconFont::icon(QStringLiteral("chevron_right"), Qt::white, 24));
        next->setAccessibleName(QStringLiteral("Next month"));
        next->setIconSize(QSize(24, 24));
    }
    // Both weekend days are given this dark text, which replaces the calendar's own weekend
    // format.
    QTextCharFormat weekend;
    weekend.setForeground(QColor(0x42, 0x42, 0x42));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    return calendar;
}

QString longDay(const QDate &day)
{
    // The format is the abbreviated month, then the day without a leading zero, then the
    // four-digit year, always in US English.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("MMM d, yyyy"));
}

} // namespace

namespace DatePicker {

namespace {
// Empty means no test handler. The static is shared by every open() call until it is set or
// cleared.
std::function<std::optional<QDate>(const Request &)> &handler()
{
    static std::function<std::optional<QDate>(const Request &)> h;
    return h;
}
} // namespace

void open(QWidget *parent, const Request &request, Done done)
{
    // With a test handler, done runs synchronously and no dialog is ever created.
    if (handler()) {
        done(handler()(request));
        return;
    }
    auto *dialog = new DatePickerDialog(request, parent);
    // The dialog is the connection's context, so if the parent deletes it first this lambda never
    // runs. deleteLater keeps the dialog alive while done reads its selected date.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        dialog->deleteLater();
        // A cancelled or closed dialog yields nullopt; an accepted one yields the calendar's
        // selected day.
        done(result == QDialog::Accepted ? std::optional<QDate>(dialog->selectedDate()) : std::nullopt);
    });
    dialog->open();
}

void setTestHandler(std::function<std::optional<QDate>(const Request &)> h)
{
    handler() = std::move(h);
}

void clearTestHandler()
{
    // An empty std::function makes open() build real dialogs again.
    handler() = nullptr;
}

} // namespace DatePicker

namespace DateRangePicker {

namespace {
std::function<std::optional<Range>(const Request &)> &handler()
{
    static std::function<std::optional<Range>(const Request &)> h;
    return h;
}
} // namespace

void open(QWidget *parent, const Request &request, Done done)
{
    if (handler()) {
        done(handler()(request));
        return;
    }
    auto *dialog = new DateRangePickerDialog(request, parent);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        dialog->deleteLater();
        // range() is nullopt unless both ends are set. The Save handler already requires both ends
        // before it accepts.
        done(result == QDialog::Accepted ? dialog->range() : std::nullopt);
    });
    dialog->open();
}

void setTestHandler(std::function<std::optional<Range>(const Request &)> h)
{
    handler() = std::move(h);
}

void clearTestHandler()
{
    handler() = nullptr;
}

} // namespace DateRangePicker

DatePickerDialog::DatePickerDialog(const DatePicker::Request &request, QWidget *parent)
    : QDialog(parent)
    , m_calendar(makeCalendar(this, request.first, request.last))
{
    setWindowTitle(request.title);
    setStyleSheet(kDialogStyle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(10);
    auto *title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("pickerTitle"));
    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("pickerSummary"));
    layout->addWidget(title);
    layout->addWidget(summary);
    layout->addWidget(m_calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    styleButtons(buttons, buttons->button(QDialogButtonBox::Ok));
    layout->addWidget(buttons);

    // The initial day is clamped into the calendar's range. For example, an invalid initial day
    // with a valid first bound opens on first.
    const QDate initial = clamp(request.initial, request.first, request.last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setCurrentPage(initial.year(), initial.month());
    summary->setText(longDay(initial));
    // The summary follows the selection, so it always names the day that OK would return.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this, summary] { summary->setText(longDay(m_calendar->selectedDate())); });
    // Double-click or Enter on a day chooses it at once.
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_calendar->setFocus();
}

QDate DatePickerDialog::selectedDate() const
{
    return m_calendar->selectedDate();
}

DateRangePickerDialog::DateRangePickerDialog(const DateRangePicker::Request &request, QWidget *parent)
    : QDialog(parent)
    , m_calendar(makeCalendar(this, request.first, request.last))
    , m_summary(new QLabel(this))
{
    setWindowTitle(request.title);
    setStyleSheet(kDialogStyle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(10);
    auto *title = new QLabel(request.title, this);
    title->setObjectName(QStringLiteral("pickerTitle"));
    m_summary->setObjectName(QStringLiteral("pickerSummary"));
    auto *hint = new QLabel(QStringLiteral("Click the first day, then the last day."), this);
    hint->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    layout->addWidget(title);
    layout->addWidget(m_summary);
    layout->addWidget(hint);
    layout->addWidget(m_calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    m_save = buttons->button(QDialogButtonBox::Save);
    m_save->setText(QStringLiteral("Save"));
    styleButtons(buttons, m_save);
    layout->addWidget(buttons);

    // Each end is clamped separately, then the two are swapped if they are reversed. This keeps
    // start no later than end whenever both are set.
    if (request.initial) {
        m_start = clamp(request.initial->start, request.first, request.last);
        m_end = clamp(request.initial->end, request.first, request.last);
        if (m_end < m_start)
            std::swap(m_start, m_end);
    }
    // The calendar opens on the chosen end, or on the latest day when nothing is chosen yet.
    const QDate focus = m_end.isValid() ? m_end : clamp(request.last, request.first, request.last);
    m_calendar->setSelectedDate(focus);
    m_calendar->setCurrentPage(focus.year(), focus.month());

    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePickerDialog::choose);
    // Accepting is refused while the range is incomplete, even if accepted is emitted while Save
    // should be disabled.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (range())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter or Space on the focused day chooses it, so the range can be picked by keyboard.
    if (auto *view = m_calendar->findChild<QTableView *>())
        view->installEventFilter(this);
    refresh();
    m_calendar->setFocus();
}

std::optional<DateRangePicker::Range> DateRangePickerDialog::range() const
{
    if (!m_start.isValid() || !m_end.isValid())
        return std::nullopt;
    return DateRangePicker::Range{m_start, m_end};
}

void DateRangePickerDialog::choose(const QDate &day)
{
    if (!day.isValid())
        return;
    // A new range starts when there is no start, when the range is complete, or when the day comes
    // before the start. Clicks on the 10th, 15th and 12th give start 10 and end 15, then start 12
    // with no end. Clicking the start day again sets end to the same day, making a one-day range.
    if (!m_start.isValid() || m_end.isValid() || day < m_start) {
        m_start = day;
        m_end = QDate();
    } else {
        m_end = day;
    }
    refresh();
}

bool DateRangePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true consumes the key, so the view does not also act on it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            choose(m_calendar->selectedDate());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DateRangePickerDialog::refresh()
{
    // Days of the range are tinted; the ends are drawn solid.
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat inside;
    inside.setBackground(QColor(0xC5, 0xCA, 0xE9));
    inside.setForeground(QColor(0x1A, 0x23, 0x7E));
    QTextCharFormat end;
    end.setBackground(QColor(0x3F, 0x51, 0xB5));
    end.setForeground(Qt::white);
    end.setFontWeight(QFont::Bold);
    if (m_start.isValid() && m_end.isValid()) {
        // Only the days strictly between the ends are tinted. The ends are drawn solid afterwards,
        // so a one-day range shows one solid day.
        for (QDate d = m_start.addDays(1); d < m_end; d = d.addDays(1))
            m_calendar->setDateTextFormat(d, inside);
        m_calendar->setDateTextFormat(m_end, end);
    }
    // The start is marked solid on its own while the end is still open.
    if (m_start.isValid())
        m_calendar->setDateTextFormat(m_start, end);

    const QString startText = m_start.isValid() ? longDay(m_start) : QStringLiteral("Start date");
    const QString endText = m_end.isValid() ? longDay(m_end) : QStringLiteral("End date");
    m_summary->setText(startText + QStringLiteral("  –  ") + endText);
    // Save is enabled exactly when both ends are set.
    m_save->setEnabled(range().has_value());
}
