/*
 * Registers the product and invoice scenes. Each one seeds the same twelve products before signing
 * in, then picks a home-page screen by index. The invoice scenes then open the entry page from the
 * invoice landing page. Typing goes through synthetic key events sent straight to the input
 * widgets, so the page sees Return and arrow keys as it would from a keyboard. One scene swaps in
 * a test print dialog and clears it again before returning.
 */
#include "../scene.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/invoice_entry_page.h"
#include "pages/invoice_page.h"
#include "pages/product_page.h"
#include "platform/print_dialog.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>

namespace {

void seedCatalogue()
{
    // qty is a double so that fractional stock such as 22.5 can be seeded. insertProduct receives
    // each product as a name-to-value map.
    struct Item {
        const char *name;
        double qty;
        double price;
    };
    // Oldest first, so that the catalogue lists the last one on top.
    const Item items[] = {
        {"Samosa", 48, 15},      {"Veg Puff", 30, 18},      {"Masala Dosa", 25, 60},     {"Idli Vada", 40, 45},
        {"Masala Tea", 120, 12}, {"Filter Coffee", 80, 20}, {"Paneer Sandwich", 18, 55}, {"Aloo Paratha", 22.5, 40},
        {"Veg Pulao", 15, 70},   {"Sweet Lassi", 36, 35},   {"Bread Pakora", 27, 25},    {"Mysore Masala Dosa", 20, 75},
    };
    for (const Item &item : items)
        DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromUtf8(item.name)},
                                 {QStringLiteral("qty"), item.qty},
                                 {QStringLiteral("price"), item.price}});
}

// Each character becomes a press and a release with key code 0 and the character as event text.
// sendEvent delivers them synchronously to this widget, whatever has focus.
void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

// The counterpart for keys that carry no text, such as Return and Down: only the key code is set.
void pressKey(QWidget *widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Returns null when the window's top screen is not a HomePage.
HomePage *homeOf(Navigator *window)
{
    return qobject_cast<HomePage *>(window->top());
}

SceneRegistrar catalogue{{QStringLiteral("product_catalogue"), [] {
                              // Products are written before the window is built, so they are
                              // already in the database when the catalogue screen is chosen.
                              seedCatalogue();
                              Navigator *w = signedInWindow();
                              settle(100);
                              homeOf(w)->choose(5);
                              return w;
                          }}};

SceneRegistrar entry{{QStringLiteral("invoice_entry"), [] {
                          seedCatalogue();
                          Navigator *w = signedInWindow();
                          settle(100);
                          homeOf(w)->choose(7);
                          settle(100);
                          // The invoice screen first shows a landing page inside the home page.
                          // Its entry button pushes the entry page onto the navigator, which is
                          // then read from top().
                          auto *landing = qobject_cast<InvoicePage *>(homeOf(w)->currentScreen());
                          landing->entryButton()->click();
                          settle(100);
                          auto *page = qobject_cast<InvoiceEntryPage *>(w->top());
                          const struct {
                              const char *typed;
                              const char *qty;
                          } lines[] = {{"samosa", "4"}, {"masala tea", "3"}, {"paneer", "2"}};
                          // For each line, the product text is typed and confirmed with Return,
                          // then the quantity is typed and confirmed the same way; for example,
                          // "samosa" then 4.
                          for (const auto &line : lines) {
                              typeInto(page->productInput(), QString::fromUtf8(line.typed));
                              pressKey(page->productInput(), Qt::Key_Return);
                              typeInto(page->qtyInput(), QString::fromUtf8(line.qty));
                              pressKey(page->qtyInput(), Qt::Key_Return);
                          }
                          // Events sent by sendEvent do not move focus, so focus is put on the
                          // product field explicitly before the last, unfinished entry.
                          page->productInput()->setFocus();
                          typeInto(page->productInput(), QStringLiteral("dosa"));
                          // The scene ends mid-entry: "dosa" matches two catalogue names, Masala
                          // Dosa and Mysore Masala Dosa, and Down is pressed with nothing
                          // confirmed.
                          pressKey(page->productInput(), Qt::Key_Down);
                          return w;
                      }}};

// A bill saved whose print failed: the screen names the invoice and keeps it from being saved again.
SceneRegistrar notPrinted{{QStringLiteral("invoice_entry_not_printed"), [] {
                               seedCatalogue();
                               // A printer that cannot be opened.
                               PrintDialog::setTestDialog([](QPrinter &printer) {
                                   printer.setOutputFormat(QPrinter::PdfFormat);
                                   printer.setOutputFileName(QStringLiteral("/nonexistent-folder/bill.pdf"));
                                   return true;
                               });
                               Navigator *w = signedInWindow();
                               settle(100);
                               homeOf(w)->choose(7);
                               settle(100);
                               qobject_cast<InvoicePage *>(homeOf(w)->currentScreen())->entryButton()->click();
                               settle(100);
                               auto *page = qobject_cast<InvoiceEntryPage *>(w->top());
                               for (const char *typed : {"samosa", "masala tea"}) {
                                   typeInto(page->productInput(), QString::fromUtf8(typed));
                                   pressKey(page->productInput(), Qt::Key_Return);
                                   typeInto(page->qtyInput(), QStringLiteral("2"));
                                   pressKey(page->qtyInput(), Qt::Key_Return);
                               }
                               page->submitButton()->click();
                               // Cleared after the submit, so later scenes get the normal print
                               // dialog again.
                               PrintDialog::clearTestDialog();
                               return w;
                           }}};

} // namespace

namespace {
SceneRegistrar productDialog{{QStringLiteral("product_edit_dialog"), [] {
                                  seedCatalogue();
                                  Navigator *w = signedInWindow();
                                  settle(100);
                                  homeOf(w)->choose(5);
                                  settle(200);
                                  auto *page = qobject_cast<ProductPage *>(homeOf(w)->currentScreen());
                                  // Calls _showForm by name through the meta-object system, so it
                                  // must be invokable there. invokeMethod opens nothing if the
                                  // name or argument type does not match.
                                  QMetaObject::invokeMethod(page, "_showForm", Q_ARG(std::optional<qint64>, 8));
                                  return w;
                              }}};
} // namespace
