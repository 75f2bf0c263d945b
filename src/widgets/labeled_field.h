#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;

// A single-line text field with its label above it and an outlined border.
// The field's accessible name is the label.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    LabeledField(const QString &label, QWidget *parent = nullptr);
    // Around a text input that the screen already holds; the field takes it over.
    LabeledField(const QString &label, QLineEdit *edit, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    void setText(const QString &text) { m_edit->setText(text); }
    void setObscured(bool obscured);
    // An error line under the field ("Required"); empty text hides it.
    void setError(const QString &error);
    QString error() const;

private:
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QLabel *m_limit;
    // The last edit left something out that did not fit.
    bool m_refused = false;
};
