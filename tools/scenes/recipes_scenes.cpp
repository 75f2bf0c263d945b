/*
 * Seeds a small kitchen into the database (materials, dishes and each dish's per-unit recipe) and
 * registers three scenes: the recipe editor, the ingredient proposal and the usage report.
 * seedKitchen runs first in every scene, and its Seeded ids feed seedWeek, which books daily
 * production per dish. seedIssues books what was handed over per material and matches materials by
 * name, not by id. Each scene signs in through homeAt, waits with settle, finds its page by type
 * and drives it. If the page is not found, the window is returned as it stands.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "database/recipe_store.h"
#include "pages/ingredients_page.h"
#include "pages/product_page.h"
#include "pages/recipe_dialog.h"
#include "pages/usage_report_page.h"
#include "widgets/navigator.h"

#include <QPushButton>
#include <QTableView>

namespace {

struct Stocked {
    const char *name;
    double qty;
    const char *unit;
};
// Position matters: Dish::Use.material is an index into this array, seedKitchen maps each index to
// an inserted id by position, and seedIssues pairs given[] with it by position.
const Stocked kMaterials[] = {{"Rice", 180, "kg"},        {"Sunflower Oil", 40, "L"}, {"Onion", 90, "kg"},
                              {"Toor Dal", 45, "kg"},     {"Milk", 60, "L"},          {"Sugar", 30, "kg"},
                              {"Tea Powder", 6, "kg"},    {"Potato", 70, "kg"},       {"Maida", 40, "kg"},
                              {"Biryani Masala", 3, "kg"}};

struct Dish {
    const char *name;
    double price;
    // Material index and quantity per unit; -1 ends the list.
    struct Use {
        int material;
        double qty;
    } uses[5];
};
// Each dish has five slots. Lines after the first -1 are ignored, and a dish with five real lines
// is read to the end of its array.
const Dish kDishes[] = {
    {"Veg Biryani", 100, {{0, 0.12}, {1, 0.015}, {2, 0.05}, {9, 0.004}, {-1, 0}}},
    {"Dal Rice", 70, {{0, 0.1}, {3, 0.04}, {1, 0.005}, {-1, 0}, {-1, 0}}},
    {"Masala Tea", 15, {{4, 0.08}, {5, 0.01}, {6, 0.003}, {-1, 0}, {-1, 0}}},
    {"Samosa", 15, {{8, 0.03}, {7, 0.04}, {1, 0.01}, {-1, 0}, {-1, 0}}},
    {"Gulab Jamun", 30, {{-1, 0}}}, // no recipe yet
};

// Ids in insertion order, parallel to kMaterials and kDishes, so s.dishes[d] belongs to
// kDishes[d].
struct Seeded {
    QList<qint64> materials;
    QList<qint64> dishes;
};

Seeded seedKitchen()
{
    Seeded s;
    for (const Stocked &m : kMaterials)
        s.materials << DBHelper::insertMaterial({{QStringLiteral("material"), QString::fromUtf8(m.name)},
                                                 {QStringLiteral("qty"), m.qty},
                                                 {QStringLiteral("unit"), QString::fromUtf8(m.unit)}});
    for (const Dish &d : kDishes) {
        const qint64 id = DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromUtf8(d.name)},
                                                   {QStringLiteral("qty"), 0.0},
                                                   {QStringLiteral("price"), d.price}});
        s.dishes << id;
        QList<recipe::Line> lines;
        for (const Dish::Use &u : d.uses) {
            // Stops at the sentinel; Gulab Jamun's first entry is -1, so RecipeStore::save
            // receives an empty list for it.
            if (u.material < 0)
                break;
            // Turns the array index into the database id returned above; for example, index 9
            // becomes the id of Biryani Masala.
            lines.append({s.materials[u.material], u.qty});
        }
        RecipeStore::save(id, lines);
    }
    return s;
}

// A week of production and of the matching issue, a little more or less given than expected.
void seedWeek(const Seeded &s, bool today)
{
    const QDate now = Clock::now().date();
    const double made[] = {300, 120, 400, 250, 60};
    // With today true the loop covers back 6 down to 0, which is seven days including today.
    // Otherwise it covers six days ending yesterday.
    for (int back = 6; back >= (today ? 0 : 1); --back) {
        const QDate day = now.addDays(-back);
        for (int d = 0; d < int(std::size(kDishes)); ++d) {
            // Adds a wobble of 0 to 39 to the base amount; for back 6 and d 0 that is 300 + (78 %
            // 40) = 338.
            const double qty = made[d] + (back * 13 + d * 7) % 40;
            // Each dish is booked at its own hour, 9 + d past the quarter, so a day's entries
            // never share a moment.
            DBHelper::insertInto(QStringLiteral("product_history"),
                                 {{QStringLiteral("product_id"), s.dishes[d]},
                                  {QStringLiteral("qty_added"), qty},
                                  {QStringLiteral("date"), dates::formatIsoLocal(QDateTime(day, QTime(9 + d, 15)))}});
        }
    }
}

void seedIssues()
{
    const QDate now = Clock::now().date();
    // What was handed over each day, per material: a few kitchens' habits (rice always over).
    const double given[] = {52, 6.4, 15.2, 5.5, 34, 4.1, 1.3, 11, 8.3, 1.2};
    for (int back = 6; back >= 1; --back) {
        for (int m = 0; m < int(std::size(kMaterials)); ++m)
            DBHelper::insertIngredient({{QStringLiteral("item_name"), QString::fromUtf8(kMaterials[m].name)},
                                        {QStringLiteral("qty"), given[m] + (back % 3) * 0.5},
                                        {QStringLiteral("unit"), QString::fromUtf8(kMaterials[m].unit)},
                                        {QStringLiteral("date"), dates::formatDay(now.addDays(-back))}});
    }
}

// Waits 200 ms for the home page to lay out before choosing; if the top screen is not a HomePage,
// the window is returned without a choice.
Navigator *homeAt(int railIndex)
{
    Navigator *w = signedInWindow();
    settle(200);
    if (auto *home = qobject_cast<HomePage *>(w->top()))
        home->choose(railIndex);
    return w;
}

SceneRegistrar editor{{QStringLiteral("recipe_editor"), [] {
                           const Seeded s = seedKitchen();
                           Navigator *w = homeAt(5);
                           settle(300);
                           auto *page = w->findChild<ProductPage *>();
                           if (!page)
                               return w;
                           w->activateWindow();
                           // Veg Biryani is the oldest product: the last row.
                           const int row = page->table()->model()->rowCount() - 1;
                           page->table()->selectRow(row);
                           // s.dishes.first() is Veg Biryani's id because kDishes starts with it.
                           RecipeDialog::openFor(page->table(), s.dishes.first(), QStringLiteral("Veg Biryani"));
                           return w;
                       }}};

SceneRegistrar proposed{{QStringLiteral("ingredients_proposed"), [] {
                             const Seeded s = seedKitchen();
                             // Passes true, so today's production is also booked before the
                             // proposal button is clicked.
                             seedWeek(s, true);
                             Navigator *w = homeAt(2);
                             settle(300);
                             if (auto *page = w->findChild<IngredientsPage *>())
                                 page->proposeButton()->click();
                             return w;
                         }}};

SceneRegistrar report{{QStringLiteral("usage_report"), [] {
                           const Seeded s = seedKitchen();
                           // Passes false, so production stops yesterday, like seedIssues (back 6
                           // to 1); the range set below, six days ago to yesterday, then covers
                           // both.
                           seedWeek(s, false);
                           seedIssues();
                           Navigator *w = homeAt(4);
                           settle(200);
                           if (auto *page = w->findChild<UsageReportPage *>()) {
                               const QDate today = Clock::now().date();
                               page->setDays(today.addDays(-6), today.addDays(-1));
                           }
                           return w;
                       }}};

} // namespace
