#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class DateBox;
class QHBoxLayout;
class QToolButton;
class QWidget;

// The From/To boxes of a report and its "Clear Filter" button, laid out in one row.
QHBoxLayout *reportFilterRow(DateBox *from, DateBox *to, QToolButton *clear);

// Asks for a report's From or To day (2000-01-01 to 2100-01-01), starting at `current` or today,
// and returns at once; `chosen` runs with the day once one is picked (not on cancel, nor when
// `parent` is gone). The box is disabled while its picker is open, so a second click cannot open
// another, and has the keyboard again afterwards if it had it before.
void pickReportDay(QWidget *parent, DateBox *box, const std::optional<QDate> &current, const QString &title,
                   std::function<void(const QDate &day)> chosen);
