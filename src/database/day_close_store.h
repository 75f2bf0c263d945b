#pragma once

#include "core/day_close.h"

#include <QSqlDatabase>
#include <QStringList>
#include <stdexcept>

// The day close's reads and its one write. Reads take the connection the caller passes (so that
// they run on a worker); the close runs on the connection that may write. DbError on failure.
namespace DayCloseStore {

// A second close of a day; text() is what the operator is shown.
class AlreadyClosed : public std::runtime_error {
public:
    explicit AlreadyClosed(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

// The day's figures as they stand, found through the day columns' indexes (plus the few bills
// and expenses whose day is unknown but whose date text names this day, as the balance sheet
// counts them).
dayclose::DayFigures readFigures(const QSqlDatabase &db, QDate day);
// The stored close of the day, if any.
std::optional<dayclose::Closed> readClose(const QSqlDatabase &db, QDate day);
// Both, and the bills saved after the close.
dayclose::DayView readDay(const QSqlDatabase &db, QDate day);
// The closes of a month, by day, without their sections.
QList<dayclose::Closed> readMonthCloses(const QSqlDatabase &db, balance::YearMonth month);

// Stores the day's figures as they stand as its close, in one transaction: read, then written.
// The day is a unique key, so of two counters closing at once one succeeds and the other gets
// AlreadyClosed, as does any later attempt; nothing of a refused close remains.
dayclose::Closed close(const QSqlDatabase &db, QDate day, const QString &closedBy, const QString &counter,
                       const QDateTime &at);

// The statements a day's read runs with the day as their one parameter, for a look at their plans.
QStringList dayStatements();

} // namespace DayCloseStore
