// The "Database" section of the settings screen: this PC's file, a shared server typed in, a
// test that found no server, and (with a server at hand) a test that found one.
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "database/backup.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "pages/setting_page.h"
#include "platform/settings_store.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

namespace {

struct Typed {
    QString host;
    QString port;
    QString dbname;
    QString user;
    QString password;
};

// The signed-in settings screen scrolled to its Database section, the server fields typed in
// when `typed` is given and "Test connection" pressed when `test` is.
Navigator *databaseSection(const std::optional<Typed> &typed, bool test)
{
    Navigator *w = signedInWindow();
    settle(100);
    auto *home = qobject_cast<HomePage *>(w->top());
    if (!home)
        return w;
    home->choose(14);
    settle(400);
    home->rail()->ensureWidgetVisible(home->railButton(14));
    auto *page = home->findChild<SettingsPage *>();
    if (!page)
        return w;
    if (typed) {
        page->serverChoice()->click();
        page->serverField(QStringLiteral("Host"))->setText(typed->host);
        page->serverField(QStringLiteral("Port"))->setText(typed->port);
        page->serverField(QStringLiteral("Database name"))->setText(typed->dbname);
        page->serverField(QStringLiteral("User"))->setText(typed->user);
        page->serverField(QStringLiteral("Password"))->setText(typed->password);
    }
    if (test) {
        page->testConnectionButton()->click();
        QElapsedTimer waited;
        waited.start();
        while (page->connectionTestBusy() && waited.elapsed() < 15000)
            settle(50);
    }
    if (auto *scroll = page->findChild<QScrollArea *>())
        scroll->ensureWidgetVisible(page->connectionResult()->isVisible()
                                        ? static_cast<QWidget *>(page->connectionResult())
                                        : page->saveDatabaseButton(),
                                    0, 60);
    if (test)
        page->testConnectionButton()->setFocus();
    settle(200);
    return w;
}

SceneRegistrar thisPc{{QStringLiteral("account_settings_database"), [] { return databaseSection({}, false); }}};

SceneRegistrar server{{QStringLiteral("account_settings_database_server"), [] {
                           return databaseSection(Typed{QStringLiteral("office-pc.canteen.lan"), QStringLiteral("5432"),
                                                        QStringLiteral("canteen"), QStringLiteral("counter2"),
                                                        QStringLiteral("counter2-password")},
                                                  false);
                       }}};

// Nothing listens on port 1 of this machine: the test says the host was not reached.
SceneRegistrar failed{{QStringLiteral("account_settings_database_failed"), [] {
                           return databaseSection(Typed{QStringLiteral("127.0.0.1"), QStringLiteral("1"),
                                                        QStringLiteral("canteen"), QStringLiteral("counter2"),
                                                        QString()},
                                                  true);
                       }}};

// Only with a server at hand (run under pg_virtualenv, SHOT_SERVER_DB naming an empty database on
// it): the database is set up with a few bills, then tested from the screen.
[[maybe_unused]] const bool connectedRegistered = [] {
    const QString dbname = qEnvironmentVariable("SHOT_SERVER_DB");
    if (dbname.isEmpty())
        return false;
    SceneRegistrar{{QStringLiteral("account_settings_database_connected"), [dbname] {
                        ServerAddress address;
                        address.dbname = dbname;
                        DBHelper::useEngine(Engines::postgres(address));
                        for (int i = 0; i < 1234; ++i)
                            DBHelper::exec(QStringLiteral("INSERT INTO invoices (invoice_no, date, total_amount) "
                                                          "VALUES (?, '01/03/2025 10:00 AM', 30)"),
                                           {QStringLiteral("INV-%1").arg(i)});
                        DBHelper::useEngine(Engines::sqlite());
                        return databaseSection(Typed{qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"),
                                                     dbname, qEnvironmentVariable("PGUSER"), QString()},
                                               true);
                    }}};
    // The same server in use: "Back up now" has made a dump, and restoring is left to the
    // administrator.
    SceneRegistrar{{QStringLiteral("account_settings_backups_server"), [dbname] {
                        ServerAddress address;
                        address.dbname = dbname;
                        DBHelper::useEngine(Engines::postgres(address));
                        Navigator *w = signedInWindow();
                        settle(100);
                        Backup::backUpNow(Clock::now().date());
                        auto *home = qobject_cast<HomePage *>(w->top());
                        if (!home)
                            return w;
                        home->choose(14);
                        settle(800);
                        home->rail()->ensureWidgetVisible(home->railButton(14));
                        if (auto *page = home->findChild<SettingsPage *>()) {
                            if (auto *scroll = page->findChild<QScrollArea *>())
                                scroll->ensureWidgetVisible(page->backUpNowButton(), 0, 40);
                        }
                        settle(300);
                        return w;
                    }}};
    return true;
}();

} // namespace
