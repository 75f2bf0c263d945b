// The "Backups" section of the settings screen, with a few days of copies.
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "database/backup.h"
#include "database/db_helper.h"
#include "pages/setting_page.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace {

SceneRegistrar backups{{QStringLiteral("account_settings_backups"), [] {
                            Navigator *w = signedInWindow();
                            settle(300);
                            // Forty invoices, INV-0 to INV-39, all with the same date and a total
                            // of 30, so the backups taken next are not copies of an empty
                            // database.
                            for (int i = 0; i < 40; ++i)
                                DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) "
                                                              "VALUES (?, '01/03/2025 10:00 AM', 30)"),
                                               {QStringLiteral("INV-%1").arg(i)});
                            const QDate today = Clock::now().date();
                            // Copies dated 9, 6, 3 and 1 days before today, followed by one for
                            // today, make five backups in all.
                            for (int back : {9, 6, 3, 1})
                                Backup::backUpNow(today.addDays(-back));
                            Backup::backUpNow(today);
                            if (auto *home = qobject_cast<HomePage *>(w->top())) {
                                home->choose(14);
                                settle(800);
                                // Both lookups are guarded, so a missing settings page or scroll
                                // area leaves the scene as it is. The scroll keeps a 40 px margin
                                // around the restore button, and row 1 is the table's second row.
                                if (auto *page = home->findChild<SettingsPage *>()) {
                                    if (auto *scroll = page->findChild<QScrollArea *>())
                                        scroll->ensureWidgetVisible(page->restoreButton(), 0, 40);
                                    page->backupTable()->selectRow(1);
                                }
                                // Scrolls the side rail to the button for the same index passed to
                                // choose().
                                home->rail()->ensureWidgetVisible(home->railButton(14));
                            }
                            settle(300);
                            return w;
                        }}};

} // namespace
