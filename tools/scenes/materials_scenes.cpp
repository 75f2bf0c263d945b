/*
 * Sets up five scenes of the materials, purchase entry and purchase report screens, each a named
 * lambda returning the window. seedMaterials stores kMaterials and returns their ids in array
 * order. seedPurchases takes those ids and builds a week of purchases whose items reuse each
 * material's unit, so the two must stay parallel. openEntry selects a home-page entry by rail
 * index and waits. Each scene then drives its page through accessors, typing into suggestion
 * fields with synthetic key events from type and key. The report scene first waits for the
 * background load to finish.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "pages/materials_page.h"
#include "pages/purchase_page.h"
#include "pages/purchase_report_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"
#include "widgets/suggestion_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

// One stocked material; purchase items of it reuse its unit.
struct Material {
    const char *name;
    double qty;
    const char *unit;
};
const Material kMaterials[] = {
    {"Basmati Rice", 48.5, "kg"},  {"Toor Dal", 22.0, "kg"},      {"Sunflower Oil", 36.0, "L"},
    {"Milk", 18.5, "L"},           {"Paneer", 6.25, "kg"},        {"Onion", 40.0, "kg"},
    {"Tomato", 25.0, "kg"},        {"Green Chilli", 2.5, "kg"},   {"Coriander", 12.0, "bunch"},
    {"Eggs", 8.0, "tray"},         {"Tea Powder", 3.5, "kg"},     {"Sugar", 30.0, "kg"},
    {"Wheat Flour", 55.0, "kg"},   {"Gas Cylinder", -1.0, "pcs"}, {"Parcel Boxes", 14.0, "packet"},
};

QList<qint64> seedMaterials()
{
    QList<qint64> ids;
    for (const Material &m : kMaterials)
        ids << DBHelper::insertMaterial({{QStringLiteral("material"), QString::fromUtf8(m.name)},
                                         {QStringLiteral("qty"), m.qty},
                                         {QStringLiteral("unit"), QString::fromUtf8(m.unit)}});
    // ids[m] is the row stored for kMaterials[m], which seedPurchases relies on when it picks a
    // unit.
    return ids;
}

// A week of deliveries, a few a day, the newest at the top.
void seedPurchases(const QList<qint64> &ids)
{
    const char *const suppliers[] = {"Patil Wholesale", "Gokul Dairy", "Fresh Farm Vegetables", "Sai Gas Agency",
                                     "Annapurna Stores"};
    // Parallel to suppliers by index; one supplier has an empty contact.
    const char *const contacts[] = {"9822011111", "9822022222", "", "9822044444", "9822055555"};
    const QDate today = Clock::now().date();
    int n = 0;
    for (int day = 6; day >= 0; --day) {
        // Purchases per day are 2 + day % 2, giving 2, 3, 2, 3, 2, 3, 2 from six days ago to
        // today, seventeen in all; n counts them across the week.
        for (int k = 0; k < 2 + day % 2; ++k, ++n) {
            // Stepping by 3 over five suppliers visits each in turn, since 3 and 5 share no
            // factor: n = 0, 1, 2, 3, 4 give 0, 3, 1, 4, 2.
            const int s = (n * 3) % int(std::size(suppliers));
            const qint64 id =
                DBHelper::insertPurchase({{QStringLiteral("supplier_name"), QString::fromUtf8(suppliers[s])},
                                          {QStringLiteral("contact_no"), QString::fromUtf8(contacts[s])},
                                          {QStringLiteral("date"), dates::formatDay(today.addDays(-day))}});
            // Each purchase has 1 to 4 items. For n = 2 it has three: i = 0 takes material 14 % 15
            // = 14 with qty 5 + 2 = 7, i = 1 takes material 18 % 15 = 3 with qty 5 + 5 + 0.5 =
            // 10.5, and i = 2 takes material 22 % 15 = 7 with qty 5 + 8 = 13.
            const int lines = 1 + (n * 5) % 4;
            for (int i = 0; i < lines; ++i) {
                // The modulus keeps m inside ids, and odd item positions get an extra half unit,
                // so quantities range from 5 to 24.5.
                const int m = (n * 7 + i * 4) % int(ids.size());
                DBHelper::insertPurchaseItem({{QStringLiteral("purchase_id"), id},
                                              {QStringLiteral("material_id"), ids[m]},
                                              {QStringLiteral("qty"), 5.0 + (n + i * 3) % 20 + (i % 2 ? 0.5 : 0.0)},
                                              {QStringLiteral("unit"), QString::fromUtf8(kMaterials[m].unit)}});
            }
        }
    }
}

// Per character it sends a press and a release carrying the text, so the field's own key handling
// runs as it does for typing; setText would bypass it.
void type(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// A press only, with no text, used to move through the offers and accept one.
void key(QWidget *target, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

Navigator *openEntry(int index)
{
    Navigator *w = signedInWindow();
    settle(100);
    if (auto *home = qobject_cast<HomePage *>(w->top()))
        home->choose(index);
    settle(300);
    return w;
}

// The first screen after sign-in, with its whole list.
SceneRegistrar materials{{QStringLiteral("materials"), [] {
                              seedMaterials();
                              return openEntry(0);
                          }}};

// A search narrowing the list to what is counted in kg.
SceneRegistrar materialsSearch{{QStringLiteral("materials_search"), [] {
                                    seedMaterials();
                                    Navigator *w = openEntry(0);
                                    if (auto *page = w->findChild<MaterialsPage *>()) {
                                        w->activateWindow();
                                        page->searchField()->setFocus();
                                        type(page->searchField(), QStringLiteral("kg"));
                                    }
                                    return w;
                                }}};

SceneRegistrar materialsAdd{{QStringLiteral("materials_add_dialog"), [] {
                                 seedMaterials();
                                 Navigator *w = openEntry(0);
                                 if (auto *page = w->findChild<MaterialsPage *>()) {
                                     // The add click and a short wait come before the fields are
                                     // filled; focus is left on the unit field's edit, and nothing
                                     // is saved.
                                     page->addButton()->click();
                                     settle(100);
                                     page->materialField()->setText(QStringLiteral("Cashew"));
                                     page->qtyField()->setText(QStringLiteral("2.5"));
                                     page->unitField()->setText(QStringLiteral("kg"));
                                     page->unitField()->edit()->setFocus();
                                 }
                                 return w;
                             }}};

// A purchase of three lines being collected, the line dialog open on its suggestions.
SceneRegistrar purchase{{QStringLiteral("purchase_entry"), [] {
                             seedMaterials();
                             Navigator *w = openEntry(1);
                             auto *page = w->findChild<PurchasePage *>();
                             if (!page)
                                 return w;
                             page->supplierField()->setText(QStringLiteral("Patil Wholesale"));
                             page->contactField()->setText(QStringLiteral("9822011111"));
                             const struct {
                                 const char *typed;
                                 const char *qty;
                             } lines[] = {{"basmati", "25"}, {"toor", "10.5"}, {"sunflower", "15"}};
                             // Each line opens the line entry and picks the first offer for the
                             // typed text with Down and Return. It then sets the quantity and adds
                             // the line, waiting briefly after opening and after adding.
                             for (const auto &l : lines) {
                                 page->addItemButton()->click();
                                 settle(50);
                                 QLineEdit *field = page->materialField()->edit();
                                 field->setFocus();
                                 type(field, QString::fromUtf8(l.typed));
                                 key(field, Qt::Key_Down);
                                 key(field, Qt::Key_Return);
                                 page->quantityField()->setText(QString::fromUtf8(l.qty));
                                 page->lineAddButton()->click();
                                 settle(50);
                             }
                             // A fourth line is opened and "to" is typed. Down is pressed but not
                             // Return, so the offers are left open.
                             page->addItemButton()->click();
                             settle(100);
                             QLineEdit *field = page->materialField()->edit();
                             field->setFocus();
                             type(field, QStringLiteral("to"));
                             key(field, Qt::Key_Down);
                             return w;
                         }}};

SceneRegistrar purchaseReport{{QStringLiteral("purchase_report"), [] {
                                   seedPurchases(seedMaterials());
                                   Navigator *w = openEntry(11);
                                   // The purchases are read in the background: the card opens once they are shown.
                                   if (auto *page = w->findChild<PurchaseReportPage *>())
                                       for (int i = 0; i < 100 && page->isLoading(); ++i)
                                           settle(50);
                                   // The wait above is capped at 100 rounds of settle(50) while
                                   // isLoading holds. The panel at index 1 of the first list view
                                   // found is opened either way.
                                   if (auto *list = w->findChild<PanelListView *>())
                                       list->openPanel(1);
                                   return w;
                               }}};

} // namespace
