#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

// Rules of the production history list: its statement and its entry texts.
namespace uploadhistory {

struct Statement {
    QString sql;
    QVariantList params;
};

// The history rows joined with their products (an entry of a deleted product is not listed),
// newest first; with a range, from the start day's midnight to the midnight after the end day.
Statement historyStatement(const std::optional<std::pair<QDate, QDate>> &range);

// "yyyy-MM-dd HH:mm" of a stored ISO local moment; a text that does not read is shown as it is.
QString formatDate(const QString &iso);
// "Qty Added: " and the quantity as plain number text with a decimal point (5.0, 2.5).
QString qtyAddedText(const QVariant &qty);
QString dateText(const QString &iso);

} // namespace uploadhistory
