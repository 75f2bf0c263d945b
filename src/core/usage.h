#pragma once

#include "decimal.h"
#include "recipe.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The usage report: per material, what the days' production should have used (production times
// recipe) beside what the ingredient issue gave, all summed as exact decimals.
namespace usage {

// One ingredient issue row: it names its material by name and unit, as it was booked.
struct Issued {
    QString name;
    QString unit;
    double qty = 0;
};

// Everything the report is made from, for one range of days.
struct Inputs {
    QList<recipe::Material> materials;
    QHash<qint64, QString> productNames;
    QHash<qint64, QList<recipe::Line>> recipes;
    recipe::ProductionTally production;
    QList<Issued> issued;
};

// Beyond the tolerance: more issued than expected, or less.
enum class Mark { None, Over, Under };

struct Row {
    QString material;
    QString unit;
    Decimal expected;
    Decimal issued;
    Decimal difference; // issued - expected
    Mark mark = Mark::None;
};

struct Report {
    QList<Row> rows;           // by material name, then unit
    QStringList withoutRecipe; // products made that have no recipe, by name
};

inline constexpr double kDefaultTolerance = 5.0;

// The report for `inputs`, marking a row whose difference is more than `tolerancePercent` of its
// expected quantity (any difference at all when nothing was expected). An issue row counts for
// the newest material of its exact name and unit, as the issue booked it; one that matches no
// material has a row of its own.
Report build(const Inputs &inputs, const Decimal &tolerancePercent);

// The difference as a percentage of the expected quantity, one decimal ("+12.5%", "-3.0%");
// empty when nothing was expected.
QString percentText(const Row &row);
// The percentage as a number for a workbook; nothing when nothing was expected.
std::optional<double> percent(const Row &row);
// "Over", "Under" or nothing.
QString markText(Mark mark);

// A typed tolerance: a finite percentage of zero or more; nothing otherwise.
std::optional<double> toleranceFromText(const QString &text);

} // namespace usage
