/*
 * Builds the card texts and workbook rows of the purchase report from plain Purchase and Line
 * values. The screen helpers trim the material name and fall back to its id. exportRows repeats
 * supplier, contact and date on every line row.
 */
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
    // When the material id is also missing, the text is just "ID ".
    return QStringLiteral("ID ") + (line.materialId ? QString::number(*line.materialId) : QString());
}

QString qtyText(const Line &line)
{
    // A missing quantity shows as 0.
    return line.qty ? numtext::plain(*line.qty) : QStringLiteral("0");
}

} // namespace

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
    // A name made only of blanks also falls back to the id text.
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

QList<QStringList> exportRows(const Purchase &purchase, const std::vector<Line> &lines)
{
    const QStringList head = {purchase.supplier.value_or(QString()), purchase.contact.value_or(QString()),
                              purchase.date.value_or(QString())};
    if (lines.empty())
        return {head + QStringList{QString(), QString(), QString()}};
    QList<QStringList> rows;
    rows.reserve(qsizetype(lines.size()));
    for (const Line &line : lines) {
        rows.append(head
                    + QStringList{line.materialName ? *line.materialName : idText(line), qtyText(line),
                                  line.unit.value_or(QString())});
    }
    return rows;
}

} // namespace purchasereport
