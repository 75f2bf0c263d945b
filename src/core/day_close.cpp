/*
 * Builds one day's close figures from store rows and turns them into slip lines and workbook rows.
 * A DayCollector takes bills, sales, production, purchases, issued ingredients and expenses one
 * row at a time, adding quantities as Decimal and money as MoneySum so no rounding builds up;
 * finish() then turns those sums into reals once, in a DayFigures with totals, first and last bill
 * and ordered sections. countAfterClose sets a stored close against the day's current figures, and
 * slipLines, dayWorkbookRows and monthWorkbookRows render figures as text through numtext and
 * dates.
 */
#include "day_close.h"

#include "dates.h"
#include "numtext.h"

#include <algorithm>

namespace dayclose {

namespace {

// Every stored total, quantity and amount read in this file goes through this one reader,
// balance::amountOf.
double amountOf(const QVariant &value)
{
    return balance::amountOf(value);
}

// The time part of a bill's date text ("05/03/2025 02:07 PM" gives "02:07 PM").
QString timeOf(const QString &date)
{
    // A date text without a space gives an empty time, which the slip then shows as "-".
    const qsizetype space = date.indexOf(QLatin1Char(' '));
    return space < 0 ? QString() : date.mid(space + 1).trimmed();
}

Line lineOf(const QString &name, const QString &unit, const Decimal &qty, const MoneySum &amount)
{
    // The exact Decimal and MoneySum sums become reals only here, when finish() builds its output.
    return {name, qty.toDouble(), amount.value(), unit};
}

QString closedText(const Closed &close)
{
    return dates::formatInvoiceMoment(close.closedAt);
}

} // namespace

QString noCounterName()
{
    // This text is both the grouping key for bills without a counter and the mark finish() uses to
    // list that group last.
    return QStringLiteral("—");
}

double DayFigures::average() const
{
    // No bills gives 0 instead of a division by zero.
    return bills > 0 ? total / double(bills) : 0.0;
}

void countAfterClose(DayView &view)
{
    // Both are reset first, so a view without a close reads 0 bills and 0 total after it.
    view.billsAfter = 0;
    view.totalAfter = 0;
    if (!view.close)
        return;
    // Bills are never deleted, so whatever the day holds beyond the snapshot came after it.
    view.billsAfter = std::max<qint64>(0, view.now.bills - view.close->figures.bills);
    // Both totals go through MoneySum so the difference is exact; with no bills after the close
    // the result is 0 even if the totals differ.
    MoneySum now;
    now.add(view.now.total);
    MoneySum then;
    then.add(view.close->figures.total);
    view.totalAfter = view.billsAfter > 0 ? MoneySum::difference(now, then) : 0.0;
}

DayCollector::DayCollector(QDate day)
{
    m_figures.day = day;
}

void DayCollector::addBill(qint64 id, const QString &date, const QVariant &total, const QVariant &counter,
                           const QVariant &minute)
{
    // Every bill counts towards the day's bills and total, whatever its counter.
    ++m_figures.bills;
    const double amount = amountOf(total);
    m_total.add(amount);

    // A null or blank counter goes under noCounterName(); m_namedCounters keeps each distinct
    // named counter once, which finish() uses to decide whether a counter section appears.
    const QString name = counter.isNull() ? QString() : counter.toString().trimmed();
    if (!name.isEmpty() && !m_namedCounters.contains(name))
        m_namedCounters.append(name);
    const QString key = name.isEmpty() ? noCounterName() : name;
    auto it = std::find_if(m_counters.begin(), m_counters.end(), [&](const Sum &s) { return s.name == key; });
    if (it == m_counters.end()) {
        m_counters.append({key, QString(), Decimal(), MoneySum()});
        it = m_counters.end() - 1;
    }
    // For counters qty counts bills, one per bill, and amount sums their totals.
    it->qty = it->qty + Decimal::fromScaled(1);
    it->amount.add(amount);

    // First and last by time of day; bills of one minute by the order they were saved.
    const Bill bill{id, minute.isNull() ? -1 : minute.toLongLong(), timeOf(date)};
    const auto before = [](const Bill &a, const Bill &b) {
        return a.minute != b.minute ? a.minute < b.minute : a.id < b.id;
    };
    // Replacement needs a strictly earlier (or, below, strictly later) bill, so of two equal keys
    // the one seen first stays.
    if (!m_first || before(bill, *m_first))
        m_first = bill;
    if (!m_last || before(*m_last, bill))
        m_last = bill;
}

void DayCollector::addSold(const QString &product, const QVariant &qty, const QVariant &amount)
{
    // Products are matched by exact name; quantities add as Decimal so 0.1 + 0.2 sums to exactly
    // 0.3.
    auto it = std::find_if(m_products.begin(), m_products.end(), [&](const Sum &s) { return s.name == product; });
    if (it == m_products.end()) {
        m_products.append({product, QString(), Decimal(), MoneySum()});
        it = m_products.end() - 1;
    }
    it->qty = it->qty + Decimal::fromDouble(amountOf(qty));
    it->amount.add(amountOf(amount));
}

void DayCollector::addProduction(const QString &product, const QVariant &qty)
{
    // Production entries are not merged: each is its own line, in entry order, with amount 0.
    m_figures.production.append({product, amountOf(qty), 0, QString()});
}

void DayCollector::addPurchase(const QString &supplier, qint64 lines)
{
    // The purchase's line count travels in qty.
    m_figures.purchases.append({supplier, double(lines), 0, QString()});
}

void DayCollector::addIngredient(const QString &material, const QVariant &qty, const QString &unit)
{
    // Material and unit together form the key, so one material issued in two units gives two
    // lines.
    auto it = std::find_if(m_ingredients.begin(), m_ingredients.end(),
                           [&](const Sum &s) { return s.name == material && s.unit == unit; });
    if (it == m_ingredients.end()) {
        m_ingredients.append({material, unit, Decimal(), MoneySum()});
        it = m_ingredients.end() - 1;
    }
    it->qty = it->qty + Decimal::fromDouble(amountOf(qty));
}

void DayCollector::addExpense(const QString &type, const QString &by, const QVariant &amount)
{
    const double value = amountOf(amount);
    m_expenses.add(value);
    // The expense's "by" is kept in the unit field, which the slip and workbook read back as "by".
    m_figures.expenses.append({type, 0, value, by});
}

DayFigures DayCollector::finish()
{
    // Output is built in a copy, and no collector member is changed, so calling finish() again
    // gives the same figures.
    DayFigures out = m_figures;
    out.total = m_total.value();
    out.expensesTotal = m_expenses.value();
    // Net is total minus expenses worked out on the exact sums, not on the two reals.
    out.net = MoneySum::difference(m_total, m_expenses);
    if (m_first)
        out.firstBill = m_first->time;
    if (m_last)
        out.lastBill = m_last->time;
    // The counter section appears only with two or more named counters: one named counter plus
    // unnamed bills gives none.
    if (m_namedCounters.size() > 1) {
        QList<Sum> sorted = m_counters;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Sum &a, const Sum &b) {
            const bool aNone = a.name == noCounterName();
            const bool bNone = b.name == noCounterName();
            // Unnamed bills sort after every named counter; named counters follow the locale's
            // order, and the stable sort keeps first-seen order for equal names.
            return aNone != bNone ? bNone : a.name.localeAwareCompare(b.name) < 0;
        });
        for (const Sum &s : sorted)
            out.counters.append(lineOf(s.name, QString(), s.qty, s.amount));
    }
    for (const Sum &s : m_products)
        out.products.append(lineOf(s.name, QString(), s.qty, s.amount));
    // Largest amount first; the stable sort keeps first-sold order among equal amounts.
    std::stable_sort(out.products.begin(), out.products.end(),
                     [](const Line &a, const Line &b) { return a.amount > b.amount; });
    for (const Sum &s : m_ingredients)
        out.ingredients.append(lineOf(s.name, s.unit, s.qty, s.amount));
    return out;
}

