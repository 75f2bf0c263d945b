#include "upload_history.h"

#include "dates.h"
#include "numtext.h"

#include <QStringList>

namespace uploadhistory {

namespace {
QString midnight(const QDate &day)
{
    // Written directly rather than through a local date-time: a midnight that a clock change
    // skips must still bound the day by text.
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000");
}
} // namespace

Statement historyStatement(const std::optional<std::pair<QDate, QDate>> &range)
{
    QStringList lines = {QStringLiteral("SELECT ph.id, ph.qty_added, ph.date, p.product_name"),
                         QStringLiteral("FROM product_history ph"),
                         QStringLiteral("JOIN products p ON ph.product_id = p.id")};
    QVariantList params;
    if (range) {
        lines << QStringLiteral("WHERE ph.date BETWEEN ? AND ?");
        // The end bound is the midnight after the end day, so the whole end day is listed
        // (also on a day that a clock change makes 23 or 25 hours long).
        params << midnight(range->first) << midnight(range->second.addDays(1));
    }
    lines << QStringLiteral("ORDER BY ph.date DESC");
    return {lines.join(QLatin1Char('\n')), params};
}

QString formatDate(const QString &iso)
{
    const auto moment = dates::parseIsoLocal(iso);
    if (!moment)
        return iso;
    return moment->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString qtyAddedText(const QVariant &qty)
{
    return QStringLiteral("Qty Added: ") + numtext::plain(numtext::toReal(qty));
}

QString dateText(const QString &iso)
{
    return QStringLiteral("Date: ") + formatDate(iso);
}

} // namespace uploadhistory
