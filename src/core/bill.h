#pragma once

#include "core/record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>
#include <vector>

// The counter's rules that need no window: matching typed text against the catalogue, moving
// the highlight, checking a line before it goes on the bill, and keeping the total.
namespace bill {

// One line of the bill, kept in this form until the invoice is saved.
struct Line {
    qint64 productId = 0;
    QString productName; // as stored in the catalogue, not as typed
    qint64 qty = 0;
    double price = 0;
    double amount = 0;
};

// The bill being built. Its total is the exact sum of the lines it holds (the money rule of
// MoneySum), worked out again whenever a line comes or goes: a running real would keep the
// rounding of lines long removed.
class Bill {
public:
    const QList<Line> &lines() const { return m_lines; }
    double total() const { return m_total; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    int size() const { return int(m_lines.size()); }

    void add(const Line &line);
    // Does nothing for an index outside the bill.
    void remove(int index);
    void clear();

private:
    void retotal();

    QList<Line> m_lines;
    double m_total = 0;
};

// The catalogue as loaded (newest first) with each name lower-cased once, so that matching a
// keystroke does not lower-case thousands of names again.
class Catalogue {
public:
    Catalogue() = default;
    explicit Catalogue(Records products);

    const Records &products() const { return m_products; }
    bool isEmpty() const { return m_products.isEmpty(); }

    // Names whose lower-cased form contains the lower-cased text (not trimmed), in catalogue
    // order, all of them; empty text matches nothing.
    QStringList match(const QString &typed) const;

    // The first product (so the newest) whose trimmed, lower-cased name equals the trimmed,
    // lower-cased `name`.
    std::optional<Record> findByName(const QString &name) const;

private:
    Records m_products;
    QStringList m_names;
    // The lower-cased names one after another, and where each ends: a keystroke scans one
    // string instead of calling a search per name.
    QString m_lowered;
    std::vector<qsizetype> m_loweredEnds;
    QStringList m_trimmedLowered;
};

// Down (+1) or Up (-1) on a list of `count` rows: no wrap-around, and from no highlight (-1)
// both go to the first row. -1 when there are no rows.
int moveHighlight(int highlight, int delta, int count);

// What adding a line with the typed product and quantity comes to.
struct Ignored {}; // empty name or no usable quantity: nothing happens, nothing is shown
struct Refused {
    QString message; // shown to the operator
};
using AddOutcome = std::variant<Ignored, Refused, Line>;

// The quantity is read as a whole number (sign and digits only); anything else counts as 0.
// The stock test looks only at this line against the stock as loaded (its whole part). The
// amount is the exact product of price and quantity (1.1 x 3 is 3.3).
// A line whose amount, or a bill whose total with it (`runningTotal` before it), would not be a
// finite number is refused.
AddOutcome checkLine(const Catalogue &catalogue, const QString &productText, const QString &qtyText,
                     double runningTotal = 0);

// Refusals of money or stock that would not be a finite number.
QString amountTooLargeMessage(const QString &productName);
QString totalTooLargeMessage();
QString stockTooLargeMessage(const QString &productName);

// "Only 3 in stock for Samosa"
QString shortStockMessage(qint64 stock, const QString &productName);

// The whole part of a stored stock figure as a person means it (a drifted 2.9999999999999996 is
// 3); missing gives 0, and figures beyond what a whole number can hold are held at its limits.
qint64 wholeStock(const QVariant &qty);

// Texts of a bill line on screen: "Qty: 2 × ₹15.0" and "₹30.0".
QString lineDetailText(const Line &line);
QString lineAmountText(const Line &line);
// "TOTAL: ₹30.00"
QString totalText(double total);

} // namespace bill
