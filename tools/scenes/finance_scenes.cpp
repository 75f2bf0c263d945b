/*
 * Sets up four scenes of the expenses and balance-sheet screens, each a named lambda returning the
 * window. seedExpenses writes kCosts dated back from today. The balance-sheet scenes also add
 * seedInvoices' month of counter sales, so that income and costs both appear. openEntry selects a
 * home-page entry by rail index and waits. The dialog scene then fills the add-expense form, and
 * the last scene switches the balance sheet's tab.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "pages/expenses_page.h"
#include "widgets/navigator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Rail indices passed to HomePage::choose through openEntry.
constexpr int kExpensesEntry = 8;
constexpr int kBalanceSheetEntry = 9;

// One expense row; daysAgo counts back from today, and its parity also sets the entry date in
// seedExpenses.
struct Cost {
    const char *type;
    const char *by;
    double amount;
    int daysAgo;
};
// A fortnight of running costs, the month's rent and salaries among them.
const Cost kCosts[] = {{"Rent", "Owner", 85000, 4},         {"Salary", "Owner", 240000, 4},
                       {"Vegetables", "Ramesh", 2350, 14},  {"Milk", "Lakshmi", 1680, 13},
                       {"Gas", "Imran", 1800, 12},          {"Electricity", "Priya", 14320.5, 11},
                       {"Vegetables", "Ramesh", 1975, 10},  {"Petty cash", "Suresh", 450, 9},
                       {"Milk", "Lakshmi", 1680, 8},        {"Cleaning", "Ganesh", 720, 7},
                       {"Maintenance", "Imran", 3250, 6},   {"Transport", "Suresh", 600, 5},
                       {"Water", "Priya", 380, 3},          {"Stationery", "Ganesh", 215.75, 2},
                       {"Vegetables", "Ramesh", 2120, 1},   {"Milk", "Lakshmi", 1680, 0}};

void seedExpenses()
{
    const QDate today = Clock::now().date();
    // Pre-incremented in the loop, so the sixteen rows get REF-4101 to REF-4116.
    int reference = 4100;
    for (const Cost &c : kCosts) {
        // An odd daysAgo books the entry a day after the expense, e.g. spent 13 days ago and
        // entered 12 days ago; odd values are at least 1, so no entry date falls after today.
        const QDate day = today.addDays(-c.daysAgo);
        DBHelper::insertExpense({{QStringLiteral("expense_type"), QString::fromUtf8(c.type)},
                                 {QStringLiteral("expense_by"), QString::fromUtf8(c.by)},
                                 {QStringLiteral("amount"), c.amount},
                                 {QStringLiteral("reference_no"), QStringLiteral("REF-%1").arg(++reference)},
                                 {QStringLiteral("expense_date"), dates::formatDay(day)},
                                 {QStringLiteral("entry_date"), dates::formatDay(day.addDays(c.daysAgo % 2))}});
    }
}

// A quiet month of counter sales: less than the month's rent and salaries, so it shows a loss.
void seedInvoices()
{
    const QDate today = Clock::now().date();
    const QDate first(today.year(), today.month(), 1);
    int n = 0;
    // There are six sales a day at 8, 10, ... 18 o'clock, from the first of the month through
    // today; n numbers them across the month and drives their minutes and amounts.
    for (QDate day = first; day <= today; day = day.addDays(1)) {
        for (int k = 0; k < 6; ++k, ++n) {
            const QDateTime at(day, QTime(8 + k * 2, (n * 17) % 60));
            // Totals run from 60 to 469.5, adding 0.5 when n % 4 == 1; for n = 5 this gives 60 +
            // 185 + 0.5 = 245.5. At most 6 × 469.5 a day, a 31-day month stays under 87,400, below
            // the 325,000 of rent and salary in kCosts.
            const double total = 60 + (n * 37) % 410 + ((n % 4 == 1) ? 0.5 : 0.0);
            Values invoice = {{QStringLiteral("invoice_no"), QStringLiteral("INV-%1").arg(at.toMSecsSinceEpoch())},
                              {QStringLiteral("date"), dates::formatInvoiceMoment(at)},
                              {QStringLiteral("total_amount"), total}};
            // Every ninth sale from n = 4 (4, 13, 22, ...) is stored with status close.
            if (n % 9 == 4)
                invoice.append({QStringLiteral("status"), QStringLiteral("close")});
            // Written straight to the invoices table with no line items, unlike the bills
            // InvoiceStore saves.
            DBHelper::insertInto(QStringLiteral("invoices"), invoice);
        }
    }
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

SceneRegistrar expenses{{QStringLiteral("expenses"), [] {
                             seedExpenses();
                             return openEntry(kExpensesEntry);
                         }}};

SceneRegistrar expenseDialog{{QStringLiteral("expense_dialog"), [] {
                                  seedExpenses();
                                  Navigator *w = openEntry(kExpensesEntry);
                                  if (auto *page = w->findChild<ExpensesPage *>()) {
                                      page->addButton()->click();
                                      // The fields are filled only if the page reports a dialog,
                                      // and nothing is submitted, so the form is shown as typed.
                                      if (ExpenseDialog *d = page->dialog()) {
                                          d->typeInput()->setText(QStringLiteral("Gas"));
                                          d->byInput()->setText(QStringLiteral("Imran"));
                                          d->amountInput()->setText(QStringLiteral("1800"));
                                          d->referenceInput()->setText(QStringLiteral("GAS-2291"));
                                      }
                                  }
                                  return w;
                              }}};

SceneRegistrar balanceSheet{{QStringLiteral("balance_sheet"), [] {
                                 seedExpenses();
                                 seedInvoices();
                                 return openEntry(kBalanceSheetEntry);
                             }}};

SceneRegistrar balanceSheetExpenses{{QStringLiteral("balance_sheet_expenses"), [] {
                                         seedExpenses();
                                         seedInvoices();
                                         Navigator *w = openEntry(kBalanceSheetEntry);
                                         // The tab widget is found by its object name; index 1 is
                                         // its second tab.
                                         if (auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("balanceTabs")))
                                             tabs->setCurrentIndex(1);
                                         return w;
                                     }}};

} // namespace
