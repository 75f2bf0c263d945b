/*
 * Builds the sign-up form inside an AuthBackdrop card: three required fields on the left (business
 * name, username, password), four optional ones on the right, and a Register button with a login
 * link below. Each field is made by _inputField, which also records its caption text, edit and
 * error label in m_fields; input(), errorUnder() and validate() all work from that list. Register
 * runs _register: it stops while busy or when validate() finds a required field missing, rejects a
 * username already in users, and otherwise inserts every field's trimmed text as a new user. On
 * success the page hands its place in the Navigator to a LoginPage; the login link simply closes
 * the page, and setBusy swaps the button label for a turning ring around the database work.
 */
#include "registration_page.h"

#include "database/db_helper.h"
#include "login_page.h"
#include "widgets/auth_backdrop.h"
#include "widgets/icon_font.h"
#include "widgets/leading_icon.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"

#include "widgets/field_limits.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The text validate() puts under each missing required field, and so what errorUnder() returns for
// it.
const QString kRequired = QStringLiteral("Required");
// Serves as the button's text and its accessible name; setBusy puts it back whenever the page
// stops being busy.
const QString kRegister = QStringLiteral("Register");
} // namespace

RegistrationPage::RegistrationPage(QWidget *parent)
    : QWidget(parent)
    , m_businessName(new QLineEdit)
    , m_username(new QLineEdit)
    , m_password(new QLineEdit)
    , m_fullName(new QLineEdit)
    , m_email(new QLineEdit)
    , m_mobile(new QLineEdit)
    , m_location(new QLineEdit)
{
    setObjectName(QStringLiteral("registrationPage"));
    // Each field takes the limits of its kind before it is laid out; the username uses the person
    // limits and the location the name limits, as the business name does.
    FieldLimits::apply(m_businessName, FieldLimits::kName);
    FieldLimits::apply(m_username, FieldLimits::kPerson);
    FieldLimits::apply(m_password, FieldLimits::kPassword);
    FieldLimits::apply(m_fullName, FieldLimits::kPerson);
    FieldLimits::apply(m_email, FieldLimits::kEmail);
    FieldLimits::apply(m_mobile, FieldLimits::kNumber);
    FieldLimits::apply(m_location, FieldLimits::kName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new AuthBackdrop(600, /*gradientBehindCard=*/false, this);
    outer->addWidget(backdrop);
    backdrop->card()->setStyleSheet(QStringLiteral("QWidget#card { background: white; border-radius: 16px; }"));
    QVBoxLayout *card = backdrop->cardLayout();
    card->setContentsMargins(36, 32, 36, 28);
    card->setSpacing(0);

    auto *heading = new QLabel(QStringLiteral("Create Account"));
    heading->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: bold; color: #263238;"));
    card->addWidget(heading);
    card->addSpacing(6);
    auto *subtitle = new QLabel(QStringLiteral("Enter your details to get started"));
    subtitle->setStyleSheet(QStringLiteral("font-size: 15px; color: #78909C;"));
    card->addWidget(subtitle);
    card->addSpacing(24);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // Both columns get stretch 1, so they share the card's width evenly, and each spaces its
    // fields 14 pixels apart.
    for (QVBoxLayout *column : {left, right}) {
        column->setSpacing(14);
        columns->addLayout(column, 1);
    }
    // The order of these calls is the order of m_fields, which validate() walks. Only these three
    // pass requiredField, so only they can show "Required".
    left->addWidget(_inputField(m_businessName, QStringLiteral("business"), QStringLiteral("Business Name"), false,
                                /*requiredField=*/true));
    left->addWidget(_inputField(m_username, QStringLiteral("person"), QStringLiteral("Username"), false,
                                /*requiredField=*/true));
    left->addWidget(_inputField(m_password, QStringLiteral("lock"), QStringLiteral("Password"), /*obscure=*/true,
                                /*requiredField=*/true));
    // The left column holds three fields and the right four; the stretch at the bottom of each
    // keeps the fields packed at the top, so the rows line up from the top down.
    left->addStretch(1);
    right->addWidget(_inputField(m_fullName, QStringLiteral("badge"), QStringLiteral("Full Name")));
    right->addWidget(_inputField(m_email, QStringLiteral("email"), QStringLiteral("Email")));
    right->addWidget(_inputField(m_mobile, QStringLiteral("phone"), QStringLiteral("Mobile")));
    right->addWidget(_inputField(m_location, QStringLiteral("location_on"), QStringLiteral("Location")));
    right->addStretch(1);
    card->addLayout(columns);
    card->addSpacing(26);

    m_register = new QPushButton(kRegister);
    m_register->setAccessibleName(kRegister);
    m_register->setMinimumHeight(48);
    m_register->setCursor(Qt::PointingHandCursor);
    m_register->setStyleSheet(QStringLiteral(
        "QPushButton { background: #546E7A; color: white; border: none; border-radius: 8px; font-size: 16px;"
        " font-weight: bold; }"
        "QPushButton:hover { background: #455A64; }"
        "QPushButton:pressed { background: #37474F; }"
        "QPushButton:disabled { background: #78909C; }"
        "QPushButton:focus { border: 2px solid #263238; }"));
    // While busy the label gives way to a turning ring.
    auto *ringLayout = new QHBoxLayout(m_register);
    ringLayout->setContentsMargins(0, 0, 0, 0);
    // The ring is a child of the button, centred in it by ringLayout. It stays hidden until
    // setBusy(true) clears the button text.
    m_ring = new ProgressRing(24, Qt::white, m_register);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->hide();
    card->addWidget(m_register);
    card->addSpacing(14);

    m_loginLink = new QPushButton(QStringLiteral("Already have an account? Login"));
    m_loginLink->setFlat(true);
    m_loginLink->setCursor(Qt::PointingHandCursor);
    m_loginLink->setStyleSheet(QStringLiteral("QPushButton { color: #1565C0; border: none; padding: 4px;"
                                              " text-decoration: underline; font-size: 14px; }"
                                              "QPushButton:hover { color: #0D47A1; }"
                                              "QPushButton:focus { color: #0D47A1; font-weight: bold; }"));
    card->addWidget(m_loginLink, 0, Qt::AlignHCenter);

    connect(m_register, &QPushButton::clicked, this, &RegistrationPage::_register);
    // Navigator::of gives null when the page is not inside a navigator; the click then does
    // nothing.
    connect(m_loginLink, &QPushButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::of(this))
            nav->close(this);
    });
    // Focusing the page puts the cursor in the first field, the business name.
    setFocusProxy(m_businessName);
}

