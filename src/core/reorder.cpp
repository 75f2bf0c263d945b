/*
 * Decides when reorder warnings apply and words them. isLow compares stock and level as Decimals
 * made from the stored reals, so a stock equal to its level counts as low. The text helpers build
 * the mark, the notice and the badge names.
 */
#include "reorder.h"

#include "decimal.h"
#include "numtext.h"

namespace reorder {

bool isLow(const QVariant &qty, const QVariant &level)
{
    if (level.isNull() || !level.isValid())
        return false;
    bool ok = false;
    const double limit = level.toDouble(&ok);
    if (!ok)
        return false;
    // A null or unreadable stock reads as 0 through toReal, so any level of 0 or more warns.
    const Decimal stock = Decimal::fromDouble(numtext::toReal(qty));
    const auto order = stock <=> Decimal::fromDouble(limit);
    // Only less or equivalent count as low, so an unordered comparison does not warn.
    return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
}

std::optional<std::optional<double>> parseLevel(const QString &text)
{
    // Blank text gives an inner nullopt, meaning no level, which is kept apart from text that
    // fails to parse.
    if (text.trimmed().isEmpty())
        return std::optional<double>();
    const std::optional<double> value = numtext::parseNumber(text);
    if (!value)
        return std::nullopt;
    return value;
}

QString levelText(const QVariant &level)
{
    return level.isNull() || !level.isValid() ? QString() : numtext::plain(numtext::toReal(level));
}

QString markText()
{
    return QStringLiteral("Below reorder level");
}

QString noticeText(qint64 products, qint64 materials)
{
    return QStringLiteral("%1 %2 and %3 %4 are at or below their reorder level")
        .arg(products)
        .arg(products == 1 ? QStringLiteral("product") : QStringLiteral("products"))
        .arg(materials)
        .arg(materials == 1 ? QStringLiteral("material") : QStringLiteral("materials"));
}

QString badgeName(const QString &label, qint64 count)
{
    return count > 0 ? QStringLiteral("%1, %2 below reorder level").arg(label).arg(count) : label;
}

} // namespace reorder
