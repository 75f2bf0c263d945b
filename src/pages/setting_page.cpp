#include "setting_page.h"

#include "database/db_helper.h"
#include "platform/settings_store.h"
#include "widgets/card.h"
#include "widgets/icon_font.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/progress_ring.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_ring(new ProgressRing(44))
{
    setObjectName(QStringLiteral("settingsPage"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_ring, 1, Qt::AlignCenter);
    _loadUserData();
}

void SettingsPage::_loadUserData()
{
    const std::optional<QString> stored = SettingsStore::value(QStringLiteral("username"));
    if (!stored)
        return; // stays loading
    std::optional<Record> row;
    try {
        row = DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ? LIMIT 1"), {*stored});
    } catch (const DbError &) {
        return; // stays loading until another rail entry is chosen
    }
    businessNameController = new QLineEdit;
    usernameController = new QLineEdit;
    m_fullName = new QLineEdit;
    m_email = new QLineEdit;
    m_mobile = new QLineEdit;
    m_location = new QLineEdit;
    m_inputs = {{QStringLiteral("Business Name"), businessNameController},
                {QStringLiteral("Username"), usernameController},
                {QStringLiteral("Full Name"), m_fullName},
                {QStringLiteral("Email"), m_email},
                {QStringLiteral("Mobile"), m_mobile},
                {QStringLiteral("Location"), m_location}};
    if (row) {
        m_accountId = row->value(QStringLiteral("id")).toLongLong();
        businessNameController->setText(textOf(*row, QStringLiteral("business_name")));
        usernameController->setText(textOf(*row, QStringLiteral("username")));
        m_fullName->setText(textOf(*row, QStringLiteral("full_name")));
        m_email->setText(textOf(*row, QStringLiteral("email")));
        m_mobile->setText(textOf(*row, QStringLiteral("mobile")));
        m_location->setText(textOf(*row, QStringLiteral("location")));
    }
    m_loading = false;
    buildForm();
}

QWidget *SettingsPage::_buildTextField(const QString &label, QLineEdit *edit, bool readOnly)
{
    auto *field = new LabeledField(label, edit);
    edit->setReadOnly(readOnly);
    if (readOnly)
        edit->setFocusPolicy(Qt::ClickFocus);
    return field;
}

void SettingsPage::buildForm()
{
    delete m_ring;
    m_ring = nullptr;
    m_layout->addWidget(new TitleBar(QStringLiteral("Settings"), this, /*backArrow=*/false, this));

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // its fields take the focus and scroll it into view
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("settingsHolder"));
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#settingsScroll, QWidget#settingsHolder { background: transparent; }"));
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 24, 0, 24);

    QFrame *panel = makeCard(QStringLiteral("profilePanel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(14);
    auto *fields = new QWidget;
    fields->setFixedWidth(500);
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->setSpacing(14);
    for (const auto &[label, edit] : std::as_const(m_inputs))
        fieldsLayout->addWidget(_buildTextField(label, edit, /*readOnly=*/edit == usernameController));
    fieldsLayout->addSpacing(20 - fieldsLayout->spacing());

    m_save = new QPushButton(IconFont::icon(QStringLiteral("save"), Qt::white, 20), QStringLiteral("Save Changes"));
    m_save->setProperty("raised", true);
    m_save->setIconSize(QSize(20, 20));
    m_save->setMinimumHeight(44);
    m_save->setCursor(Qt::PointingHandCursor);
    fieldsLayout->addWidget(m_save);
    column->addWidget(fields);

    centre->addStretch(1);
    centre->addWidget(panel, 0, Qt::AlignTop);
    centre->addStretch(1);
    scroll->setWidget(holder);
    m_layout->addWidget(scroll, 1);

    connect(m_save, &QPushButton::clicked, this, &SettingsPage::_saveProfile);
}

QLineEdit *SettingsPage::input(const QString &label) const
{
    for (const auto &[name, edit] : m_inputs) {
        if (name == label)
            return edit;
    }
    return nullptr;
}

void SettingsPage::_saveProfile()
{
    if (!m_accountId)
        return;
    try {
        // Exactly as typed: blanks are kept and nothing is tested for emptiness.
        DBHelper::exec(QStringLiteral("UPDATE users SET business_name = ?, full_name = ?, email = ?, mobile = ?, "
                                      "location = ? WHERE id = ?"),
                       {businessNameController->text(), m_fullName->text(), m_email->text(), m_mobile->text(),
                        m_location->text(), *m_accountId});
    } catch (const DbError &) {
        return; // no message; the fields keep their texts
    }
    if (isVisible())
        notify(this, QStringLiteral("Profile updated successfully ✅"));
}