// Wraps `edit` in a box with a caption above it and a hidden error line below it, reparenting the
// edit into the box. The Field is appended in call order, and `label` becomes the key input() and
// errorUnder() match on, so with two fields of the same label only the first could be found.
QWidget *RegistrationPage::_inputField(QLineEdit *edit, const QString &icon, const QString &label, bool obscure,
                                       bool requiredField)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    auto *caption = new QLabel(label, box);
    caption->setStyleSheet(QStringLiteral("color: #546E7A; font-size: 13px; font-weight: 600;"));
    // Links the caption to the edit it names.
    caption->setBuddy(edit);
    layout->addWidget(caption);

    edit->setParent(box);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(44);
    addLeadingIcon(edit, icon, QColor(0x60, 0x7D, 0x8B), 20);
    if (obscure)
        edit->setEchoMode(QLineEdit::Password);
    // Filled, curved and without a border line; focus shows as a tinted fill.
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: #F1F3F6; border: none; border-radius: 10px; padding: 0 12px 0 6px;"
                       " font-size: 15px; color: #263238; lineedit-password-character: 8226; }"
                       "QLineEdit:focus { background: #E8EAF6; }"));
    layout->addWidget(edit);

    // Starts empty and hidden; only validate() fills and shows it.
    auto *error = new QLabel(box);
    error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px; padding-left: 6px;"));
    error->hide();
    layout->addWidget(error);

    m_fields.append({label, edit, error, requiredField});
    return box;
}

// Walks m_fields in the order they were added and returns the first edit whose caption equals
// `label` exactly; null when none does.
QLineEdit *RegistrationPage::input(const QString &label) const
{
    for (const Field &f : m_fields) {
        if (f.label == label)
            return f.edit;
    }
    return nullptr;
}

// Gives the error text only while its label is shown, so a hidden label reads as empty; an unknown
// label also gives an empty string.
QString RegistrationPage::errorUnder(const QString &label) const
{
    for (const Field &f : m_fields) {
        if (f.label == label)
            return f.error->isVisible() ? f.error->text() : QString();
    }
    return {};
}

// Checks every field instead of stopping at the first gap, so all missing fields show their error
// at once; fields that pass, optional ones included, have their error cleared and hidden. For
// example, a business name of "   " passes, while a username of "   " is missing because its
// trimmed text is empty.
bool RegistrationPage::validate()
{
    bool ok = true;
    for (const Field &f : m_fields) {
        // Blanks alone pass; but a user name or password of blanks would be stored empty and could
        // never sign in, so those two are held to their trimmed text.
        const bool mustHaveText = f.edit == m_username || f.edit == m_password;
        const bool missing =
            f.required && (f.edit->text().isEmpty() || (mustHaveText && f.edit->text().trimmed().isEmpty()));
        f.error->setText(missing ? kRequired : QString());
        f.error->setVisible(missing);
        ok = ok && !missing;
    }
    return ok;
}

// m_busy is the flag _register tests; the button is disabled and its text cleared so that only the
// ring shows while the database work runs.
void RegistrationPage::setBusy(bool busy)
{
    m_busy = busy;
    m_register->setEnabled(!busy);
    m_register->setText(busy ? QString() : kRegister);
    m_ring->setVisible(busy);
}

void RegistrationPage::_register()
{
    // The busy test stops a second click from running a second registration; validate() shows its
    // errors before it returns false.
    if (m_busy || !validate())
        return;
    setBusy(true);
    try {
        // Trimmed, as it is stored below, so "  ann" and "ann" count as the same name.
        const QString username = m_username->text().trimmed();
        // A row found means the name is taken. setBusy(false) is needed here because this return
        // skips the one at the end.
        if (DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ? LIMIT 1"), {username})) {
            notify(this, QStringLiteral("Username already exists"));
            setBusy(false);
            return;
        }
        // Empty optional fields go in as empty text (a field's text is never a null string), not NULL.
        const auto text = [](const QLineEdit *edit) { return QVariant(edit->text().trimmed()); };
        DBHelper::insertUser({{QStringLiteral("business_name"), text(m_businessName)},
                              {QStringLiteral("username"), text(m_username)},
                              {QStringLiteral("password"), text(m_password)},
                              {QStringLiteral("full_name"), text(m_fullName)},
                              {QStringLiteral("email"), text(m_email)},
                              {QStringLiteral("mobile"), text(m_mobile)},
                              {QStringLiteral("location"), text(m_location)}});
        notify(this, QStringLiteral("Registration successful"));
        // The login screen that stacked this one stays below the new one.
        if (Navigator *nav = Navigator::of(this))
            nav->replace(this, new LoginPage);
    } catch (const DbError &e) {
        notify(this, QStringLiteral("Error: ") + e.text());
    }
    // Reached after a successful insert and after a DbError; only the duplicate-name path returns
    // earlier.
    setBusy(false);
}
