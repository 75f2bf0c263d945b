#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Reorder levels: a product or material whose stock is at or below the level set for it wants
// buying (or making) again. An empty level never warns.
namespace reorder {

// Whether `qty` is at or below `level`, compared as the decimals they stand for; false when the
// level is empty (null) or not a number.
bool isLow(const QVariant &qty, const QVariant &level);

// The level as typed in a dialog: empty text is no level (nullopt inside), a number is that level,
// anything else is not a level (the outer nullopt).
std::optional<std::optional<double>> parseLevel(const QString &text);
// The stored level as the dialog shows it ("" for none).
QString levelText(const QVariant &level);

// "Below reorder level": the mark's text and its accessible description.
QString markText();
// "3 products and 2 materials are at or below their reorder level".
QString noticeText(qint64 products, qint64 materials);
// A rail entry's accessible name with its badge: "Stock, 3 below reorder level"; the label alone
// for 0.
QString badgeName(const QString &label, qint64 count);

} // namespace reorder
