#include "login_page.h"

#include "HomePage.h"
#include "core/clock.h"
#include "database/backup.h"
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

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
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
    // With a remembered session this screen is replaced at once; its form is built only when it stays.
    if (!_checkSession())
        buildForm();
}

void LoginPage::buildForm()
{
    if (m_username)
        return;
    auto *outer = new QVBoxLayout(this);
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
    // The first sign-in of the day leaves a copy of the database behind, made on the side.
    Backup::startDailyInBackground(Clock::now().date());
    if (Navigator *nav = Navigator::of(this))
        nav->replace(this, new HomePage(nav));
    else
        buildForm(); // nowhere to go: this screen stays and needs its form
}

void LoginPage::offerRestore(std::function<void()> restored)
{
    if (m_restoring)
        return;
    const std::optional<Backup::Copy> copy = Backup::newest();
    if (!copy)
        return;
    const QString question = QStringLiteral("The database cannot be read. Restore the backup of ")
                             + copy->date.toString(QStringLiteral("dd/MM/yyyy"))
                             + QStringLiteral("? The unreadable file is kept in the backups folder.");
    if (!Dialogs::confirm(this, {QStringLiteral("Restore backup"), question, QString()}))
        return;
    // Reading and checking whole files takes seconds on years of data: a worker does it while
    // this screen waits, disabled. Only the rename and reopening happen here, and only while the
    // screen still exists; otherwise the prepared copy is dropped and nothing changes.
    m_restoring = true;
    setEnabled(false);
    setCursor(Qt::BusyCursor);
    const QString path = copy->path;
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
                self->m_restoring = false;
                self->setEnabled(true);
                self->unsetCursor();
                if (self->m_login)
                    self->m_login->setFocus();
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
        if (!SettingsStore::setValue(kSessionKey, textOf(*user, QStringLiteral("username"))))
            return;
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
