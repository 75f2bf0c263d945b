#pragma once

#include <QHash>
#include <QString>
#include <functional>

class QApplication;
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
};
