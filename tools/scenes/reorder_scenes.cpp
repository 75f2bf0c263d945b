#include "../scene.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "widgets/navigator.h"

namespace {

// A catalogue with reorder levels: some items at or below theirs, some above, some without one.
SceneRegistrar badges{
    {QStringLiteral("reorder_badges"), [] {
         struct Item {
             const char *name;
             double qty;
             double level; // < 0: none
         };
         const Item materials[] = {{"Milk", 4, 10},        {"Wheat Flour", 2.5, 5}, {"Sugar", 12, 5},
                                   {"Tea Leaves", 0.8, 1}, {"Cooking Oil", 9, -1},  {"Potatoes", 25, 8}};
         for (const Item &m : materials)
             DBHelper::insertMaterial({{"material", QString::fromUtf8(m.name)},
                                       {"qty", m.qty},
                                       {"unit", QStringLiteral("kg")},
                                       {"reorder_level", m.level < 0 ? QVariant() : QVariant(m.level)}});
         const Item products[] = {{"Samosa", 6, 10}, {"Veg Puff", 3, 5}, {"Masala Tea", 40, 10}};
         for (const Item &p : products)
             DBHelper::insertProduct({{"product_name", QString::fromUtf8(p.name)},
                                      {"qty", p.qty},
                                      {"price", 15.0},
                                      {"reorder_level", p.level}});
         Navigator *w = signedInWindow();
         settle(800);
         return w;
     }}};

} // namespace
