/*
 * Seeds bills and production history and registers four scenes on two report screens, rail entries
 * 10 and 13. seedInvoices fills invoices and their items for the last seven days, with counts,
 * times and lines all derived from a running counter n. seedHistory creates products from the same
 * menu and pins Clock around each production entry, then unpins it. openEntry signs in and picks a
 * rail entry. The scenes then open the first panel, show the export strip with fixed counts, or
 * answer the date picker through a test handler.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "widgets/date_pickers.h"
#include "widgets/export_progress.h"
#include "widgets/navigator.h"
#include "widgets/panel_list_view.h"

#include <QPushButton>

namespace {

struct Sold {
    const char *name;
    double price;
};
const Sold kMenu[] = {{"Masala Dosa", 60}, {"Filter Coffee", 20}, {"Idli Sambar", 35}, {"Vada Pav", 20},
                      {"Veg Thali", 110},  {"Masala Tea", 15},    {"Samosa", 15},      {"Paneer Roll", 75},
                      {"Mango Lassi", 50}, {"Gulab Jamun", 30},   {"Pav Bhaji", 70},   {"Veg Biryani", 100}};

// A few days of bills, the newest at the top; one bill in ten is closed. With `counters`, the
// bills come from two counters (the older ones from before counters were named).
void seedInvoices(bool counters = false)
{
    const QDateTime now = Clock::now();
    int n = 0;
    // Seven days times nine bills gives 63 bills, with n running from 0 to 62.
    for (int day = 6; day >= 0; --day) {
        for (int k = 0; k < 9; ++k, ++n) {
            // Hours run from 8 to 16 by k; minutes are 5 + (n * 7) % 50, so n = 10 gives 8:25 on
            // its day.
            const QDateTime at = QDateTime(now.date().addDays(-day), QTime(8 + k * 1, 5 + (n * 7) % 50));
            double total = 0;
            Values lines;
            // Gives 1 to 4 lines per bill, since (n * 5) % 4 cycles through 0, 1, 2, 3.
            const int count = 1 + (n * 5) % 4;
            QList<std::pair<const Sold *, double>> chosen;
            for (int i = 0; i < count; ++i) {
                // Picks menu items by a stride; for n = 1 and i = 1, (3 + 5) % 12 = 8 picks Mango
                // Lassi.
                const Sold *s = &kMenu[(n * 3 + i * 5) % std::size(kMenu)];
                const double qty = 1 + (n + i) % 3;
                chosen.append({s, qty});
                total += qty * s->price;
            }
            // The number comes from the bill's moment in milliseconds; each day and hour pair is
            // used once, so the numbers differ.
            Values invoice = {{QStringLiteral("invoice_no"), QStringLiteral("INV-%1").arg(at.toMSecsSinceEpoch())},
                              {QStringLiteral("date"), dates::formatInvoiceMoment(at)},
                              {QStringLiteral("total_amount"), total}};
            // Holds for n = 3, 13, 23 and so on: one bill in ten.
            if (n % 10 == 3)
                invoice.append({QStringLiteral("status"), QStringLiteral("close")});
            // Only the last five days (day 0 to 4) get a counter, and k = 1, 4 or 7 goes to
            // Counter 2.
            if (counters && day < 5)
                invoice.append({QStringLiteral("counter"), k % 3 == 1 ? QStringLiteral("Counter 2")
                                                                      : QStringLiteral("Counter 1")});
            const qint64 id = DBHelper::insertInto(QStringLiteral("invoices"), invoice);
            for (const auto &[s, qty] : chosen)
                DBHelper::insertInto(QStringLiteral("invoice_items"),
                                     {{QStringLiteral("invoice_id"), id},
                                      {QStringLiteral("product_name"), QString::fromUtf8(s->name)},
                                      {QStringLiteral("qty"), qty},
                                      {QStringLiteral("price"), s->price},
                                      {QStringLiteral("amount"), qty * s->price}});
        }
    }
}

// A week of production entries, booked at their own moments.
void seedHistory()
{
    QList<qint64> ids;
    for (const Sold &s : kMenu)
        ids << DBHelper::insertProduct({{QStringLiteral("product_name"), QString::fromUtf8(s.name)},
                                        {QStringLiteral("qty"), 40.0},
                                        {QStringLiteral("price"), s.price}});
    const QDateTime now = Clock::now();
    int n = 0;
    // Eight days with four entries each makes 32 history rows.
    for (int day = 7; day >= 0; --day) {
        for (int k = 0; k < 4; ++k, ++n) {
            // Pins the clock to 6, 8, 10 or 12 o'clock with varying minutes and seconds and 123
            // ms, so any time read from Clock during the insert is this moment.
            Clock::pin(QDateTime(now.date().addDays(-day), QTime(6 + k * 2, (n * 13) % 60, n % 60, 123)));
            // Cycles products by (n * 5) % 12; the amount is 12.5 when n % 6 == 0, else 10 + (n *
            // 7) % 40, so n = 1 gives 17.
            DBHelper::insertHistory(ids[(n * 5) % ids.size()], n % 6 == 0 ? 12.5 : 10.0 + (n * 7) % 40);
        }
    }
    // Unpinned so that later code sees the real time again.
    Clock::unpin();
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

SceneRegistrar invoiceReport{{QStringLiteral("invoice_report"), [] {
                                  seedInvoices();
                                  Navigator *w = openEntry(10);
                                  if (auto *list = w->findChild<PanelListView *>())
                                      list->openPanel(1);
                                  return w;
                              }}};

// Bills of two counters: each header names its counter.
SceneRegistrar invoiceReportCounters{{QStringLiteral("invoice_report_counters"), [] {
                                          seedInvoices(true);
                                          Navigator *w = openEntry(10);
                                          if (auto *list = w->findChild<PanelListView *>())
                                              list->openPanel(1);
                                          return w;
                                      }}};

// An export under way: the strip with rows written of rows to write and its Cancel button.
SceneRegistrar invoiceReportExporting{{QStringLiteral("invoice_report_exporting"), [] {
                                           seedInvoices();
                                           Navigator *w = openEntry(10);
                                           if (auto *strip = w->findChild<ExportProgress *>()) {
                                               strip->begin();
                                               // Fixed counts put the strip at about 41 percent
                                               // (412345 of 1003270).
                                               strip->setProgress(412345, 1003270);
                                           }
                                           return w;
                                       }}};

SceneRegistrar uploadHistory{
    {QStringLiteral("upload_history"), [] {
         seedHistory();
         Navigator *w = openEntry(13);
         const QDate today = Clock::now().date();
         // The handler returns three days ago to yesterday instead of asking, so the click below
         // filters at once.
         DateRangePicker::setTestHandler([today](const DateRangePicker::Request &) {
             return std::optional<DateRangePicker::Range>(DateRangePicker::Range{today.addDays(-3), today.addDays(-1)});
         });
         // Clicks every push button whose text is exactly "Filter by Date".
         for (QPushButton *b : w->findChildren<QPushButton *>())
             if (b->text() == QLatin1String("Filter by Date"))
                 b->click();
         DateRangePicker::clearTestHandler();
         return w;
     }}};

} // namespace
