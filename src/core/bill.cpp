/*
 * Builds a bill line by line. checkLine turns a typed product and quantity into either a priced
 * Line, a Refused message, or Ignored, judging them against the Catalogue's rows, the stock and
 * the money limits. Bill keeps the accepted lines and recomputes its total with a MoneySum after
 * every change. Catalogue keeps prepared forms of the product names: all lowered names joined end
 * to end for substring search, and trimmed lowered names for exact lookup, each indexed alongside
 * its product row.
 */
#include "bill.h"

#include "decimal.h"
#include "money_sum.h"
#include "numtext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bill {

namespace {
const QString kName = QStringLiteral("product_name");
} // namespace

void Bill::add(const Line &line)
{
    m_lines.append(line);
    retotal();
}

void Bill::remove(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    retotal();
}

void Bill::retotal()
{
    // Summing every line afresh keeps the total exactly the sum of the current lines, with no
    // drift from repeated adds and removes.
    MoneySum sum;
    for (const Line &line : std::as_const(m_lines))
        sum.add(line.amount);
    m_total = sum.value();
}

void Bill::clear()
{
    m_lines.clear();
    m_total = 0;
}

Catalogue::Catalogue(Records products)
    : m_products(std::move(products))
{
    m_names.reserve(m_products.size());
    m_loweredEnds.reserve(size_t(m_products.size()));
    m_trimmedLowered.reserve(m_products.size());
    for (const Record &row : std::as_const(m_products)) {
        // The lowered names are concatenated with no separator, and m_loweredEnds records where
        // each one ends. For "Tea" and "Idli", the text is "teaidli" and the ends are {3, 7}.
        const QString name = textOf(row, kName);
        m_names.append(name);
        m_lowered.append(name.toLower());
        m_loweredEnds.push_back(m_lowered.size());
        m_trimmedLowered.append(name.trimmed().toLower());
    }
}

QStringList Catalogue::match(const QString &typed) const
{
    QStringList found;
    if (typed.isEmpty())
        return found;
    // Lowering both sides makes the search case-insensitive. An empty text matches nothing rather
    // than every name.
    const QString needle = typed.toLower();
    const QStringView all(m_lowered);
    const QChar first = needle.front();
    const QStringView rest = QStringView(needle).mid(1);
    const auto endsBegin = m_loweredEnds.begin();
    auto name = endsBegin; // the first name not yet passed
    qsizetype from = 0;
    // Each place where the text's first character occurs, found by a vectorised scan; a match
    // must end within the name it starts in, and one match per name is enough.
    for (qsizetype at; (at = all.indexOf(first, from)) >= 0;) {
        // Positions only grow, so the search resumes from the current name. In "teaidli", typing
        // "i" finds position 3, whose name ends at 7, so "Idli" is matched.
        name = std::upper_bound(name, m_loweredEnds.end(), at);
        const qsizetype end = *name; // a name holds `at`, so one ends after it
        // This rejects matches that run into the next name. Typing "ai" finds 'a' at 2 in "Tea",
        // which ends at 3, so 2 + 2 > 3 is refused.
        if (at + needle.size() <= end && all.mid(at + 1, rest.size()) == rest) {
            found.append(m_names[name - endsBegin]);
            from = end;
            ++name;
        } else {
            from = at + 1;
        }
    }
    return found;
}

std::optional<Record> Catalogue::findByName(const QString &name) const
{
    // Trimmed and case-insensitive; with duplicate names, the earliest product wins.
    const QString wanted = name.trimmed().toLower();
    for (qsizetype i = 0; i < m_trimmedLowered.size(); ++i) {
        if (m_trimmedLowered[i] == wanted)
            return m_products[i];
    }
    return std::nullopt;
}

int moveHighlight(int highlight, int delta, int count)
{
    // -1 means there is nothing to highlight. With no highlight yet, any move lands on the first
    // row; otherwise the move is clamped, so highlight 2, delta +5, count 4 gives 3.
    if (count <= 0)
        return -1;
    if (highlight < 0)
        return 0;
    return std::clamp(highlight + delta, 0, count - 1);
}

qint64 wholeStock(const QVariant &qty)
{
    const double value = meantValue(numtext::toReal(qty, 0.0));
    if (std::isnan(value))
        return 0;
    // Converting a double outside the range of qint64 is undefined; hold it at the limits.
    constexpr double kLimit = 9.2e18;
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    // trunc rounds toward zero: 7.9 gives 7 and -2.5 gives -2.
    return qint64(std::trunc(value));
}

QString shortStockMessage(qint64 stock, const QString &productName)
{
    return QStringLiteral("Only ") + QString::number(stock) + QStringLiteral(" in stock for ") + productName;
}

QString amountTooLargeMessage(const QString &productName)
{
    return QStringLiteral("Amount too large for ") + productName;
}

QString totalTooLargeMessage()
{
    return QStringLiteral("Total too large: save this bill and start a new one");
}

QString stockTooLargeMessage(const QString &productName)
{
    return QStringLiteral("Stock too large for ") + productName;
}

AddOutcome checkLine(const Catalogue &catalogue, const QString &productText, const QString &qtyText,
                     double runningTotal)
{
    const QString name = productText.trimmed();
    // A quantity that does not parse counts as 0. Such a line, like an empty name, is ignored
    // without a message.
    const qint64 quantity = numtext::parseWholeNumber(qtyText).value_or(0);
    if (name.isEmpty() || quantity <= 0)
        return Ignored{};

    const std::optional<Record> product = catalogue.findByName(name);
    if (!product)
        return Refused{QStringLiteral("Product not found")};

    const QString storedName = textOf(*product, kName);
    const qint64 stock = wholeStock(product->value(QStringLiteral("qty")));
    if (quantity > stock)
        return Refused{shortStockMessage(stock, storedName)};

    Line line;
    line.productId = product->value(QStringLiteral("id")).toLongLong();
    line.productName = storedName;
    line.qty = quantity;
    line.price = numtext::toReal(product->value(QStringLiteral("price")), 0.0);
    // Price times quantity goes through Decimal rather than a plain double product.
    line.amount = (Decimal::fromDouble(line.price) * Decimal::fromScaled(quantity)).toDouble();
    if (!std::isfinite(line.price) || !std::isfinite(line.amount))
        return Refused{amountTooLargeMessage(storedName)};
    // The running total plus this line is checked before the line is accepted, so the bill's total
    // stays finite.
    MoneySum total;
    total.add(runningTotal);
    total.add(line.amount);
    if (!total.isFinite())
        return Refused{totalTooLargeMessage()};
    return line;
}

QString lineDetailText(const Line &line)
{
    return QStringLiteral("Qty: ") + QString::number(line.qty) + QStringLiteral(" × ")
           + numtext::money(numtext::plain(line.price));
}

QString lineAmountText(const Line &line)
{
    return numtext::money(numtext::plain(line.amount));
}

QString totalText(double total)
{
    // The total always shows two decimals, whereas the line texts use the plain form.
    return QStringLiteral("TOTAL: ") + numtext::moneyTwo(total);
}

} // namespace bill
