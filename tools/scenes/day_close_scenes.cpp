/*
 * Sets up two screenshot scenes of the day-close page, each a SceneRegistrar pairing a scene name
 * with a lambda that seeds one day's figures and returns the signed-in window. seedDay saves
 * counter bills through InvoiceStore. seedOtherFigures adds production, a purchase, a kitchen
 * issue and expenses, and it must follow seedDay because it looks up products that seedDay
 * creates. openDayClose selects Day Close on the home page. The closed scene then runs the close
 * itself, with its confirmation and print dialogs answered in code.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/bill.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "database/invoice_store.h"
#include "pages/day_close_page.h"
#include "platform/dialogs.h"
#include "platform/print_dialog.h"
#include "widgets/navigator.h"

#include <QDir>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

// A day at the counter: two counters selling, the morning's production, a purchase, the
// kitchen's issue and two expenses.
void seedDay(int firstHour, int bills)
{
    // One menu item; ids is filled in this array's order, so ids[i] always belongs to products[i].
    struct P {
        const char *name;
        double price;
    };
    const P products[] = {{"Masala Tea", 12}, {"Filter Coffee", 15}, {"Samosa", 15},
                          {"Veg Puff", 20},   {"Masala Dosa", 55},   {"Idli (2 pcs)", 30}};
    QList<qint64> ids;
    for (const P &p : products) {
        // An existing product is reused rather than inserted again, so a second seedDay call, as
        // in the closed scene, adds bills without duplicating the menu; a new product starts with
        // 500 in stock.
        const auto found = DBHelper::getProductByName(QString::fromUtf8(p.name));
        ids << (found ? found->value("id").toLongLong()
                      : DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromUtf8(p.name)},
                                                 {QStringLiteral("qty"), 500.0},
                                                 {QStringLiteral("price"), p.price}}));
    }
    const QDate today = Clock::now().date();
    for (int n = 0; n < bills; ++n) {
        bill::Bill b;
        // Each bill gets 1 + n % 3 lines, cycling 1, 2, 3. For n = 4 there are two lines: k = 0
        // picks index 20 % 6 = 2 with qty 1 + 4 % 3 = 2, and k = 1 picks index 22 % 6 = 4 with qty
        // 1 + 5 % 3 = 3.
        for (int k = 0; k < 1 + n % 3; ++k) {
            const int i = (n * 5 + k * 2) % 6;
            const qint64 qty = 1 + (n + k) % 3;
            b.add(
                {ids[i], QString::fromUtf8(products[i].name), qty, products[i].price, products[i].price * double(qty)});
        }
        // Four bills share each hour and the minutes step by 13, so with firstHour 8 bill 4 falls
        // at 9:52 and fourteen bills run from 8 to 11 o'clock; bills 0, 3, 6 and so on go to the
        // back counter.
        const QDateTime at(today, QTime(firstHour + n / 4, (n * 13) % 60));
        InvoiceStore::save(b, QStringLiteral("INV-%1").arg(at.toMSecsSinceEpoch() + n), dates::formatInvoiceMoment(at),
                           n % 3 == 0 ? QStringLiteral("Back Counter") : QStringLiteral("Front Counter"));
    }
}

void seedOtherFigures()
{
    // The lookups are dereferenced directly, so seedDay must have run first to create these
    // products.
    DBHelper::insertHistory(DBHelper::getProductByName(QStringLiteral("Samosa"))->value("id").toLongLong(), 60);
    DBHelper::insertHistory(DBHelper::getProductByName(QStringLiteral("Veg Puff"))->value("id").toLongLong(), 40);
    const QString day = dates::formatDay(Clock::now().date());
    const qint64 milk = DBHelper::insertMaterial({{"material", "Milk"}, {"qty", 20.0}, {"unit", "L"}});
    const qint64 flour = DBHelper::insertMaterial({{"material", "Wheat Flour"}, {"qty", 25.0}, {"unit", "kg"}});
    const qint64 purchase = DBHelper::insertPurchase({{"supplier_name", "Sri Balaji Traders"}, {"date", day}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", milk}, {"qty", 20.0}, {"unit", "L"}});
    DBHelper::insertPurchaseItem({{"purchase_id", purchase}, {"material_id", flour}, {"qty", 25.0}, {"unit", "kg"}});
    DBHelper::insertIngredient({{"item_name", "Milk"}, {"qty", 6.5}, {"unit", "L"}, {"date", day}});
    DBHelper::insertIngredient({{"item_name", "Wheat Flour"}, {"qty", 4.25}, {"unit", "kg"}, {"date", day}});
    for (const auto &[type, by, amount] : {std::tuple{"Gas", "Imran", 1800.0}, std::tuple{"Milk", "Lakshmi", 840.5}})
        DBHelper::insertExpense({{"expense_type", type},
                                 {"expense_by", by},
                                 {"amount", amount},
                                 {"reference_no", "DC-1"},
                                 {"expense_date", day},
                                 {"entry_date", day}});
}

Navigator *openDayClose()
{
    Navigator *w = signedInWindow();
    settle(100);
    // The Day Close entry is found by its label, and the rail is scrolled so that its button is in
    // view.
    if (auto *home = qobject_cast<HomePage *>(w->top())) {
        home->choose(HomePage::indexOf(QStringLiteral("Day Close")));
        home->rail()->ensureWidgetVisible(home->railButton(HomePage::indexOf(QStringLiteral("Day Close"))));
    }
    settle(600);
    return w;
}

SceneRegistrar open{{QStringLiteral("day_close_open"), [] {
                         seedDay(8, 14);
                         seedOtherFigures();
                         return openDayClose();
                     }}};

// Closed through its own button; the slip goes to a PDF beside the screenshots' temporary files
// (day_slip.pdf in the system's temporary folder), which the README shows as a picture.
SceneRegistrar closed{{QStringLiteral("day_close_closed"), [] {
                           seedDay(8, 14);
                           seedOtherFigures();
                           Navigator *w = openDayClose();
                           // Every confirmation is answered yes and the print dialog writes the
                           // slip to a PDF file, so clicking close runs through without input.
                           Dialogs::setConfirmHandler([](const Dialogs::Request &) { return true; });
                           PrintDialog::setTestDialog([](QPrinter &printer) {
                               printer.setOutputFormat(QPrinter::PdfFormat);
                               printer.setOutputFileName(QDir::temp().filePath(QStringLiteral("day_slip.pdf")));
                               return true;
                           });
                           if (auto *page = w->findChild<DayClosePage *>())
                               page->closeButton()->click();
                           settle(300);
                           // Both test hooks are cleared once the close has run, so they apply to
                           // that click only.
                           PrintDialog::clearTestDialog();
                           Dialogs::clearTestHandlers();
                           // With firstHour 21 the three bills fall at 21:00, 21:13 and 21:26;
                           // refresh is clicked so the page picks them up.
                           seedDay(21, 3); // bills saved after the close
                           if (auto *page = w->findChild<DayClosePage *>())
                               page->refreshButton()->click();
                           settle(600);
                           return w;
                       }}};

} // namespace
