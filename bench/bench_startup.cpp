// Cold start of the program, each run a new process: to the first painted login window, and to the
// first painted main window when a session is stored, beside a bare Qt program that shows one empty
// window (the floor), measured in the same run and interleaved so that they share the machine's load.
//
//   bench_startup [runs]        (default 15; uses $DISPLAY when set, else the offscreen platform)
//
// The child runs the program's own start-up (FontWarmUp, MyApp::setUp, MyApp::build, show) exactly as
// main does.
#include "HomePage.h"
#include "MyApp.h"
#include "database/db_helper.h"
#include "first_paint.h"
#include "pages/login_page.h"
#include "platform/font_warm_up.h"
#include "platform/settings_store.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int runProgram(int argc, char **argv, bool wantMainWindow)
{
    FontWarmUp fonts;
    QApplication app(argc, argv);
    const FontWarmUp::Listing fontList(fonts);
    MyApp::setUp(app);
    const std::unique_ptr<QLockFile> claim = MyApp::claimDataFolder();
    // The screen, or any part of it, painted: the window system shows that pass right after.
    FirstPaint probe([wantMainWindow](QObject *o) {
        for (QObject *p = o; p; p = p->parent()) {
            if (wantMainWindow ? qobject_cast<HomePage *>(p) != nullptr : qobject_cast<LoginPage *>(p) != nullptr)
                return true;
        }
        return false;
    });
    Navigator *window = MyApp::build();
    window->show();
    MyApp::answerSecondStarts(window);
    const int code = app.exec();
    delete window;
    return code;
}

// A stored session for an existing account, as a signed-in operator leaves it.
int prepareSession(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MyApp::setNames();
    DBHelper::insertUser({{QStringLiteral("business_name"), QStringLiteral("Sunrise Canteen")},
                          {QStringLiteral("username"), QStringLiteral("admin")},
                          {QStringLiteral("password"), QStringLiteral("admin")},
                          {QStringLiteral("full_name"), QStringLiteral("Asha Verma")},
                          {QStringLiteral("email"), QStringLiteral("asha@example.com")},
                          {QStringLiteral("mobile"), QStringLiteral("9876543210")},
                          {QStringLiteral("location"), QStringLiteral("12 MG Road, Pune")}});
    return SettingsStore::setValue(QStringLiteral("username"), QStringLiteral("admin")) ? 0 : 1;
}

struct Kind {
    const char *name;
    QString program;
    QStringList args;
    QProcessEnvironment env;
    std::vector<double> ms;
};

QProcessEnvironment homeAt(const QString &dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    return env;
}

// Wall time from starting the process to its "painted" line; -1 when it never came.
double timeOne(const Kind &kind)
{
    QProcess p;
    p.setProcessEnvironment(kind.env);
    QElapsedTimer t;
    t.start();
    p.start(kind.program, kind.args);
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        if (p.canReadLine() && p.readLine().startsWith("painted")) {
            const double ms = double(t.nsecsElapsed()) / 1e6;
            p.waitForFinished(5000);
            return ms;
        }
        if (t.elapsed() > 20000)
            break;
        p.waitForReadyRead(50);
    }
    p.kill();
    p.waitForFinished();
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--child-login" || mode == "--child-session") {
        int childArgc = 1;
        return runProgram(childArgc, argv, mode == "--child-session");
    }
    if (mode == "--prepare-session") {
        int childArgc = 1;
        return prepareSession(childArgc, argv);
    }

    QCoreApplication app(argc, argv);
    const int runs = qMax(3, mode.toInt() > 0 ? mode.toInt() : 15);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString platform = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                 ? QStringLiteral("the window system at $DISPLAY")
                                 : qEnvironmentVariable("QT_QPA_PLATFORM");

    QTemporaryDir loginHome, sessionHome;
    const QString self = QCoreApplication::applicationFilePath();
    const QString floor = QFileInfo(self).absolutePath() + QStringLiteral("/startup_floor");
    std::vector<Kind> kinds = {
        {"bare Qt window (floor)", floor, {}, homeAt(loginHome.path()), {}},
        {"login window", self, {QStringLiteral("--child-login")}, homeAt(loginHome.path()), {}},
        {"main window, stored session", self, {QStringLiteral("--child-session")}, homeAt(sessionHome.path()), {}},
    };
    QProcess prepare;
    prepare.setProcessEnvironment(kinds[2].env);
    prepare.start(self, {QStringLiteral("--prepare-session")});
    if (!prepare.waitForFinished(30000) || prepare.exitCode() != 0) {
        std::fprintf(stderr, "could not store a session for the benchmark\n");
        return 1;
    }

    // One untimed start of each fills the file cache and the database's first open.
    for (Kind &k : kinds) {
        if (timeOne(k) < 0) {
            std::fprintf(stderr, "%s never painted (%s)\n", k.name, qPrintable(k.program));
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i) {
        for (Kind &k : kinds)
            k.ms.push_back(timeOne(k));
    }

    std::printf("Cold start to first paint, %d runs each on %s (new process per run)\n", runs,
                qPrintable(platform));
    const double floorMedian = median(kinds[0].ms);
    for (const Kind &k : kinds) {
        const double med = median(k.ms);
        std::printf("  %-30s median %7.1f ms   best %7.1f ms   %.2fx floor\n", k.name, med,
                    *std::min_element(k.ms.begin(), k.ms.end()), med / floorMedian);
    }
    std::printf("Target: within 1.5x of the floor and under 500 ms.\n");
    return 0;
}
