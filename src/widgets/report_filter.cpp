/*
 * Helpers for a report's date filter. One lays out the From and To boxes with a round clear
 * button. The other opens a date picker for one box and returns at once; its callback re-enables
 * the box, gives focus back if the box had it, and passes on the chosen day.
 */
#include "report_filter.h"

#include "core/clock.h"
#include "date_box.h"
#include "date_pickers.h"
#include "icon_font.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

QHBoxLayout *reportFilterRow(DateBox *from, DateBox *to, QToolButton *clear)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // Both boxes have stretch factor 1, so they share the width equally. The clear button has
    // factor 0 and keeps its fixed size.
    row->addWidget(from, 1);
    row->addWidget(to, 1);
    clear->setIcon(IconFont::icon(QStringLiteral("clear"), QColor(0x42, 0x42, 0x42), 24));
    clear->setIconSize(QSize(24, 24));
    // The button is a fixed 44 px square, and the 22 px border radius in the style sheet is half
    // of that, so the hover background is a circle.
    clear->setFixedSize(44, 44);
    clear->setToolTip(QStringLiteral("Clear Filter"));
    clear->setAccessibleName(QStringLiteral("Clear Filter"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; }"
                                        "QToolButton:hover, QToolButton:focus { background: #E8EAF6; }"));
    row->addWidget(clear, 0, Qt::AlignBottom);
    return row;
}

void pickReportDay(QWidget *parent, DateBox *box, const std::optional<QDate> &current, const QString &title,
                   std::function<void(const QDate &day)> chosen)
{
    const bool hadFocus = box->hasFocus();
    box->setEnabled(false);
    // The box may be destroyed while the picker is open. The QPointer then reads null, so the
    // callback skips the re-enable and focus steps but still reports a chosen day.
    QPointer<DateBox> guard(box);
    DatePicker::open(parent, {QDate(2000, 1, 1), QDate(2100, 1, 1), current.value_or(Clock::now().date()), title},
                     [guard, hadFocus, chosen = std::move(chosen)](const std::optional<QDate> &day) {
                         if (guard) {
                             guard->setEnabled(true);
                             if (hadFocus)
                                 guard->setFocus(Qt::OtherFocusReason);
                         }
                         if (day)
                             chosen(*day);
                     });
}
