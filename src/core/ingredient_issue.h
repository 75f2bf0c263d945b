#pragma once

#include "decimal.h"
#include "record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Rules of the daily ingredient issue that need no window: what an entry must hold, how much
// stock each line of one submit may take, and the texts the screen shows for them.
namespace ingredientissue {

// One line waiting to be issued: the four columns of an ingredients row other than its id.
struct Line {
    QString itemName;
    double qty = 0;
    QString unit;
    QString date;
};

// The line an entry makes: the picked material's name (surrounding blanks removed) and unit,
// and the typed quantity read as a decimal number. Nothing when the name or the unit is empty
// or the quantity is not a finite number above zero.
std::optional<Line> lineFromEntry(const QString &pickedName, const QString &pickedUnit, const QString &qtyText,
                                  const QString &date);

// The `material` column of each row, in list order (what the entry field offers).
QStringList materialNames(const Records &materials);
// The unit of the first row in list order whose `material` is exactly `name`; empty when none.
QString unitFor(const Records &materials, const QString &name);

// What became of one line of a submit.
enum class Outcome {
    Written,             // stock lowered and the row written
    WrittenWithoutStock, // no material of that name and unit: the row written, no stock touched
    Short,               // more than the material has left: nothing written
    NotFinite,           // the stock would not be a finite number: nothing written
};

// What one submit has taken from each material so far, so that several lines of one material
// are checked against what the earlier lines left rather than against the stock they all saw.
// Stock and quantities are taken as exact decimals: 0.1 and then 0.2 from 0.3 leave exactly 0.
class StockTally {
public:
    struct Check {
        Outcome outcome;
        double remainder; // the material's new stock when the outcome is Written
    };
    // Checks a line of `qty` against material `id`, whose stock as stored is `stored` (used the
    // first time the material is met; later lines see what the earlier ones left). A written
    // line is counted as taken.
    Check take(qint64 id, double stored, double qty);

private:
    QHash<qint64, Decimal> m_left;
};

// The notification for a line that was not written, or nothing for a written one.
std::optional<QString> refusalText(const Line &line, Outcome outcome);

// A stored quantity as the tables show it: exactly two decimals (2.50, 0.13).
QString qtyCell(const QVariant &qty);

// A line as the tables take it: a record with item_name, qty, unit and date.
Record toRecord(const Line &line);

} // namespace ingredientissue
