#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The purchase report as plain values: a purchase and its lines, the texts of a card and the rows
// of the workbook. Nothing here touches a widget or the database.
namespace purchasereport {

// One stored purchase line with its material's current name (missing once the material is gone).
// A missing value is kept apart from an empty one: the screen and the file treat them differently.
struct Line {
    std::optional<qint64> materialId;
    std::optional<double> qty;
    std::optional<QString> unit;
    std::optional<QString> materialName;
};

struct Purchase {
    qint64 id = 0;
    std::optional<QString> supplier;
    std::optional<QString> contact;
    std::optional<QString> date;
    // The day read from the start of `date`; nothing when it does not read as one.
    std::optional<QDate> day;
    // This purchase's lines are the report's lines at lineOrder[firstLine, firstLine + lineCount).
    qsizetype firstLine = 0;
    qsizetype lineCount = 0;
};

// Every purchase, newest first, with its lines in the order they were stored, read at once
// (PurchaseStore::loadReport; the screen reads only the purchases it shows).
struct Report {
    std::vector<Purchase> purchases;
    // As read; lineOrder lists their positions grouped by purchase (empty: already grouped).
    std::vector<Line> lines;
    std::vector<qsizetype> lineOrder;

    qsizetype lineCount() const { return qsizetype(lines.size()); }
    const Line &line(const Purchase &p, qsizetype k) const
    {
        return lines[size_t(lineOrder.empty() ? p.firstLine + k : lineOrder[size_t(p.firstLine + k)])];
    }
};

// Card texts: "Supplier: <name> (Contact: <number>)" with "-" for a missing value, and
// "Date: <date>" (also "-" when missing).
QString cardTitle(const Purchase &purchase);
QString cardDate(const Purchase &purchase);

// A line on screen: the material's name without surrounding blanks, or "ID <material id>" when
// the name is missing or empty; the quantity as plain number text; the unit.
QString shownMaterial(const Line &line);
QString shownQty(const Line &line);
QString shownUnit(const Line &line);

// The workbook: one header row, then per purchase one row per line (supplier, contact and date
// repeated), or one row with three empty cells for a purchase without lines. Every cell is text;
// the material name goes out as stored, "ID <material id>" only when it is missing.
QStringList exportHeader();
QList<QStringList> exportRows(const Purchase &purchase, const std::vector<Line> &lines);

} // namespace purchasereport
