#include "MyApp.h"

#include "core/private_files.h"
#include "core/clock.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "pages/login_page.h"
#include "pages/registration_page.h"
#include "platform/dialogs.h"
#include "platform/raise_request.h"
#include "widgets/app_style.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QLockFile>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <cstdio>

const QHash<QString, MyApp::Route> &MyApp::routes()
{
    static const QHash<QString, Route> table = {
        {QStringLiteral("/login"), [](QWidget *parent) { return static_cast<QWidget *>(new LoginPage(parent)); }},
        {QStringLiteral("/register"),
         [](QWidget *parent) { return static_cast<QWidget *>(new RegistrationPage(parent)); }},
    };
    return table;
}

QString MyApp::version()
{
    return QStringLiteral(CANTEEN_VERSION);
}

void MyApp::setNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QCoreApplication::setApplicationName(QStringLiteral("Canteen"));
    QCoreApplication::setApplicationVersion(version());
}

std::optional<int> MyApp::answerCommandLine(int &argc, char **argv)
{
    if (argc < 2)
        return std::nullopt;
    QCoreApplication core(argc, argv);
    setNames();
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bresnova Canteen: a canteen's counter and back office."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty() ? QStringLiteral("This program takes no arguments.")
                                                           : parser.errorText();
        std::fprintf(stderr, "%s\nTry --help.\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(versionOption)) {
        std::printf("Bresnova Canteen %s\n", qPrintable(version()));
        return 0;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    return std::nullopt;
}

void MyApp::setUp(QApplication &app)
{
    setNames();
    QApplication::setApplicationDisplayName(QStringLiteral("Bresnova Canteen"));
    // Lets the desktop match windows to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.bresnova.canteen"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // A statement waiting for another program's lock shows a busy cursor until control is back
    // in the event loop, so the window does not look frozen while it waits.
    BusyWait::setIndicator([] {
        if (QThread::currentThread() != qApp->thread())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QTimer::singleShot(0, qApp, [] { QApplication::restoreOverrideCursor(); });
    });

    // A copy of the day's work when the program closes, after any copy still being made.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        Backup::waitForBackground();
        Backup::atClose(Clock::now().date());
    });

    app.setStyle(new AppStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    AppStyle::watchFocus();
    QPalette p = app.style()->standardPalette();
    const QColor indigo(0x3F, 0x51, 0xB5);
    p.setColor(QPalette::Window, QColor(0xFA, 0xFA, 0xFC));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF3, 0xF4, 0xFB));
    p.setColor(QPalette::Highlight, indigo);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Button, QColor(0xE8, 0xEA, 0xF6));
    p.setColor(QPalette::ButtonText, QColor(0x1A, 0x23, 0x7E));
    p.setColor(QPalette::Link, indigo);
    app.setPalette(p);
    QFont font = app.font();
    font.setPointSizeF(10.5);
    app.setFont(font);
    // Raised buttons share one look; screens mark them with the "raised" property. Icon buttons
    // drawn without a border show the keyboard focus as a tint.
    app.setStyleSheet(QStringLiteral(
        "QToolButton:focus { background: #C5CAE9; border-radius: 6px; }"
        "QPushButton[raised=\"true\"] { background: #3F51B5; color: white; border: none; border-radius: 6px;"
        " padding: 8px 18px; font-weight: bold; }"
        "QPushButton[raised=\"true\"]:hover { background: #3949AB; }"
        "QPushButton[raised=\"true\"]:pressed { background: #283593; }"
        "QPushButton[raised=\"true\"]:disabled { background: #9FA8DA; }"
        "QPushButton[raised=\"true\"]:focus { border: 2px solid #1A237E; }"));
}

namespace {
// Decoding the window icon is left until the first frame is on screen: start-up need not wait
// for it, and the launcher shows the same picture meanwhile.
class IconAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Two turns of the event loop: the first lets whatever the frame's own paint queued
            // run first, so the picture never delays it.
            QTimer::singleShot(0, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icons/com.bresnova.canteen.png")));
                    deleteLater();
                });
            });
        }
        return false;
    }
};
} // namespace

Navigator *MyApp::build()
{
    auto *window = new Navigator;
    window->installEventFilter(new IconAfterFirstPaint(window));
    window->setWindowTitle(QStringLiteral("Bresnova Canteen"));
    window->resize(1280, 800);
    // Wide enough for the registration card beside its banner.
    window->setMinimumSize(1100, 600);
    // Built under the window it is shown in, so its style sheets polish it once.
    window->stack(routes().value(initialRoute())(window));
    return window;
}

QString MyApp::lockFilePath()
{
    return DBHelper::databasePath() + QStringLiteral(".lock");
}

QString MyApp::cannotStartText(const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    if (PrivateFiles::diskFull(folder))
        return QStringLiteral("Bresnova Canteen cannot start: the disk that holds its data folder (") + where
               + QStringLiteral(") is full. Free some space on that disk, then start Bresnova Canteen again.");
    return QStringLiteral("Bresnova Canteen cannot start: its data folder (") + where
           + QStringLiteral(") cannot be written. Check that the folder belongs to you and is not read-only, then "
                            "start Bresnova Canteen again.");
}

std::unique_ptr<QLockFile> MyApp::claimDataFolder()
{
    const QString path = lockFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    PrivateFiles::makeFolder(folder);
    auto lock = std::make_unique<QLockFile>(path);
    // Age alone never makes a lock stale: only a holder that is no longer running does.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (lock->error() == QLockFile::LockFailedError) {
        RaiseRequest::send(raiseRequestPath());
        Dialogs::inform(nullptr, {QStringLiteral("Bresnova Canteen"),
                                  QStringLiteral("Bresnova Canteen is already running"), QString()});
    } else {
        Dialogs::inform(nullptr, {QStringLiteral("Bresnova Canteen"), cannotStartText(folder), QString()});
    }
    return nullptr;
}

QString MyApp::raiseRequestPath()
{
    return DBHelper::databasePath() + QStringLiteral(".raise");
}

void MyApp::answerSecondStarts(QWidget *window)
{
    RaiseRequest::listen(raiseRequestPath(), window, [window] { RaiseRequest::bringToFront(window); });
}
