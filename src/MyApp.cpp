#include "MyApp.h"

#include "core/clock.h"
#include "core/private_files.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/copy_to_server.h"
#include "database/db_helper.h"
#include "database/engine.h"
#include "database/schema.h"
#include "database/server_events.h"
#include "database/server_watch.h"
#include "pages/login_page.h"
#include "pages/registration_page.h"
#include "platform/counter_name.h"
#include "platform/dialogs.h"
#include "platform/raise_request.h"
#include "platform/settings_store.h"
#include "widgets/app_style.h"
#include "widgets/navigator.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QLockFile>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <atomic>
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

QString MyApp::windowTitle()
{
    return QStringLiteral("Bresnova Canteen — ") + CounterName::current();
}

void MyApp::setNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Bresnova"));
    QCoreApplication::setApplicationName(QStringLiteral("Canteen"));
    QCoreApplication::setApplicationVersion(version());
}

namespace {

// The server named on the command line, for chooseDatabase().
std::optional<ServerAddress> &commandLineServer()
{
    static std::optional<ServerAddress> server;
    return server;
}

// --copy-to-server: the comparison and a one-line result on standard output, the progress on
// standard error; no window. A copy broken off (the program killed, the line cut) is rolled back
// by the server.
int copyToServer(const QString &file, const ServerAddress &target)
{
    std::fprintf(stderr, "Copying %s to the server %s\n", QDir::toNativeSeparators(file).toUtf8().constData(),
                 target.describe().toUtf8().constData());
    CopyToServer::Stage shownStage = CopyToServer::Stage::Preparing;
    qint64 shownTenth = -1;
    const auto progress = [&](CopyToServer::Stage stage, qint64 done, qint64 total) {
        const qint64 tenth = total > 0 ? done * 10 / total : 10;
        if (stage == shownStage && tenth == shownTenth)
            return;
        shownStage = stage;
        shownTenth = tenth;
        const QByteArray what = CopyToServer::stageName(stage).toUtf8();
        std::fprintf(stderr, "%s: %lld of %lld rows\n", what.constData(), static_cast<long long>(done),
                     static_cast<long long>(total));
    };
    const CopyToServer::Result result = CopyToServer::copy(file, target, progress);
    if (!result.tables.isEmpty())
        std::fputs(result.printable().toUtf8().constData(), stdout);
    std::printf("%s\n", result.message.toUtf8().constData());
    return result.ok ? 0 : 1;
}

} // namespace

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
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Keep the figures on a PostgreSQL server instead of this PC's file: "
                       "postgresql://user@host:port/dbname or postgresql:///dbname?service=name. "
                       "The password comes from ~/.pgpass (private to you), never from the address."),
        QStringLiteral("address"));
    parser.addOption(database);
    const QCommandLineOption copyTo(
        QStringLiteral("copy-to-server"),
        QStringLiteral("Copy this PC's database to an empty database on a PostgreSQL server (named as for "
                       "--database), compare both table by table and print the comparison. Nothing is kept on "
                       "the server unless everything matches; the file is only read. No window opens."),
        QStringLiteral("address"));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("With --copy-to-server: the database file to copy instead of this "
                                                 "PC's own."),
                                  QStringLiteral("file"));
    parser.addOption(copyTo);
    parser.addOption(from);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error =
            parser.errorText().isEmpty() ? QStringLiteral("This program takes no arguments.") : parser.errorText();
        std::fprintf(stderr, "%s\nTry --help.\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(database)) {
        QString why;
        commandLineServer() = ServerAddress::fromUrl(parser.value(database), &why);
        if (!commandLineServer()) {
            std::fprintf(stderr, "%s\nTry --help.\n", qPrintable(why));
            return 2;
        }
    }
    if (parser.isSet(versionOption)) {
        std::printf("Bresnova Canteen %s\n", qPrintable(version()));
        return 0;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(copyTo)) {
        QString why;
        const std::optional<ServerAddress> target = ServerAddress::fromUrl(parser.value(copyTo), &why);
        if (!target) {
            std::fprintf(stderr, "%s\nTry --help.\n", qPrintable(why));
            return 2;
        }
        return copyToServer(parser.isSet(from) ? parser.value(from) : DBHelper::databasePath(), *target);
    }
    if (parser.isSet(from)) {
        std::fprintf(stderr, "--from names the file for --copy-to-server.\nTry --help.\n");
        return 2;
    }
    return std::nullopt;
}

