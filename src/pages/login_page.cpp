#include "login_page.h"

#include "HomePage.h"
#include "core/clock.h"
#include "database/background.h"
#include "database/backup.h"
#include "database/busy_wait.h"
#include "database/db_helper.h"
#include "forgot_password_page.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/settings_store.h"
#include "registration_page.h"
#include "widgets/auth_backdrop.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kSessionKey = QStringLiteral("username");

// The rights notice and the vendor's page are settings of the installation.
QString noticeText()
{
    return SettingsStore::value(QStringLiteral("vendor/notice"))
        .value_or(QStringLiteral("© 2026 Bresnova. All rights reserved."));
}
QUrl vendorUrl()
{
    return QUrl(SettingsStore::value(QStringLiteral("vendor/url")).value_or(QStringLiteral("https://bresnova.com")));
}
} // namespace

LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loginPage"));
    // With a remembered session this screen is replaced once the account is confirmed; its form
    // is built only when it stays.
    const std::optional<QString> stored = SettingsStore::value(kSessionKey);
    if (!stored) {
        buildForm();
        return;
    }
    // Most starts find the database free and look the account up here and now. One that another
    // program holds is waited for off the window thread, with the wait shown in the window.
    try {
        const BusyWait::GiveUpAtOnce quickly;
        if (!_checkSession())
            buildForm();
    } catch (const DbError &) {
        waitForAccount(*stored);
    }
}

void LoginPage::waitForAccount(const QString &username)
{
    // The window shows at once and says what it waits for: the account is looked up off the
    // window thread, where the database that another program holds keeps only the lookup waiting.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *waiting = new AuthBackdrop(420, /*gradientBehindCard=*/true, this);
    m_waiting = waiting;
    waiting->setCursor(Qt::BusyCursor);
    auto *ring = new ProgressRing(36);
    auto *line = new QLabel(QStringLiteral("Opening the database…"));
    line->setObjectName(QStringLiteral("waitingLine"));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setStyleSheet(QStringLiteral("font-size: 15px; color: #1A237E;"));
    waiting->cardLayout()->addWidget(ring, 0, Qt::AlignHCenter);
    waiting->cardLayout()->addWidget(line);
    outer->addWidget(waiting);

    // On a connection of its own, opened read-only in the worker that uses it.
    const QString path = DBHelper::databasePath();
    const int limitMs = BusyWait::limitMs();
    QPointer<LoginPage> self(this);
    Background::pool()->start([self, path, username, limitMs] {
        bool busy = false;
        QString busyText;
        try {
            WorkerConnection connection(path);
            QSqlDatabase db = connection.database();
            DBHelper::engine()->waitWhenBusy(db, limitMs);
            QSqlQuery q(connection.database());
            if (!q.prepare(QStringLiteral("SELECT 1 FROM users WHERE username = ? LIMIT 1")))
                throw DbError(q.lastError());
            q.addBindValue(username);
            if (!q.exec())
                throw DbError(q.lastError());
        } catch (const DbError &e) {
            busy = e.kind() == DbError::Kind::Busy;
            busyText = e.text();
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, busy, busyText] {
                if (!self)
                    return;
                if (busy) {
                    self->buildForm();
                    notify(self, busyText);
                    return;
                }
                // Read again on the program's own connection, which opens (or creates) the file
                // and says what is wrong with one that cannot be read.
                if (!self->_checkSession())
                    self->buildForm();
            },
            Qt::QueuedConnection);
    });
}

