#pragma once

#include <functional>

#include <QWidget>

class LabeledField;
class QDate;
class QLabel;
class QPushButton;

// The sign-in screen; the program's first screen.
class LoginPage : public QWidget {
    Q_OBJECT
public:
    // True while a restore offered here is being read and checked.
    bool restoring() const { return m_restoring; }
    explicit LoginPage(QWidget *parent = nullptr);

    LabeledField *usernameField() const { return m_username; }
    LabeledField *passwordField() const { return m_password; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *registerButton() const { return m_register; }
    QPushButton *forgotButton() const { return m_forgot; }
    QLabel *rightsNotice() const { return m_notice; }
    // Shown, in place of the form, while a remembered session waits for the database.
    QWidget *waitingView() const { return m_waiting; }

private slots:
    // True when a remembered session is resumed (this screen is then replaced at once).
    bool _checkSession();
    void _login();

private:
    void buildForm();
    // With a remembered session: shows that the database is being opened while the account is
    // looked up, then resumes the session or builds the form.
    void waitForAccount(const QString &username);
    void openVendorPage();
    // When the database cannot be read: finds the newest good backup, offers it and restores it,
    // the reading and checking off the window thread while this screen waits; `restored` runs
    // once it is back in place.
    void offerRestore(std::function<void()> restored = {});
    void askToRestore(const QString &path, const QDate &date, std::function<void()> restored);
    void stopWaiting();
    void openMainWindow();

    LabeledField *m_username = nullptr;
    LabeledField *m_password = nullptr;
    QPushButton *m_login = nullptr;
    QPushButton *m_register = nullptr;
    QPushButton *m_forgot = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_waiting = nullptr;
    bool m_restoring = false;
};
