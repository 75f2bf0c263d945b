#include "purchase_report.h"

#include "numtext.h"

namespace purchasereport {

namespace {

QString orDash(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

QString idText(const Line &line)
{
    return QStringLiteral("ID ") + (line.materialId ? QString::number(*line.materialId) : QString());
}

QString qtyText(const Line &line)
{
    return line.qty ? numtext::plain(*line.qty) : QStringLiteral("0");
}

} // namespace

bool passes(const Purchase &purchase, const DayFilter &filter)
{
    if (!filter.isSet())
        return true;
    if (!purchase.date || purchase.date->isEmpty() || !purchase.day)
        return false;
    if (filter.from && *purchase.day < *filter.from)
        return false;
    if (filter.to && *purchase.day > *filter.to)
        return false;
    return true;
}

std::vector<int> shownPurchases(const Report &report, const DayFilter &filter)
{
    std::vector<int> shown;
    shown.reserve(report.purchases.size());
    for (size_t i = 0; i < report.purchases.size(); ++i) {
        if (passes(report.purchases[i], filter))
            shown.push_back(int(i));
    }
    return shown;
}

QString cardTitle(const Purchase &purchase)
{
    return QStringLiteral("Supplier: ") + orDash(purchase.supplier) + QStringLiteral(" (Contact: ")
           + orDash(purchase.contact) + QStringLiteral(")");
}

QString cardDate(const Purchase &purchase)
{
    return QStringLiteral("Date: ") + orDash(purchase.date);
}

QString shownMaterial(const Line &line)
{
    const QString name = line.materialName ? line.materialName->trimmed() : QString();
    return name.isEmpty() ? idText(line) : name;
}

QString shownQty(const Line &line)
{
    return qtyText(line);
}

QString shownUnit(const Line &line)
{
    return line.unit.value_or(QString());
}

QStringList exportHeader()
{
    return {QStringLiteral("Supplier Name"), QStringLiteral("Contact No"), QStringLiteral("Date"),
            QStringLiteral("Material"),      QStringLiteral("Qty"),        QStringLiteral("Unit")};
}

QList<QStringList> exportRows(const Report &report, const Purchase &purchase)
{
    const QStringList head = {purchase.supplier.value_or(QString()), purchase.contact.value_or(QString()),
                              purchase.date.value_or(QString())};
    if (purchase.lineCount == 0)
        return {head + QStringList{QString(), QString(), QString()}};
    QList<QStringList> rows;
    rows.reserve(purchase.lineCount);
    for (qsizetype k = 0; k < purchase.lineCount; ++k) {
        const Line &line = report.line(purchase, k);
        rows.append(head + QStringList{line.materialName ? *line.materialName : idText(line), qtyText(line),
                                       line.unit.value_or(QString())});
    }
    return rows;
}

} // namespace purchasereport
