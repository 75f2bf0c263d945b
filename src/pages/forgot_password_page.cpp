/*
 * Resets a forgotten password in two steps. First the entered user name picks a row from the users
 * table, and the typed mobile and email must match what that row stores. Only then does the page
 * show the new-password field and the Update button. The state lives in m_userFound,
 * m_passwordUpdated and m_foundUser, and redraw() must follow every change to turn those flags
 * into visibility. A stored update shows a success line and starts a one-second single-shot timer
 * that closes the screen through its Navigator.
 */
#include "forgot_password_page.h"

#include "database/db_helper.h"
#include "widgets/card.h"
#include "widgets/icon_font.h"
#include "widgets/field_limits.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both action buttons share this look: a white icon drawn at 20 px to match the icon size, and a
// 42 px minimum height.
QPushButton *raisedButton(const QString &text, const QString &icon)
{
    auto *button = new QPushButton(IconFont::icon(icon, Qt::white, 20), text);
    button->setProperty("raised", true);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

ForgotPasswordPage::ForgotPasswordPage(QWidget *parent)
    : QWidget(parent)
    , m_titleBar(new TitleBar(QStringLiteral("Forgot Password"), this, /*backArrow=*/true, this))
    , m_username(new LabeledField(QStringLiteral("Enter Username")))
    , m_mobile(new LabeledField(QStringLiteral("Mobile")))
    , m_email(new LabeledField(QStringLiteral("Email")))
    , m_newPassword(new LabeledField(QStringLiteral("Enter New Password")))
    , m_find(raisedButton(QStringLiteral("Find User"), QStringLiteral("person_search")))
    , m_update(raisedButton(QStringLiteral("Update Password"), QStringLiteral("lock_reset")))
    , m_updatedLine(new QLabel(QStringLiteral("✅ Password updated! Redirecting to login...")))
{
    setObjectName(QStringLiteral("forgotPasswordPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(0);
    outer->addWidget(m_titleBar);

    // The form sits on a white card, 24 px in from the edges, at the left.
    QFrame *card = makeCard(QStringLiteral("resetCard"));
    card->setFixedWidth(520);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 28);
    column->setSpacing(16);

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(10);
    auto *badge = new QLabel;
    badge->setPixmap(IconFont::icon(QStringLiteral("lock_reset"), QColor(0x3F, 0x51, 0xB5), 30).pixmap(30, 30));
    headingRow->addWidget(badge);
    auto *heading = new QLabel(QStringLiteral("Recover / Reset Password"));
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #1A237E;"));
    headingRow->addWidget(heading, 1);
    column->addLayout(headingRow);
    column->addSpacing(4);
    m_newPassword->setObscured(true);
    FieldLimits::apply(m_username->edit(), FieldLimits::kPerson);
    FieldLimits::apply(m_mobile->edit(), FieldLimits::kNumber);
    FieldLimits::apply(m_email->edit(), FieldLimits::kEmail);
    FieldLimits::apply(m_newPassword->edit(), FieldLimits::kPassword);
    for (QWidget *w : {static_cast<QWidget *>(m_username), static_cast<QWidget *>(m_mobile),
                       static_cast<QWidget *>(m_email), static_cast<QWidget *>(m_newPassword)})
        column->addWidget(w);
    column->addSpacing(4);
    column->addWidget(m_find, 0, Qt::AlignLeft);
    column->addWidget(m_update, 0, Qt::AlignLeft);
    m_updatedLine->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 15px; font-weight: 600;"));
    column->addWidget(m_updatedLine);

    auto *area = new QVBoxLayout;
    area->setContentsMargins(24, 24, 24, 24);
    area->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    area->addStretch(1);
    outer->addLayout(area, 1);

    // The one-second delay leaves the success line on screen before the page closes.
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(1000);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Only while this screen is still on the window; close() ignores a screen it does not hold.
        if (Navigator *nav = Navigator::of(this))
            nav->close(this);
    });
    connect(m_find, &QPushButton::clicked, this, &ForgotPasswordPage::_checkUser);
    connect(m_update, &QPushButton::clicked, this, &ForgotPasswordPage::_updatePassword);
    setFocusProxy(m_username->edit());
    // With both flags false at start, only Find shows; the new-password field, the Update button
    // and the success line stay hidden.
    redraw();
}

// Find and the second step never show together, so each click starts from one clear state.
void ForgotPasswordPage::redraw()
{
    m_find->setVisible(!m_userFound);
    m_newPassword->setVisible(m_userFound);
    m_update->setVisible(m_userFound);
    m_updatedLine->setVisible(m_passwordUpdated);
}

void ForgotPasswordPage::_checkUser()
{
    const QString username = m_username->text().trimmed();
    const QString mobile = m_mobile->text().trimmed();
    const QString email = m_email->text().trimmed();
    std::optional<Record> row;
    try {
        // Only the user name selects the row; mobile and email are compared in code below.
        row = DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), {username});
    } catch (const DbError &error) {
        notify(this, QStringLiteral("Failed: ") + error.text()); // the screen stays as it was
        return;
    }
    // NULL reads as empty text; an account without any contact detail cannot be confirmed.
    bool confirmed = false;
    // Both trimmed fields must match exactly. For example, stored mobile "555" and empty email
    // confirm only when the input is "555" with an empty email. A row storing neither is never
    // confirmed, even with both inputs empty.
    if (row) {
        const QString storedMobile = textOf(*row, QStringLiteral("mobile")).trimmed();
        const QString storedEmail = textOf(*row, QStringLiteral("email")).trimmed();
        confirmed =
            (!storedMobile.isEmpty() || !storedEmail.isEmpty()) && storedMobile == mobile && storedEmail == email;
    }
    if (confirmed) {
        m_foundUser = row;
        m_userFound = true;
        m_passwordUpdated = false;
        redraw();
        m_newPassword->edit()->setFocus();
        return;
    }
    // A failed check drops any earlier match, so a stale user cannot be updated afterwards.
    m_foundUser.reset();
    m_userFound = false;
    m_passwordUpdated = false;
    redraw();
    notify(this, QStringLiteral("User not found!"));
}

void ForgotPasswordPage::_updatePassword()
{
    // Update is hidden without a confirmed user, yet the slot still checks, since it can be
    // reached while no match is held.
    if (!m_foundUser)
        return;
    // Trimming makes an all-space password count as empty, and drops outer spaces from the one
    // stored.
    const QString password = m_newPassword->text().trimmed();
    if (password.isEmpty()) {
        notify(this, QStringLiteral("Please enter new password"));
        return;
    }
    try {
        // The target is the user name from the confirmed row, not the field's current text, so
        // editing the field after Find changes nothing.
        DBHelper::exec(QStringLiteral("UPDATE users SET password = ? WHERE username = ?"),
                       {DBHelper::hashPassword(password), m_foundUser->value(QStringLiteral("username"))});
    } catch (const DbError &error) {
        notify(this, QStringLiteral("Failed: ") + error.text()); // still found, nothing stored
        return;
    }
    // Clearing the match hides the update step and brings Find back, while the success line shows
    // until the timer closes the screen.
    m_passwordUpdated = true;
    m_userFound = false;
    m_foundUser.reset();
    redraw();
    notify(this, QStringLiteral("Password updated successfully!"));
    m_closeTimer.start();
}
