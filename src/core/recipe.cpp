/*
 * Turns recipes and production into the materials a day should have used. ProductionTally sums
 * each product's production as exact decimals. expected multiplies each product's total by its
 * recipe lines and sums the results per material. propose turns those sums into pending issue
 * lines and lists deleted materials apart.
 */
#include "recipe.h"

#include "numtext.h"

#include <cmath>

namespace recipe {

QString materialText(const std::optional<Material> &material, qint64 id)
{
    return material ? material->name : QStringLiteral("ID ") + QString::number(id);
}

std::optional<double> qtyFromText(const QString &text)
{
    const std::optional<double> qty = numtext::parseNumber(text.trimmed());
    // Zero and negative quantities are refused, so "0" and "-1" give nothing, just like text that
    // is not a number.
    if (!qty || !std::isfinite(*qty) || *qty <= 0)
        return std::nullopt;
    return qty;
}

QString qtyText(const Decimal &qty)
{
    return qty.toString();
}

QString qtyText(double qty)
{
    return Decimal::fromDouble(qty).toString();
}

void ProductionTally::add(qint64 productId, double qty)
{
    const auto found = m_at.constFind(productId);
    if (found == m_at.cend()) {
        // The index is recorded before the append, so it equals the new entry's position.
        m_at.insert(productId, m_products.size());
        m_products.append({productId, Decimal::fromDouble(qty)});
    } else {
        Produced &p = m_products[*found];
        p.qty = p.qty + Decimal::fromDouble(qty);
    }
}

Expected expected(const QList<Produced> &produced, const QHash<qint64, QList<Line>> &recipes)
{
    Expected out;
    QHash<qint64, qsizetype> at;
    for (const Produced &p : produced) {
        const auto recipe = recipes.constFind(p.productId);
        // An empty recipe counts the same as no recipe.
        if (recipe == recipes.cend() || recipe->isEmpty()) {
            out.withoutRecipe.append(p.productId);
            continue;
        }
        for (const Line &line : *recipe) {
            // 300 plates times a 0.1 kg line gives exactly 30, with no binary drift carried into
            // the sum.
            const Decimal used = p.qty * Decimal::fromDouble(line.qty);
            const auto found = at.constFind(line.materialId);
            if (found == at.cend()) {
                at.insert(line.materialId, out.perMaterial.size());
                out.perMaterial.append({line.materialId, used});
            } else {
                Decimal &sum = out.perMaterial[*found].second;
                sum = sum + used;
            }
        }
    }
    return out;
}

Proposal propose(const Expected &expected, const QHash<qint64, Material> &materials, const QString &date)
{
    Proposal out;
    for (const auto &[id, qty] : expected.perMaterial) {
        // Totals at or below zero propose nothing to issue.
        if (!(qty > Decimal()))
            continue;
        const auto material = materials.constFind(id);
        if (material == materials.cend()) {
            // Without a material, the text falls back to its id, for example "ID 7".
            out.notProposed.append(materialText(std::nullopt, id));
            continue;
        }
        out.lines.append({material->name, qty.toDouble(), material->unit, date});
    }
    return out;
}

} // namespace recipe
