/*
 * Seeds materials and products with reorder levels and registers two scenes. One shows the
 * signed-in window with its reorder badges; the other opens the low-stock dialog over the
 * materials page and prints its slip to a PDF. seedMaterials returns ids in kMaterials order,
 * which lowStock uses to attach purchases and then set quantities by id. Printing goes through
 * PrintDialog's test hook, set just before the click and cleared right after it.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "database/db_helper.h"
#include "database/purchase_store.h"
#include "pages/low_stock_dialog.h"
#include "pages/materials_page.h"
#include "platform/print_dialog.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QPrinter>
#include <QPushButton>

namespace {

struct Item {
    const char *name;
    double qty;
    double level; // < 0: none
};

// Milk, Wheat Flour and Tea Leaves sit at or below their levels; Sugar and Potatoes sit above
// theirs; Cooking Oil has none.
const Item kMaterials[] = {{"Milk", 4, 10},        {"Wheat Flour", 2.5, 5}, {"Sugar", 12, 5},
                           {"Tea Leaves", 0.8, 1}, {"Cooking Oil", 9, -1},  {"Potatoes", 25, 8}};

QList<qint64> seedMaterials()
{
    QList<qint64> ids;
    // A negative level is written as a null QVariant, so that material has no reorder level
    // stored.
    for (const Item &m : kMaterials)
        ids << DBHelper::insertMaterial({{"material", QString::fromUtf8(m.name)},
                                         {"qty", m.qty},
                                         {"unit", QStringLiteral("kg")},
                                         {"reorder_level", m.level < 0 ? QVariant() : QVariant(m.level)}});
    return ids;
}

// A catalogue with reorder levels: some items at or below theirs, some above, some without one.
SceneRegistrar badges{
    {QStringLiteral("reorder_badges"), [] {
         seedMaterials();
         // Samosa (6 against 10) and Veg Puff (3 against 5) are at or below their levels, while
         // Masala Tea (40 against 10) is above.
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

// The shopping list over the materials list, with a month of purchases behind it.
SceneRegistrar lowStock{{QStringLiteral("low_stock"), [] {
                             const QList<qint64> ids = seedMaterials();
                             const QDate today = Clock::now().date();
                             // material indexes both kMaterials and ids; daysAgo counts back from
                             // today; for example, {0, 9, 25} is 25 kg of Milk bought nine days
                             // ago.
                             const struct {
                                 int material;
                                 int daysAgo;
                                 double qty;
                             } bought[] = {{0, 2, 20}, {0, 9, 25}, {0, 16, 20}, {1, 5, 10}, {1, 21, 12.5}, {3, 12, 1.5}};
                             // Each purchase is saved with one line and its date as dd/MM/yyyy
                             // text.
                             for (const auto &b : bought)
                                 PurchaseStore::save(QStringLiteral("Patil Wholesale"), QString(),
                                                     today.addDays(-b.daysAgo).toString(QStringLiteral("dd/MM/yyyy")),
                                                     {{ids[b.material], QString::fromUtf8(kMaterials[b.material].name),
                                                       QStringLiteral("kg"), b.qty}});
                             // Bought, and used again since: back at or below the level.
                             DBHelper::exec(QStringLiteral("UPDATE materials SET qty = 3 WHERE id = ?"), {ids[0]});
                             // These UPDATEs set absolute quantities, whatever the purchases did:
                             // Milk 3 against level 10, Wheat Flour 1.5 against 5, Tea Leaves 0.5
                             // against 1.
                             DBHelper::exec(QStringLiteral("UPDATE materials SET qty = 1.5 WHERE id = ?"), {ids[1]});
                             DBHelper::exec(QStringLiteral("UPDATE materials SET qty = 0.5 WHERE id = ?"), {ids[3]});
                             Navigator *w = signedInWindow();
                             settle(500);
                             if (auto *page = w->findChild<MaterialsPage *>()) {
                                 page->lowStockButton()->click();
                                 settle(600);
                                 // Its printed slip goes to low_stock.pdf in the system's temporary
                                 // folder, which the README shows as a picture.
                                 if (auto *dialog = w->findChild<LowStockDialog *>()) {
                                     // The handler stands in for the print dialog: it points the
                                     // printer at a PDF file in the temporary folder and returns
                                     // true.
                                     PrintDialog::setTestDialog([](QPrinter &printer) {
                                         printer.setOutputFormat(QPrinter::PdfFormat);
                                         printer.setOutputFileName(
                                             QDir::temp().filePath(QStringLiteral("low_stock.pdf")));
                                         return true;
                                     });
                                     dialog->printButton()->click();
                                     // Cleared at once, so the hook does not outlive this click.
                                     PrintDialog::clearTestDialog();
                                     settle(100);
                                 }
                             }
                             return w;
                         }}};

} // namespace
