#pragma once

#include <QWidget>

class LabeledField;
class QLabel;
class QPushButton;

// The sign-in screen; the program's first screen.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    LabeledField *usernameField() const { return m_username; }
    LabeledField *passwordField() const { return m_password; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *registerButton() const { return m_register; }
    QPushButton *forgotButton() const { return m_forgot; }
    QLabel *rightsNotice() const { return m_notice; }

private slots:
    void _checkSession();
    void _login();

private:
    void openVendorPage();
    // When the database cannot be read: offers the newest good backup; true once restored.
    bool offerRestore();
    void openMainWindow();

    LabeledField *m_username;
    LabeledField *m_password;
    QPushButton *m_login;
    QPushButton *m_register;
    QPushButton *m_forgot;
    QLabel *m_notice;
};
