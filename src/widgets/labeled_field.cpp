#include "labeled_field.h"

#include "field_limits.h"

#include "core/text_limit.h"

#include <QLabel>
#include <QVBoxLayout>
#include <utility>

LabeledField::LabeledField(const QString &label, QWidget *parent)
    : LabeledField(label, new QLineEdit, parent)
{
}

LabeledField::LabeledField(const QString &label, QLineEdit *edit, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_edit(edit)
    , m_error(new QLabel(this))
{
    m_edit->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label->setStyleSheet(QStringLiteral("color: #555; font-size: 13px;"));
    m_label->setBuddy(m_edit);
    m_edit->setAccessibleName(label);
    m_edit->setMinimumHeight(40);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #9E9E9E; border-radius: 4px; padding: 0 10px;"
                                         " background: white; font-size: 15px; lineedit-password-character: 8226; }"
                                         "QLineEdit:focus { border: 2px solid #3F51B5; }"
                                         "QLineEdit:read-only { background: #F5F5F5; color: #616161; }"));
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
    m_error->hide();
    // Never the toolkit's hidden 32,767: a screen that wants another limit sets its own.
    if (FieldLimits::of(m_edit) < 0)
        FieldLimits::apply(m_edit, FieldLimits::kText);
    m_limit = new QLabel(this);
    m_limit->setObjectName(QStringLiteral("fieldLimit"));
    m_limit->setTextFormat(Qt::PlainText);
    m_limit->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    m_limit->hide();
    // Typing stops at the limit; the operator is told why instead of losing keystrokes unseen.
    // A character that does not fit whole (an emoji with its modifier one short of the limit)
    // is left out, and that is told too.
    const auto showLimit = [this](bool shown) {
        const int limit = FieldLimits::of(m_edit);
        if (shown)
            m_limit->setText(QStringLiteral("At most ") + QString::number(limit) + QStringLiteral(" characters"));
        m_limit->setVisible(shown);
    };
    // (The refusal comes first, then the change of text that leaves the character out.)
    connect(m_edit, &QLineEdit::textChanged, this, [this, showLimit](const QString &text) {
        showLimit(std::exchange(m_refused, false) || textlimit::characterCount(text) >= FieldLimits::of(m_edit));
    });
    if (auto *limit = qobject_cast<const CharacterLimit *>(m_edit->validator()))
        connect(limit, &CharacterLimit::refused, this, [this] { m_refused = true; });
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
    layout->addWidget(m_limit);
}

void LabeledField::setObscured(bool obscured)
{
    m_edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

void LabeledField::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

QString LabeledField::error() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}
