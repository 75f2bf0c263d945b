#pragma once

#include "database/engine.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QApplication;
class QLockFile;
class QWidget;
class Navigator;

// The application object: the shared look, the named routes and the first screen.
class MyApp {
public:
    using Route = std::function<QWidget *(QWidget *parent)>;

    static const QHash<QString, Route> &routes();
    static QString initialRoute() { return QStringLiteral("/login"); }

    static QString version();
    // The main window's title: the program's name and this PC's counter name.
    static QString windowTitle();
    // The names the settings store and data folder are found by, and the version.
    static void setNames();
    // Answers --help and --version (or refuses anything else), runs --copy-to-server (no window)
    // and gives the exit code; nothing to answer without arguments, so the usual start pays
    // nothing for it.
    static std::optional<int> answerCommandLine(int &argc, char **argv);
    // Where the figures are kept. The first that applies: the server given as --database on the
    // command line; the server the settings name (database/engine = "server", with
    // database/host, port, dbname, user, service; what is left empty comes from the PG*
    // environment); the SQLite file when the settings say database/engine = "file"; the service
    // named by PGSERVICE; else this PC's SQLite file.
    static std::optional<ServerAddress> serverChosen();
    static void chooseDatabase();
    // Indigo theme, en_US locale, names, window icon.
    static void setUp(QApplication &app);
    // The one top-level window with the initial route on its stack.
    static Navigator *build();
    // While the server cannot be reached, the window's title ends with this mark and the
    // notification bar says DbError::unreachableText; once it is back the mark goes and this is said.
    static QString unreachableMark();
    static QString reachableAgainText();
    // Wires the window to the server's state and, on a server, starts watching it.
    static void watchServer(Navigator *window);

    // One copy per database: the lock file beside the database, held for the program's
    // lifetime. Null when another running copy holds it; that copy has then been asked to bring
    // its window to the front and the operator told "Bresnova Canteen is already running". A
    // lock left by a copy that was killed is taken over, and what its interrupted backups left
    // behind removed. While the other copy is closing (its last backup under way) this start
    // waits for it, up to `closingWaitMs`, saying so; after that the operator is told
    // "Bresnova Canteen is still backing up; try again in a moment".
    static std::unique_ptr<QLockFile> claimDataFolder(int closingWaitMs = 120000);
    static QString lockFilePath();
    // What a start that cannot write its data folder tells the operator: which folder, why (a
    // full disk) and what to do.
    static QString cannotStartText(const QString &folder);
    // Present while a closing copy makes its last backup.
    static QString closingMarkerPath();

    // A file of an earlier version is brought up to date before any window needs it, on a worker,
    // while a small window says "Preparing the database: N of M rows" and offers "Cancel". False
    // when the operator cancelled: nothing of the upgrade is kept and the program ends (the next
    // start does it again). A failure is left to the usual open, which says why.
    static bool prepareDatabase();

    // What the program does as it closes: its window goes away at once, then the day's copy is
    // made. A copy that fails is said in the notification bar at the next start.
    static void backUpAtClose();
    // The copy holding the data folder brings `window` to the front when a second start asks.
    static void answerSecondStarts(QWidget *window);
    static QString raiseRequestPath();
};
