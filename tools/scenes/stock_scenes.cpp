/*
 * Seeds a dozen products and registers three scenes on the stock and daily entry pages. The stock
 * keyboard scene sends Tab presses straight to the table. The daily entry scene sets the quantity,
 * types "ma" into the product field as key events, then presses Down.
 */
#include "../scene.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/daily_product_upload.h"
#include "pages/stock_page.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

namespace {

void seedProducts()
{
    struct P {
        const char *name;
        double qty;
        double price;
    };
    // Includes a fractional quantity (Samosa 22.6) and a negative one (Lemon Soda -2).
    const P products[] = {
        {"Masala Tea", 48.0, 12.0}, {"Filter Coffee", 36.0, 15.0},  {"Samosa", 22.6, 15.0},
        {"Veg Puff", 14.0, 20.0},   {"Idli (2 pcs)", 30.0, 30.0},   {"Masala Dosa", 9.0, 55.0},
        {"Vada Pav", 18.0, 20.0},   {"Ginger Tea", 25.0, 12.0},     {"Lemon Soda", -2.0, 25.0},
        {"Poha", 11.5, 25.0},       {"Paneer Sandwich", 7.0, 45.0}, {"Gulab Jamun", 40.0, 12.5},
    };
    for (const P &p : products)
        DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromUtf8(p.name)},
                                 {QStringLiteral("qty"), p.qty},
                                 {QStringLiteral("price"), p.price}});
}

Navigator *homeAt(int railIndex)
{
    Navigator *w = signedInWindow();
    settle(200);
    if (auto *home = qobject_cast<HomePage *>(w->top()))
        home->choose(railIndex);
    return w;
}

// Sends a press and a release per character with key code 0 and only the text, so the field
// receives it as typed input.
void type(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

SceneRegistrar stockReport{{QStringLiteral("stock_report"), [] {
                                seedProducts();
                                // Finds the rail index by its "Stock" label instead of a fixed
                                // number.
                                return homeAt(HomePage::indexOf(QStringLiteral("Stock")));
                            }}};

// The stock report driven by keyboard: a row's painted Delete button has the focus.
SceneRegistrar stockKeyboard{{QStringLiteral("stock_report_keyboard"), [] {
                                  seedProducts();
                                  Navigator *w = homeAt(HomePage::indexOf(QStringLiteral("Stock")));
                                  settle(300);
                                  auto *page = w->findChild<StockPage *>();
                                  if (!page)
                                      return w;
                                  w->activateWindow();
                                  page->table()->setFocus(Qt::TabFocusReason);
                                  // Two press events with no releases, sent directly to the table.
                                  for (int i = 0; i < 2; ++i) {
                                      QKeyEvent down(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                                      QApplication::sendEvent(page->table(), &down);
                                  }
                                  return w;
                              }}};

// The product field with its suggestions open, the quantity typed.
SceneRegistrar dailyEntry{{QStringLiteral("daily_entry"), [] {
                               seedProducts();
                               Navigator *w = homeAt(5);
                               settle(300);
                               auto *page = w->findChild<DailyProductUpload *>();
                               if (!page)
                                   return w;
                               // The quantity is set directly, while the product is typed key by
                               // key so the suggestion field reacts to it.
                               page->quantityField()->setText(QStringLiteral("24"));
                               QLineEdit *product = page->productField()->edit();
                               w->activateWindow();
                               product->setFocus();
                               type(product, QStringLiteral("ma"));
                               // Lets the suggestions appear before Down is sent.
                               settle(200);
                               QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                               QApplication::sendEvent(product, &down);
                               return w;
                           }}};

} // namespace