std::optional<ServerAddress> MyApp::serverChosen()
{
    if (commandLineServer())
        return commandLineServer();
    const auto setting = [](const char *key) {
        return SettingsStore::value(QStringLiteral("database/") + QLatin1String(key)).value_or(QString()).trimmed();
    };
    if (setting("engine") == QLatin1String("server")) {
        ServerAddress a;
        a.host = setting("host");
        a.port = setting("port").isEmpty() ? -1 : setting("port").toInt();
        a.dbname = setting("dbname");
        a.user = setting("user");
        a.service = setting("service");
        return a;
    }
    if (setting("engine") == QLatin1String("file"))
        return std::nullopt;
    // A service chosen in the environment names a server on purpose; PGHOST and the like alone
    // do not, as other programs' settings often leave them set.
    const QString service = QString::fromLocal8Bit(qgetenv("PGSERVICE")).trimmed();
    if (!service.isEmpty()) {
        ServerAddress a;
        a.service = service;
        return a;
    }
    return std::nullopt;
}

void MyApp::chooseDatabase()
{
    if (const std::optional<ServerAddress> server = serverChosen())
        DBHelper::useEngine(Engines::postgres(*server));
    else
        DBHelper::useEngine(Engines::sqlite());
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
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { backUpAtClose(); });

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
// The error of a backup that failed as the program closed, until the next start has said it.
const QString kCloseFailureKey = QStringLiteral("backup/failedAtClose");

// Shown by a second start while the first copy finishes its last backup.
class ClosingWait {
public:
    ClosingWait()
    {
        m_label.setWindowTitle(QStringLiteral("Bresnova Canteen"));
        m_label.setText(QStringLiteral("Bresnova Canteen is still backing up; it starts in a moment"));
        m_label.setTextFormat(Qt::PlainText);
        m_label.setAccessibleName(m_label.text());
        m_label.setAlignment(Qt::AlignCenter);
        m_label.setMargin(24);
        m_label.setObjectName(QStringLiteral("closingWait"));
        m_label.setMinimumWidth(420);
        m_label.adjustSize();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_label.move(screen->availableGeometry().center() - m_label.rect().center());
        m_label.show();
    }

private:
    QLabel m_label;
};

