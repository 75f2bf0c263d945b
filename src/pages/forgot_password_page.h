#pragma once

#include "core/record.h"

#include <QTimer>
#include <QWidget>
#include <optional>

class LabeledField;
class QLabel;
class QPushButton;
class TitleBar;

// Sets a new password for an account confirmed by its user name and stored contact details.
class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordPage(QWidget *parent = nullptr);

    TitleBar *titleBar() const { return m_titleBar; }
    LabeledField *usernameField() const { return m_username; }
    LabeledField *mobileField() const { return m_mobile; }
    LabeledField *emailField() const { return m_email; }
    LabeledField *newPasswordField() const { return m_newPassword; }
    QPushButton *findButton() const { return m_find; }
    QPushButton *updateButton() const { return m_update; }
    QLabel *updatedLine() const { return m_updatedLine; }
    bool userFound() const { return m_userFound; }
    bool passwordUpdated() const { return m_passwordUpdated; }

private slots:
    void _checkUser();
    void _updatePassword();

private:
    void redraw();

    TitleBar *m_titleBar;
    LabeledField *m_username;
    LabeledField *m_mobile;
    LabeledField *m_email;
    LabeledField *m_newPassword;
    QPushButton *m_find;
    QPushButton *m_update;
    QLabel *m_updatedLine;
    std::optional<Record> m_foundUser;
    bool m_userFound = false;
    bool m_passwordUpdated = false;
    // Owned by the screen, so it dies with it when the screen is closed first.
    QTimer m_closeTimer;
};