void LoginPage::buildForm()
{
    if (m_username)
        return;
    delete m_waiting;
    m_waiting = nullptr;
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    if (!outer)
        outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new AuthBackdrop(420, /*gradientBehindCard=*/true, this);
    outer->addWidget(backdrop);
    QVBoxLayout *card = backdrop->cardLayout();

    auto *heading = new QLabel(QStringLiteral("Login"));
    heading->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: bold; color: #1A237E;"));
    heading->setAlignment(Qt::AlignCenter);
    card->addWidget(heading);

    m_username = new LabeledField(QStringLiteral("Username"));
    m_password = new LabeledField(QStringLiteral("Password"));
    m_password->setObscured(true);
    FieldLimits::apply(m_username->edit(), FieldLimits::kPerson);
    FieldLimits::apply(m_password->edit(), FieldLimits::kPassword);
    card->addWidget(m_username);
    card->addWidget(m_password);

    m_login = new QPushButton(QStringLiteral("Login"));
    m_login->setMinimumHeight(44);
    m_login->setCursor(Qt::PointingHandCursor);
    m_login->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0A1931; color: white; border: none; border-radius: 6px; font-size: 15px;"
        " font-weight: bold; } QPushButton:hover { background: #15305A; }"
        " QPushButton:focus { border: 2px solid #5C6BC0; }"));
    card->addWidget(m_login);

    auto *links = new QHBoxLayout;
    m_register = new QPushButton(QStringLiteral("Register New Account"));
    m_forgot = new QPushButton(QStringLiteral("Forgot Password?"));
    for (QPushButton *b : {m_register, m_forgot}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { color: #3F51B5; border: none; padding: 4px; }"
                                        "QPushButton:hover { text-decoration: underline; }"
                                        "QPushButton:focus { text-decoration: underline; }"));
    }
    links->addWidget(m_register);
    links->addStretch(1);
    links->addWidget(m_forgot);
    card->addLayout(links);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("rightsNotice"));
    m_notice->setText(
        QStringLiteral("<a href=\"#\" style=\"color:#1565C0;\">%1</a>").arg(noticeText().toHtmlEscaped()));
    m_notice->setAccessibleName(noticeText());
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_notice->setCursor(Qt::PointingHandCursor);
    m_notice->setStyleSheet(QStringLiteral("font-size: 12px;"));
    connect(m_notice, &QLabel::linkActivated, this, &LoginPage::openVendorPage);
    card->addWidget(m_notice);

    // Only the button signs in; Enter in a field does not.
    connect(m_login, &QPushButton::clicked, this, &LoginPage::_login);
    connect(m_register, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->stack(new RegistrationPage);
    });
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->stack(new ForgotPasswordPage);
    });

    setFocusProxy(m_username->edit());
}

bool LoginPage::_checkSession()
{
    const std::optional<QString> stored = SettingsStore::value(kSessionKey);
    if (!stored)
        return false;
    // A stored name resumes the session only while an account with exactly that name exists.
    bool exists = false;
    try {
        exists = DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ? LIMIT 1"), {*stored})
                     .has_value();
    } catch (const DbError &error) {
        if (error.kind() == DbError::Kind::Busy && BusyWait::givingUpAtOnce())
            throw; // the caller waits for the lock elsewhere
        // Shown once the screen is in its window; an unreadable file may be mended from a backup.
        const bool unreadable = error.unreadable();
        const QString text = error.text();
        QTimer::singleShot(0, this, [this, unreadable, text] {
            notify(this, text);
            if (unreadable)
                offerRestore([this] { _checkSession(); });
        });
        return false;
    }
    if (!exists) {
        SettingsStore::remove(kSessionKey);
        return false;
    }
    // Replace once this screen is on the window's stack.
    QTimer::singleShot(0, this, &LoginPage::openMainWindow);
    return true;
}

void LoginPage::openMainWindow()
{
    // The first sign-in of the day leaves a copy of the database behind, made on the side. One
    // that cannot be made (a full disk) is said in the window, once: it is tried again at every
    // sign-in of the day.
    QPointer<Navigator> window = Navigator::of(this);
    Backup::startDailyInBackground(Clock::now().date(), [window](const Backup::Result &r) {
        if (!window || window->property("backupFailureSaid").toBool())
            return;
        window->setProperty("backupFailureSaid", true);
        window->notify(QStringLiteral("Automatic backup failed: ") + r.error);
    });
    if (Navigator *nav = Navigator::of(this))
        nav->replace(this, new HomePage(nav));
    else
        buildForm(); // nowhere to go: this screen stays and needs its form
}

