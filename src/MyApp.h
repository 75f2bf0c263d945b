#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QLockFile;
class QWidget;
class Navigator;

// The application object: the shared look, the named routes and the first screen.
class MyApp {
public:
    using Route = std::function<QWidget *()>;

    static const QHash<QString, Route> &routes();
    static QString initialRoute() { return QStringLiteral("/login"); }

    // Indigo theme, en_US locale, names used by the settings store and data folder.
    static void setUp(QApplication &app);
    // The one top-level window with the initial route on its stack.
    static Navigator *build();

    // One copy per database: the lock file beside the database, held for the program's
    // lifetime. Null when another running copy holds it; the operator has then been told
    // "Bresnova Canteen is already running". A lock left by a copy that was killed is taken over.
    static std::unique_ptr<QLockFile> claimDataFolder();
    static QString lockFilePath();
};