// Shown while a file of an earlier version is brought up to date; closing it cancels.
class UpgradeWait : public QWidget {
public:
    explicit UpgradeWait(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
        setWindowTitle(QStringLiteral("Bresnova Canteen"));
        setObjectName(QStringLiteral("upgradeWait"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(12);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("upgradeProgress"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setMinimumWidth(420);
        layout->addWidget(m_label);
        m_bar = new QProgressBar(this);
        m_bar->setTextVisible(false);
        m_bar->setAccessibleName(QStringLiteral("Preparing the database"));
        layout->addWidget(m_bar);
        auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
        cancelButton->setAccessibleName(cancelButton->text());
        connect(cancelButton, &QPushButton::clicked, this, [this] { close(); });
        layout->addWidget(cancelButton, 0, Qt::AlignRight);
        cancelButton->setFocus();
        setProgress(0, 0);
        adjustSize();
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    void setProgress(qint64 done, qint64 total)
    {
        const QString text = QStringLiteral("Preparing the database: %1 of %2 rows").arg(done).arg(total);
        if (text == m_label->text())
            return;
        m_label->setText(text);
        m_label->setAccessibleName(text);
        // The bar counts in thousandths: a row count may pass what an int holds.
        m_bar->setRange(0, 1000);
        m_bar->setValue(total > 0 ? int(done * 1000 / total) : 0);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        m_cancel();
        QWidget::closeEvent(event);
    }

private:
    std::function<void()> m_cancel;
    QLabel *m_label;
    QProgressBar *m_bar;
};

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
    window->setWindowTitle(windowTitle());
    window->resize(1280, 800);
    // Wide enough for the registration card beside its banner.
    window->setMinimumSize(1100, 600);
    // What the database has to say about its file (it cannot use the faster write mode there)
    // goes to this window's notification bar, once the window runs.
    DBHelper::setNoticeHandler([shown = QPointer<Navigator>(window)](const QString &text) {
        if (!shown)
            return false;
        QTimer::singleShot(0, shown, [shown, text] { shown->notify(text); });
        return true;
    });
    // On a server, other counters' sales and edits reach the open screens as they are committed.
    if (DBHelper::engine()->isServer())
        new ServerEvents(DBHelper::engine(), window);
    watchServer(window);
    // Built under the window it is shown in, so its style sheets polish it once.
    window->stack(routes().value(initialRoute())(window));
    // A copy that could not be made as the program last closed is said once, now.
    if (const std::optional<QString> failure = SettingsStore::value(kCloseFailureKey)) {
        SettingsStore::remove(kCloseFailureKey);
        QTimer::singleShot(0, window, [window, text = *failure] {
            window->notify(QStringLiteral("The backup made when the program last closed failed: ") + text);
        });
    }
    return window;
}

QString MyApp::unreachableMark()
{
    return QStringLiteral(" — server unreachable");
}

QString MyApp::reachableAgainText()
{
    return QStringLiteral("The server is reachable again.");
}

void MyApp::watchServer(Navigator *window)
{
    // The title carries the mark as text, so a screen reader says it with the window's name.
    QObject::connect(ServerState::instance(), &ServerState::lost, window, [window] {
        window->setWindowTitle(windowTitle() + unreachableMark());
        // After the screen whose save found the server gone has said the same, not twice.
        QTimer::singleShot(0, window, [window] { window->notifications()->postOnce(DbError::unreachableText); });
    });
    QObject::connect(ServerState::instance(), &ServerState::back, window, [window] {
        window->setWindowTitle(windowTitle());
        window->notify(reachableAgainText());
    });
    if (DBHelper::engine()->isServer())
        new ServerWatch(DBHelper::engine(), ServerWatch::kIntervalMs, window);
}

bool MyApp::prepareDatabase()
{
    // A server is upgraded by the first counter that opens it, under its own lock.
    if (DBHelper::engine() && DBHelper::engine()->isServer())
        return true;
    const QString path = DBHelper::databasePath();
    if (DBHelper::isOpen() || !Schema::fileNeedsUpgrade(path))
        return true;
    struct Shared {
        std::atomic<qint64> done{0};
        std::atomic<qint64> total{0};
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> stopped{false};
    };
    auto shared = std::make_shared<Shared>();
    UpgradeWait wait([shared] { shared->cancel = true; });
    wait.show();
    QThread *worker = QThread::create([shared, path] {
        try {
            Schema::upgradeFile(path, [shared](qint64 done, qint64 total) {
                shared->done = done;
                shared->total = total;
                return !shared->cancel;
            });
        } catch (const Schema::Stopped &) {
            shared->stopped = true;
        }
        shared->finished = true;
    });
    worker->start();
    while (!shared->finished) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        wait.setProgress(shared->done, shared->total);
        QThread::msleep(10);
    }
    worker->wait();
    delete worker;
    return !shared->stopped;
}

void MyApp::backUpAtClose()
{
    // A second start meanwhile waits for this copy instead of being told the program runs, and
    // does not ask for the window to come back.
    const QString marker = closingMarkerPath();
    PrivateFiles::createEmptyIfMissing(marker);
    // The window goes before the copy is made, which takes seconds on years of data: hidden, and
    // the hiding handed to the window system now rather than after the copy.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Backup::waitForBackground();
    const Backup::Result r = Backup::atClose(Clock::now().date());
    if (!r.ok())
        SettingsStore::setValue(kCloseFailureKey, r.error);
    // Closing the connection folds the write-ahead log into the file and removes it: the file
    // alone then holds everything, should anyone copy it by hand.
    DBHelper::close();
    QFile::remove(marker);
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

QString MyApp::closingMarkerPath()
{
    return DBHelper::databasePath() + QStringLiteral(".closing");
}

namespace {

// Waits while the copy holding `lock` is closing; true once this start holds it.
bool waitForClosingCopy(QLockFile &lock, int waitMs)
{
    const QString marker = MyApp::closingMarkerPath();
    if (!QFile::exists(marker))
        return false;
    ClosingWait shown;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer sinceMarkerGone;
    while (waited.elapsed() < waitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (lock.tryLock(100))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        // The marker goes just before the closing copy lets go; if the lock stays held after
        // that, the copy holding it is not closing.
        if (QFile::exists(marker))
            sinceMarkerGone.invalidate();
        else if (!sinceMarkerGone.isValid())
            sinceMarkerGone.start();
        else if (sinceMarkerGone.elapsed() > 3000)
            return false;
    }
    return false;
}

} // namespace

std::unique_ptr<QLockFile> MyApp::claimDataFolder(int closingWaitMs)
{
    const QString path = lockFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    PrivateFiles::makeFolder(folder);
    auto lock = std::make_unique<QLockFile>(path);
    // Age alone never makes a lock stale: only a holder that is no longer running does.
    lock->setStaleLockTime(0);
    const auto claimed = [&lock] {
        // Holding the folder, no backup or restore of another copy is under way: whatever one
        // left half-done is of no use any more.
        QFile::remove(closingMarkerPath());
        Backup::removeLeftovers();
        return std::move(lock);
    };
    if (lock->tryLock(0))
        return claimed();
    if (lock->error() == QLockFile::LockFailedError && QFile::exists(closingMarkerPath())) {
        if (waitForClosingCopy(*lock, closingWaitMs))
            return claimed();
        if (QFile::exists(closingMarkerPath())) {
            Dialogs::inform(nullptr,
                            {QStringLiteral("Bresnova Canteen"),
                             QStringLiteral("Bresnova Canteen is still backing up; try again in a moment"), QString()});
            return nullptr;
        }
    }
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
    RaiseRequest::listen(raiseRequestPath(), window, [window] {
        // Not while closing: the window has gone for good.
        if (!QFile::exists(closingMarkerPath()))
            RaiseRequest::bringToFront(window);
    });
}