void LoginPage::offerRestore(std::function<void()> restored)
{
    if (m_restoring)
        return;
    // Finding the copy checks whole files, seconds on years of data: a worker looks while this
    // screen waits, disabled.
    m_restoring = true;
    setEnabled(false);
    setCursor(Qt::BusyCursor);
    const QDate today = Clock::now().date();
    QPointer<LoginPage> self(this);
    QThread *thread = QThread::create([self, today, restored = std::move(restored)]() mutable {
        const std::optional<Backup::Copy> copy = Backup::newest(today);
        QMetaObject::invokeMethod(
            qApp,
            [self, copy, restored = std::move(restored)]() mutable {
                if (!self)
                    return;
                if (!copy) {
                    self->stopWaiting();
                    return;
                }
                self->askToRestore(copy->path, copy->date, std::move(restored));
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LoginPage::stopWaiting()
{
    m_restoring = false;
    setEnabled(true);
    unsetCursor();
    if (m_login)
        m_login->setFocus();
}

void LoginPage::askToRestore(const QString &path, const QDate &date, std::function<void()> restored)
{
    const QString question = QStringLiteral("The database cannot be read. Restore the backup of ")
                             + date.toString(QStringLiteral("dd/MM/yyyy"))
                             + QStringLiteral("? The unreadable file is kept in the backups folder.");
    if (!Dialogs::confirm(this, {QStringLiteral("Restore backup"), question, QString()})) {
        stopWaiting();
        return;
    }
    // Reading and checking whole files takes seconds on years of data: a worker does it while
    // this screen waits, disabled. Only the rename and reopening happen here, and only while the
    // screen still exists; otherwise the prepared copy is dropped and nothing changes.
    const QDate today = Clock::now().date();
    QPointer<LoginPage> self(this);
    QThread *thread = QThread::create([self, path, today, restored = std::move(restored)]() mutable {
        const Backup::PreparedRestore prepared = Backup::prepareRestore(path, today);
        QMetaObject::invokeMethod(
            qApp,
            [self, path, prepared, restored = std::move(restored)] {
                if (!self) {
                    Backup::abandonRestore(prepared);
                    return;
                }
                const Backup::Result r = Backup::finishRestore(prepared);
                self->stopWaiting();
                notify(self, r.ok() ? QStringLiteral("Database restored from ") + QFileInfo(path).fileName()
                                    : QStringLiteral("Failed: ") + r.error);
                if (r.ok() && restored)
                    restored();
            },
            Qt::QueuedConnection);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LoginPage::_login()
{
    const QString username = m_username->text().trimmed();
    const QString password = m_password->text().trimmed();
    if (username.isEmpty() || password.isEmpty()) {
        notify(this, QStringLiteral("Username and Password cannot be empty"));
        return;
    }
    try {
        if (!DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ? LIMIT 1"), {username})) {
            notify(this, QStringLiteral("Username does not exist"));
            return;
        }
        const std::optional<Record> user = DBHelper::getUser(username, password);
        if (!user) {
            notify(this, QStringLiteral("Incorrect password"));
            return;
        }
        if (const SettingsStore::Written stored =
                SettingsStore::setValue(kSessionKey, textOf(*user, QStringLiteral("username")));
            !stored) {
            notify(this, QStringLiteral("Failed: ") + stored.error);
            return;
        }
    } catch (const DbError &error) {
        // Said in words the operator can act on; the screen stays for another try.
        notify(this, error.text());
        if (error.unreadable())
            offerRestore();
        return;
    }
    openMainWindow();
}

void LoginPage::openVendorPage()
{
    const QUrl url = vendorUrl();
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        Opener::open(url);
}
