#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class ProgressRing;

// Creates a local account: the business profile and the credentials the login screen tests.
class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationPage(QWidget *parent = nullptr);

    // The text input labelled `label` ("Username"), or null.
    QLineEdit *input(const QString &label) const;
    // The error line under that field ("Required"), empty when none is shown.
    QString errorUnder(const QString &label) const;
    QPushButton *registerButton() const { return m_register; }
    QPushButton *loginLink() const { return m_loginLink; }
    bool isBusy() const { return m_busy; }

private slots:
    void _register();

private:
    struct Field {
        QString label;
        QLineEdit *edit;
        QLabel *error;
        bool required;
    };

    QWidget *_inputField(QLineEdit *edit, const QString &icon, const QString &label, bool obscure = false,
                         bool requiredField = false);
    bool validate();
    void setBusy(bool busy);

    QLineEdit *m_businessName;
    QLineEdit *m_username;
    QLineEdit *m_password;
    QLineEdit *m_fullName;
    QLineEdit *m_email;
    QLineEdit *m_mobile;
    QLineEdit *m_location;
    QList<Field> m_fields;
    QPushButton *m_register = nullptr;
    ProgressRing *m_ring = nullptr;
    QPushButton *m_loginLink = nullptr;
    bool m_busy = false;
};
