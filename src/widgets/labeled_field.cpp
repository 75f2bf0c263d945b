#include "labeled_field.h"

#include <QLabel>
#include <QVBoxLayout>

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
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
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
