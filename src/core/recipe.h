#pragma once

#include "decimal.h"
#include "ingredient_issue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A product's recipe: what one unit of it takes of each material, in the material's own unit,
// and what a day's production should therefore have used. Quantities are summed as exact
// decimals: 300 plates at 0.1 kg and 300 at 0.2 kg make 90 kg, not 89.99999999999999.
namespace recipe {

// One line as stored: a material (by id) and the quantity one unit of the product takes.
struct Line {
    qint64 materialId = 0;
    double qty = 0;
    bool operator==(const Line &) const = default;
};

// A material as the recipes meet it.
struct Material {
    qint64 id = 0;
    QString name;
    QString unit;
};

// What a material shows as: its name, or "ID " + its id once it has been deleted.
QString materialText(const std::optional<Material> &material, qint64 id);

// The quantity typed for a line: a finite number above zero, read as typed; nothing otherwise.
std::optional<double> qtyFromText(const QString &text);

// A quantity as the recipe editor and the usage report show it: its exact decimal ("0.015", "36").
QString qtyText(const Decimal &qty);
QString qtyText(double qty);

// The production of one product over some days, summed.
struct Produced {
    qint64 productId = 0;
    Decimal qty;
};

// Adds each production entry (product id, quantity made) to its product's total, exactly, keeping
// the order in which products first appear.
class ProductionTally {
public:
    void add(qint64 productId, double qty);
    const QList<Produced> &products() const { return m_products; }

private:
    QList<Produced> m_products;
    QHash<qint64, qsizetype> m_at;
};

// Production times recipes, per material, and the products made that have no recipe at all.
struct Expected {
    QList<std::pair<qint64, Decimal>> perMaterial; // material id and quantity, by first appearance
    QList<qint64> withoutRecipe;                   // product ids, in the order given
};
Expected expected(const QList<Produced> &produced, const QHash<qint64, QList<Line>> &recipes);

// The pending lines "From today's production" proposes: one per material of the expected usage
// above zero, with the material's name and unit, booked on `date`, in the order of `expected`.
// A material that has been deleted cannot be issued; its text ("ID 7") is given instead.
struct Proposal {
    QList<ingredientissue::Line> lines;
    QStringList notProposed;
};
Proposal propose(const Expected &expected, const QHash<qint64, Material> &materials, const QString &date);

} // namespace recipe
