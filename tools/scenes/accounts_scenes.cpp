/*
 * Registers three account-related scenes. Each builds its window through the shared helpers and
 * drives the pages as a user would, by clicking their buttons and setting field text. A click on a
 * page's button pushes the next page, so each step reads the new page back from top() and casts it
 * before filling it in.
 */
#include "../scene.h"

#include "HomePage.h"
#include "pages/forgot_password_page.h"
#include "pages/login_page.h"
#include "pages/registration_page.h"
#include "platform/settings_store.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {
// Builds a window whose only screen is a fresh login page, and gives it 100 ms to lay out before
// any button on it is clicked.
Navigator *loginWindow()
{
    Navigator *w = windowWith(new LoginPage);
    settle(100);
    return w;
}

// Part of the form typed in; the fields still empty show their icons.
SceneRegistrar registration{
    {QStringLiteral("account_registration"), [] {
         Navigator *w = loginWindow();
         // The click pushes the registration page, which is why top() is read again and cast on
         // the next line.
         qobject_cast<LoginPage *>(w->top())->registerButton()->click();
         auto *page = qobject_cast<RegistrationPage *>(w->top());
         page->input(QStringLiteral("Business Name"))->setText(QStringLiteral("Sunrise Canteen"));
         page->input(QStringLiteral("Username"))->setText(QStringLiteral("asha"));
         page->input(QStringLiteral("Password"))->setText(QStringLiteral("secret12"));
         page->input(QStringLiteral("Full Name"))->setText(QStringLiteral("Asha Verma"));
         page->input(QStringLiteral("Email"))->setText(QStringLiteral("asha@example.com"));
         return w;
     }}};

// The account is confirmed; the new password is being typed.
SceneRegistrar reset{{QStringLiteral("account_password_reset"), [] {
                          Navigator *w = signedInWindow();
                          // The sample account exists; show the reset screen over a signed-out login screen.
                          SettingsStore::remove(QStringLiteral("username"));
                          // replace() puts the login page where the home screen was rather than
                          // stacking it on top, and the admin account created by signedInWindow
                          // stays in the database.
                          w->replace(w->top(), new LoginPage);
                          settle(100);
                          qobject_cast<LoginPage *>(w->top())->forgotButton()->click();
                          auto *page = qobject_cast<ForgotPasswordPage *>(w->top());
                          page->usernameField()->setText(QStringLiteral("admin"));
                          page->mobileField()->setText(QStringLiteral("9876543210"));
                          page->emailField()->setText(QStringLiteral("asha@example.com"));
                          // Find is clicked before the new password is typed, so the new-password
                          // field is filled only after the lookup for admin has run.
                          page->findButton()->click();
                          page->newPasswordField()->setText(QStringLiteral("newpass"));
                          return w;
                      }}};

SceneRegistrar settings{{QStringLiteral("account_settings"), [] {
                             Navigator *w = signedInWindow();
                             settle(100);
                             // If the top screen is not a HomePage, the window is returned signed
                             // in with no screen chosen. The same index goes to choose() and
                             // railButton(), so the rail scrolls the chosen screen's button into
                             // view.
                             if (auto *home = qobject_cast<HomePage *>(w->top())) {
                                 home->choose(14);
                                 settle(100);
                                 home->rail()->ensureWidgetVisible(home->railButton(14));
                             }
                             return w;
                         }}};
} // namespace