QString money(double amount)
{
    return numtext::moneyTwo(amount);
}

QString quantity(double qty)
{
    QString text = numtext::plain(qty);
    // Drops a trailing ".0" only, so "3.0" prints as "3" and "2.5" is left alone.
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QList<SlipLine> slipLines(const QString &businessName, const DayFigures &f, const std::optional<Closed> &close,
                          const QDateTime &printedAt)
{
    QList<SlipLine> lines;
    // Each helper appends one slip line of its kind; the printer lays them out by kind.
    const auto heading = [&](const QString &text) { lines.append({SlipLine::Heading, text, QString()}); };
    const auto pair = [&](const QString &left, const QString &right) { lines.append({SlipLine::Pair, left, right}); };
    const auto rule = [&] { lines.append({SlipLine::Rule, QString(), QString()}); };
    const auto note = [&](const QString &text) { lines.append({SlipLine::Note, text, QString()}); };

    heading(businessName);
    // Without a close this is an X slip of the figures so far.
    heading(close ? QStringLiteral("DAY CLOSE") : QStringLiteral("X REPORT (NOT CLOSED)"));
    pair(QStringLiteral("Day"), dates::formatDay(f.day));
    if (close) {
        pair(QStringLiteral("Closed by"), close->closedBy);
        if (!close->counter.isEmpty())
            pair(QStringLiteral("Counter"), close->counter);
        pair(QStringLiteral("Closed at"), closedText(*close));
    }
    pair(QStringLiteral("Printed"), dates::formatInvoiceMoment(printedAt));
    rule();
    pair(QStringLiteral("Bills"), QString::number(f.bills));
    pair(QStringLiteral("Sales total"), money(f.total));
    pair(QStringLiteral("Average bill"), money(f.average()));
    pair(QStringLiteral("First bill"), f.firstBill.isEmpty() ? QStringLiteral("-") : f.firstBill);
    pair(QStringLiteral("Last bill"), f.lastBill.isEmpty() ? QStringLiteral("-") : f.lastBill);
    if (!f.counters.isEmpty()) {
        rule();
        heading(QStringLiteral("Bills per counter"));
        for (const Line &c : f.counters)
            pair(c.name + QStringLiteral(" (") + quantity(c.qty) + QStringLiteral(")"), money(c.amount));
    }
    rule();
    heading(QStringLiteral("Products sold"));
    for (const Line &p : f.products)
        pair(p.name + QStringLiteral(" x ") + quantity(p.qty), money(p.amount));
    if (f.products.isEmpty())
        note(QStringLiteral("None"));
    rule();
    heading(QStringLiteral("Production"));
    for (const Line &p : f.production)
        pair(p.name, quantity(p.qty));
    if (f.production.isEmpty())
        note(QStringLiteral("None"));
    rule();
    heading(QStringLiteral("Purchases"));
    for (const Line &p : f.purchases)
        pair(p.name, quantity(p.qty) + (p.qty == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")));
    if (f.purchases.isEmpty())
        note(QStringLiteral("None"));
    rule();
    heading(QStringLiteral("Ingredients issued"));
    for (const Line &i : f.ingredients)
        pair(i.name, quantity(i.qty) + QLatin1Char(' ') + i.unit);
    if (f.ingredients.isEmpty())
        note(QStringLiteral("None"));
    rule();
    heading(QStringLiteral("Expenses"));
    for (const Line &e : f.expenses)
        pair(e.unit.isEmpty() ? e.name : e.name + QStringLiteral(" (") + e.unit + QStringLiteral(")"), money(e.amount));
    pair(QStringLiteral("Expenses total"), money(f.expensesTotal));
    rule();
    pair(QStringLiteral("NET"), money(f.net));
    if (!close)
        note(QStringLiteral("Figures so far; the day is not closed."));
    return lines;
}

QList<QStringList> dayWorkbookRows(const DayView &view)
{
    // With a close the sheet shows the stored figures, and later bills appear only in the two
    // after-close rows.
    const DayFigures &f = view.close ? view.close->figures : view.now;
    QList<QStringList> rows;
    rows.append({QStringLiteral("Day"), dates::formatDay(f.day)});
    if (view.close) {
        rows.append({QStringLiteral("Closed by"), view.close->closedBy});
        // Unlike the slip, the counter row is written even when the close has no counter.
        rows.append({QStringLiteral("Counter"), view.close->counter});
        rows.append({QStringLiteral("Closed at"), closedText(*view.close)});
        rows.append({QStringLiteral("Bills after the close"), QString::number(view.billsAfter)});
        rows.append({QStringLiteral("Total after the close"), numtext::twoDecimals(view.totalAfter)});
    } else {
        rows.append({QStringLiteral("Status"), QStringLiteral("Not closed (figures so far)")});
    }
    rows.append({QStringLiteral("Bills"), QString::number(f.bills)});
    rows.append({QStringLiteral("Sales total"), numtext::twoDecimals(f.total)});
    rows.append({QStringLiteral("Average bill"), numtext::twoDecimals(f.average())});
    rows.append({QStringLiteral("First bill"), f.firstBill});
    rows.append({QStringLiteral("Last bill"), f.lastBill});
    rows.append({QStringLiteral("Expenses total"), numtext::twoDecimals(f.expensesTotal)});
    rows.append({QStringLiteral("Net"), numtext::twoDecimals(f.net)});
    // Each section starts with an empty row and its header; the header appears even when the
    // section has no lines.
    const auto section = [&](const QStringList &header, const QList<Line> &lines, auto cells) {
        rows.append(QStringList());
        rows.append(header);
        for (const Line &l : lines)
            rows.append(cells(l));
    };
    // The counter section alone is left out entirely when it has no lines.
    if (!f.counters.isEmpty())
        section({QStringLiteral("Counter"), QStringLiteral("Bills"), QStringLiteral("Total")}, f.counters,
                [](const Line &l) {
                    return QStringList{l.name, quantity(l.qty), numtext::twoDecimals(l.amount)};
                });
    section({QStringLiteral("Product"), QStringLiteral("Quantity"), QStringLiteral("Amount")}, f.products,
            [](const Line &l) {
                return QStringList{l.name, quantity(l.qty), numtext::twoDecimals(l.amount)};
            });
    section({QStringLiteral("Production"), QStringLiteral("Quantity")}, f.production, [](const Line &l) {
        return QStringList{l.name, quantity(l.qty)};
    });
    section({QStringLiteral("Supplier"), QStringLiteral("Lines")}, f.purchases, [](const Line &l) {
        return QStringList{l.name, quantity(l.qty)};
    });
    section({QStringLiteral("Material"), QStringLiteral("Quantity"), QStringLiteral("Unit")}, f.ingredients,
            [](const Line &l) {
                return QStringList{l.name, quantity(l.qty), l.unit};
            });
    section({QStringLiteral("Expense"), QStringLiteral("By"), QStringLiteral("Amount")}, f.expenses, [](const Line &l) {
        return QStringList{l.name, l.unit, numtext::twoDecimals(l.amount)};
    });
    return rows;
}

QString dayWorkbookBaseName(QDate day)
{
    return QStringLiteral("day_close_") + day.toString(QStringLiteral("yyyy-MM-dd"));
}

QList<QStringList> monthWorkbookRows(const QList<Closed> &closes)
{
    QList<QStringList> rows;
    rows.append({QStringLiteral("Day"), QStringLiteral("Bills"), QStringLiteral("Sales Total"),
                 QStringLiteral("Expenses"), QStringLiteral("Net"), QStringLiteral("Closed By"),
                 QStringLiteral("Counter"), QStringLiteral("Closed At")});
    MoneySum total;
    MoneySum expenses;
    qint64 bills = 0;
    // Closes appear in the order given; their totals and expenses add exactly for the closing row.
    for (const Closed &c : closes) {
        const DayFigures &f = c.figures;
        rows.append({dates::formatDay(f.day), QString::number(f.bills), numtext::twoDecimals(f.total),
                     numtext::twoDecimals(f.expensesTotal), numtext::twoDecimals(f.net), c.closedBy, c.counter,
                     closedText(c)});
        total.add(f.total);
        expenses.add(f.expensesTotal);
        bills += f.bills;
    }
    // The total row has five cells, leaving the closed-by, counter and closed-at columns empty.
    rows.append({QStringLiteral("TOTAL"), QString::number(bills), numtext::twoDecimals(total.value()),
                 numtext::twoDecimals(expenses.value()), numtext::twoDecimals(MoneySum::difference(total, expenses))});
    return rows;
}

QString monthWorkbookBaseName(balance::YearMonth month)
{
    // The month has no leading zero, e.g. day_closes_3_2025.
    return QStringLiteral("day_closes_%1_%2").arg(month.month).arg(month.year);
}

} // namespace dayclose
