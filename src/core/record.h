#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// One row as read from the database: column name to value (qlonglong, double, QString or null).
// A missing column reads as an invalid QVariant, which shows as empty text.
using Record = QVariantMap;
using Records = QList<Record>;

// Column-to-value pairs for inserts and updates; the statement names the columns in this order.
using Values = QList<QPair<QString, QVariant>>;

// Text of a column, empty when missing or NULL.
inline QString textOf(const Record &row, const QString &column)
{
    const QVariant v = row.value(column);
    return v.isNull() ? QString() : v.toString();
}
