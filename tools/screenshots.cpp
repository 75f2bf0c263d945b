// Writes a screenshot of each registered scene into the given folder. Runs in a throw-away home
// so that it never touches the operator's data.
#include "HomePage.h"
#include "MyApp.h"
#include "database/db_helper.h"
#include "platform/font_warm_up.h"
#include "platform/settings_store.h"
#include "scene.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>

namespace {
QList<Scene> &registry()
{
    // A function-local static, so registrars in other files can append during static
    // initialisation whatever order the files' globals are built in.
    static QList<Scene> scenes;
    return scenes;
}
} // namespace

SceneRegistrar::SceneRegistrar(Scene scene)
{
    // Scenes stay in registration order, which is the order main shoots them.
    registry().append(std::move(scene));
}

// Blocks for at least ms, running the event loop in slices of up to 20 ms so layouts and timers
// get processed.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

Navigator *windowWith(QWidget *screen)
{
    auto *nav = new Navigator;
    nav->setWindowTitle(QStringLiteral("Bresnova Canteen"));
    nav->setGeometry(0, 0, 1280, 800);
    nav->stack(screen);
    nav->show();
    return nav;
}

Navigator *signedInWindow()
{
    // Called in every signed-in scene; main wipes the data folder before each scene, so each one
    // starts with just this user.
    DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Sunrise Canteen")},
                          {QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("admin")},
                          {QStringLiteral("full_name"), QStringLiteral("Asha Verma")},
                          {QStringLiteral("email"), QStringLiteral("asha@example.com")},
                          {QStringLiteral("mobile"), QStringLiteral("9876543210")},
                          {QStringLiteral("location"), QStringLiteral("12 MG Road, Pune")}});
    SettingsStore::setValue(QStringLiteral("username"), QStringLiteral("admin"));
    // A counter's name as a canteen gives it, not the name of the machine that takes the pictures.
    SettingsStore::setValue(QStringLiteral("counter/name"), QStringLiteral("Counter 1"));
    return windowWith(new HomePage);
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before QApplication is built, so every path derived from HOME or XDG resolves inside the
    // temporary folder, which is removed when main returns.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    // Started as the program starts, so the screens get the same fonts.
    FontWarmUp fonts;
    QApplication app(argc, argv);
    const FontWarmUp::Listing fontList(fonts);
    MyApp::setUp(app);
    const QStringList args = app.arguments();
    // The output folder defaults to docs/screenshots; a second argument keeps only scenes whose
    // names contain it.
    const QString out = args.value(1, QStringLiteral("docs/screenshots"));
    const QString only = args.value(2);
    QDir().mkpath(out);

    int written = 0;
    for (const Scene &scene : registry()) {
        if (!only.isEmpty() && !scene.name.contains(only))
            continue;
        // Closes the database before its folder is deleted, so the next scene opens a fresh one.
        DBHelper::closeForTesting();
        QDir(home.path() + QStringLiteral("/data")).removeRecursively();
        QDir(home.path() + QStringLiteral("/config")).removeRecursively();
        QDir(home.path() + QStringLiteral("/Downloads")).removeRecursively();
        QDir().mkpath(home.path() + QStringLiteral("/Downloads"));
        Navigator *window = scene.show();
        settle(600);
        const QRect g = window->frameGeometry();
        // Grabs the screen area under the frame geometry, decorations included.
        const QPixmap shot = window->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height());
        const QString file = QDir(out).filePath(scene.name + QStringLiteral(".png"));
        shot.save(file);
        std::printf("%s\n", qPrintable(file));
        delete window;
        // Flushes deferred deletes queued while the window was torn down, before the next scene
        // starts.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++written;
    }
    DBHelper::closeForTesting();
    // Exits with 1 when nothing was written, for example when the filter matched no scene.
    return written > 0 ? 0 : 1;
}
