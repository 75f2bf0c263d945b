// Registration, password reset and the profile screen, driven through their real widgets.
#include "support/engine_statements.h"
#include "support/test_env.h"

#include "HomePage.h"
#include "database/db_helper.h"
#include "pages/forgot_password_page.h"
#include "pages/login_page.h"
#include "pages/registration_page.h"
#include "pages/setting_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/title_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {
// Looks up the users row whose username equals the given text, bound as a parameter rather than
// spliced into the SQL; an empty optional means no such account, and callers dereference it only
// where a row must exist.
std::optional<Record> userRow(const QString &username)
{
    return DBHelper::selectOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), {username});
}

// COUNT(*) yields one row whenever the table exists, so the optional is dereferenced without a
// check; the alias n is the column read back.
int userCount()
{
    return DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM users"))->value(QStringLiteral("n")).toInt();
}

// Inserts an account directly through DBHelper, without any screen. Full name and location come
// from the username, so "x" gives "Full x" and "Place of x". Mobile and email are QVariant so a
// test can pass a default-constructed QVariant for no value at all, as distinct from the default
// empty text.
void addUser(const QString &username, const QString &password, const QVariant &mobile = QString(),
             const QVariant &email = QString(), const QString &business = QStringLiteral("Shop"))
{
    DBHelper::insertUser({{QStringLiteral("business_name"), business},
                          {QStringLiteral("username"), username},
                          {QStringLiteral("password"), password},
                          {QStringLiteral("full_name"), QStringLiteral("Full ") + username},
                          {QStringLiteral("email"), email},
                          {QStringLiteral("mobile"), mobile},
                          {QStringLiteral("location"), QStringLiteral("Place of ") + username}});
}

// Replaces the edit's whole text the way a user would: select all, erase, then type. With empty
// text it just clears the field. Without the select-all and erase, the keystrokes would be added
// to whatever the field already held.
void retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The visibility check makes a test press only what a user could see. A failed QVERIFY returns
// from this helper alone, so the caller carries on, but the failure is still recorded against the
// test.
void click(QAbstractButton *button)
{
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// Presses Register on the login screen at the top of the navigator's stack and returns whatever is
// on top afterwards; qobject_cast gives null if that is not a registration page, which callers
// check with QVERIFY(page).
RegistrationPage *openRegistration(Navigator *window)
{
    auto *login = qobject_cast<LoginPage *>(window->top());
    click(login->registerButton());
    return qobject_cast<RegistrationPage *>(window->top());
}

// Inputs are found by their visible label and retyped in list order; fields not listed keep their
// current text.
void fillRegistration(RegistrationPage *page, const QList<QPair<QString, QString>> &texts)
{
    for (const auto &[label, text] : texts)
        retype(page->input(label), text);
}

// Same pattern as openRegistration, through the login screen's forgot button; null if the new top
// is not a ForgotPasswordPage.
ForgotPasswordPage *openReset(Navigator *window)
{
    auto *login = qobject_cast<LoginPage *>(window->top());
    click(login->forgotButton());
    return qobject_cast<ForgotPasswordPage *>(window->top());
}

// Fills the three identifying fields, where an empty text leaves a field blank, then presses find;
// the page's found state and visible controls change as a result.
void findUser(ForgotPasswordPage *page, const QString &username, const QString &mobile, const QString &email)
{
    retype(page->usernameField()->edit(), username);
    retype(page->mobileField()->edit(), mobile);
    retype(page->emailField()->edit(), email);
    click(page->findButton());
}

// The tests rely on choice 14 giving the settings screen; qobject_cast returns null if the current
// screen is anything else.
SettingsPage *openSettings(HomePage *home)
{
    home->choose(14);
    return qobject_cast<SettingsPage *>(home->currentScreen());
}
} // namespace

// Each private slot is a QtTest test function, and a slot ending in _data feeds rows to the slot
// of the same name without the suffix. Each test builds its own TestEnv and window, so no test
// depends on another's accounts.
class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void registration_storesTrimmedAccountThatSignsIn();
    void registration_refusesTakenNameButNotOtherCase();
    // The test runs once per row added here; each row names the labels that must show "Required"
    // after Register.
    void registration_requiredTestRunsOnlyOnRegister_data();
    void registration_requiredTestRunsOnlyOnRegister();
    void registration_databaseFailureShowsErrorAndWritesNothing_data();
    void registration_databaseFailureShowsErrorAndWritesNothing();
    void registration_linkReturnsToLogin();

    void reset_confirmsOnlyMatchingContactDetails_data();
    void reset_confirmsOnlyMatchingContactDetails();
    void reset_updatesFoundAccountAndClosesAfterASecond();
    void reset_backArrowFirstLeavesLoginShown();
    void reset_databaseFailureKeepsScreenAndFields();

    void profile_showsAndSavesOnlySignedInAccount();
    void profile_emptyingEveryFieldStoresEmptyTexts();
    void profile_unsavedChangeIsGoneAfterLeaving();
    void profile_withoutAccountRowSaveDoesNothing();
    void profile_databaseFailureKeepsScreenAndFields();
};

// Blanks around the username and password are dropped before storing. A business name of blanks
// alone passes the required check and is stored as empty text. The password is kept only in a form
// that still verifies, and a successful registration pushes a new login screen that can sign in.
void TestAccounts::registration_storesTrimmedAccountThatSignsIn()
{
    TestEnv env;
    Navigator *window = env.window(new LoginPage);
    // Kept so that the test can later show the login screen on top is a different instance.
    QWidget *firstLogin = window->top();
    RegistrationPage *page = openRegistration(window);
    QVERIFY(page);
    fillRegistration(page, {{QStringLiteral("Business Name"), QStringLiteral("   ")},
                            {QStringLiteral("Username"), QStringLiteral("  asha ")},
                            {QStringLiteral("Password"), QStringLiteral(" s3cret  ")}});
    click(page->registerButton());

    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Registration successful")});
    const std::optional<Record> row = userRow(QStringLiteral("asha"));
    QVERIFY(row);
    // Blanks alone pass "Required" and are stored trimmed; untouched optional fields are empty text.
    for (const QString &column : {QStringLiteral("business_name"), QStringLiteral("full_name"), QStringLiteral("email"),
                                  QStringLiteral("mobile"), QStringLiteral("location")}) {
        // The value must not be null: untouched optional fields are stored as empty text, not as
        // missing values.
        QVERIFY2(!row->value(column).isNull(), qPrintable(column));
        QCOMPARE(row->value(column).toString(), QString());
    }
    const QString stored = textOf(*row, QStringLiteral("password"));
    // The stored value matches neither the typed text nor its trimmed form, yet it verifies
    // against the trimmed one, so the blanks were dropped before the password was turned into its
    // stored form.
    QVERIFY(stored != QStringLiteral(" s3cret  ") && stored != QStringLiteral("s3cret"));
    QVERIFY(DBHelper::verifyPassword(QStringLiteral("s3cret"), stored));

    // A new login screen replaced the form; the one that stacked it is still below.
    QCOMPARE(window->depth(), 2);
    auto *login = qobject_cast<LoginPage *>(window->top());
    QVERIFY(login && login != firstLogin);
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("asha"));
    QTest::keyClicks(login->passwordField()->edit(), QStringLiteral("s3cret"));
    click(login->loginButton());
    // Polls, because the home screen may appear only after later events are processed.
    QTRY_VERIFY(qobject_cast<HomePage *>(window->top()));
    // The session records the signed-in username.
    QCOMPARE(env.storedSession(), QStringLiteral("asha"));
}

// A taken name is refused even when typed with a leading blank, because " admin" is trimmed before
// the check. A name that differs only in letter case registers as a separate account.
void TestAccounts::registration_refusesTakenNameButNotOtherCase()
{
    TestEnv env;
    addUser(QStringLiteral("admin"), QStringLiteral("pw"));
    // The stored password is captured so that any overwrite of the existing row would show up as a
    // change.
    const QString adminPassword = textOf(*userRow(QStringLiteral("admin")), QStringLiteral("password"));
    Navigator *window = env.window(new LoginPage);
    RegistrationPage *page = openRegistration(window);
    fillRegistration(page, {{QStringLiteral("Business Name"), QStringLiteral("Other Shop")},
                            {QStringLiteral("Username"), QStringLiteral(" admin")},
                            {QStringLiteral("Password"), QStringLiteral("takeover")},
                            {QStringLiteral("Mobile"), QStringLiteral("555")}});
    click(page->registerButton());

    // The refusal is the only notification; no "Registration successful" comes before or after it.
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Username already exists")});
    // The existing account is untouched (an insert would have replaced it) and the form is kept.
    QCOMPARE(userCount(), 1);
    QCOMPARE(textOf(*userRow(QStringLiteral("admin")), QStringLiteral("password")), adminPassword);
    QCOMPARE(window->top(), page);
    // The form keeps the raw text, leading blank included; trimming applies only to what would be
    // stored.
    QCOMPARE(page->input(QStringLiteral("Username"))->text(), QStringLiteral(" admin"));
    QCOMPARE(page->input(QStringLiteral("Mobile"))->text(), QStringLiteral("555"));
    // After the refusal the page must be usable again: not busy, and the button enabled with its
    // normal label.
    QVERIFY(!page->isBusy());
    QVERIFY(page->registerButton()->isEnabled());
    QCOMPARE(page->registerButton()->text(), QStringLiteral("Register"));

    // Letter case counts: Admin is another account.
    retype(page->input(QStringLiteral("Username")), QStringLiteral("Admin"));
    click(page->registerButton());
    QCOMPARE(TestEnv::notifications(window).last(), QStringLiteral("Registration successful"));
    QCOMPARE(userCount(), 2);
    // The new row carries the form's business name, while the original account keeps "Shop", the
    // default from addUser.
    QCOMPARE(textOf(*userRow(QStringLiteral("Admin")), QStringLiteral("business_name")), QStringLiteral("Other Shop"));
    QCOMPARE(textOf(*userRow(QStringLiteral("admin")), QStringLiteral("business_name")), QStringLiteral("Shop"));
}

void TestAccounts::registration_requiredTestRunsOnlyOnRegister_data()
{
    QTest::addColumn<QString>("business");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    // Labels expected to show "Required" after Register; an empty list means registration should
    // succeed.
    QTest::addColumn<QStringList>("failing");
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << QStringList{"Business Name", "Username", "Password"};
    QTest::newRow("password empty") << "Shop"
                                    << "u"
                                    << "" << QStringList{"Password"};
    // Unlike the username and password, the business name is checked before trimming, so blanks
    // alone satisfy it.
    QTest::newRow("business of blanks passes") << "   "
                                               << "u"
                                               << "p" << QStringList{};
    // Stored trimmed, these would make an account that can never sign in.
    QTest::newRow("user name of blanks") << "Shop"
                                         << "   "
                                         << "p" << QStringList{"Username"};
    QTest::newRow("password of blanks") << "Shop"
                                        << "u"
                                        << "  " << QStringList{"Password"};
}

// The required check must stay silent while typing and run only on Register. For example, the
// "password empty" row fills Shop, u and nothing, which shows "Required" under Password alone,
// with no notification and no stored row.
void TestAccounts::registration_requiredTestRunsOnlyOnRegister()
{
    QFETCH(QString, business);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QStringList, failing);
    TestEnv env;
    Navigator *window = env.window(new LoginPage);
    RegistrationPage *page = openRegistration(window);
    const QStringList labels{"Business Name", "Username", "Password", "Full Name", "Email", "Mobile", "Location"};

    // Typing and erasing shows nothing: the test runs on "Register" only.
    QTest::keyClicks(page->input(QStringLiteral("Username")), QStringLiteral("x"));
    QTest::keyClick(page->input(QStringLiteral("Username")), Qt::Key_Backspace);
    fillRegistration(page, {{QStringLiteral("Business Name"), business},
                            {QStringLiteral("Username"), username},
                            {QStringLiteral("Password"), password}});
    // All seven labels are checked, the optional ones included, so a stray error under any field
    // would fail the test.
    for (const QString &label : labels)
        QCOMPARE(page->errorUnder(label), QString());

    click(page->registerButton());
    for (const QString &label : labels)
        QCOMPARE(page->errorUnder(label), failing.contains(label) ? QStringLiteral("Required") : QString());
    if (failing.isEmpty()) {
        QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Registration successful")});
        // The row is found under the trimmed username, and the business name is stored trimmed, so
        // "   " becomes empty text.
        QCOMPARE(textOf(*userRow(username.trimmed()), QStringLiteral("business_name")), business.trimmed());
    } else {
        QCOMPARE(TestEnv::notifications(window), QStringList());
        QCOMPARE(userCount(), 0);
        QCOMPARE(window->top(), page);
        // A failed required check leaves the page idle, so no save is left pending.
        QVERIFY(!page->isBusy());
    }
}

// Each row picks one failure: an empty movedTo means inserts are refused with the refusal text,
// and a non-empty movedTo means the table is renamed and the engine supplies the message.
void TestAccounts::registration_databaseFailureShowsErrorAndWritesNothing_data()
{
    // The table moved away, or the database's owner refusing new accounts with words of their own.
    QTest::addColumn<QString>("movedTo");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("insert refused") << ""
                                    << "accounts are locked";
    QTest::newRow("table missing") << "users_moved"
                                   << "";
}

void TestAccounts::registration_databaseFailureShowsErrorAndWritesNothing()
{
    QFETCH(QString, movedTo);
    QFETCH(QString, refusal);
    TestEnv env;
    Navigator *window = env.window(new LoginPage);
    RegistrationPage *page = openRegistration(window);
    fillRegistration(page, {{QStringLiteral("Business Name"), QStringLiteral("Shop")},
                            {QStringLiteral("Username"), QStringLiteral("asha")},
                            {QStringLiteral("Password"), QStringLiteral("pw")},
                            {QStringLiteral("Email"), QStringLiteral("a@b.in")}});
    // By default the expected text is the refusal; the rename case replaces it below with the
    // engine's own message.
    QString expected = refusal;
    if (movedTo.isEmpty()) {
        // The notification check below expects this refusal text to reach the user, prefixed by
        // "Error: ".
        EngineStatements::refuseInserts(QStringLiteral("users"), refusal);
    } else {
        DBHelper::exec(QStringLiteral("ALTER TABLE users RENAME TO ") + movedTo);
        // The database's own words for the missing table, whatever engine holds it.
        expected = EngineStatements::failureOf(QStringLiteral("SELECT * FROM users"));
        // This guards the test itself: the engine's message must name the table, or the check
        // below would prove little.
        QVERIFY2(expected.contains(QLatin1String("users")), qPrintable(expected));
    }
    click(page->registerButton());

    const QStringList shown = TestEnv::notifications(window);
    QCOMPARE(shown.size(), 1);
    // Registration failures are prefixed "Error: ", while reset and profile failures use "Failed:
    // ".
    QVERIFY2(shown.first().startsWith(QStringLiteral("Error: ")) && shown.first().contains(expected),
             qPrintable(shown.first()));
    // One line, as a notification is read: nothing of the statement or the driver behind it.
    QVERIFY2(!shown.first().contains(QLatin1Char('\n')), qPrintable(shown.first()));
    // In the rename case the users table no longer exists, so the count is read from the renamed
    // table.
    const QString countFrom = movedTo.isEmpty() ? QStringLiteral("users") : movedTo;
    QCOMPARE(DBHelper::selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + countFrom)->value("n").toInt(), 0);
    QCOMPARE(window->top(), page);
    QCOMPARE(page->input(QStringLiteral("Email"))->text(), QStringLiteral("a@b.in"));
    QVERIFY(page->registerButton()->isEnabled());
}

// The login link pops back to the same login screen, leaving depth 1. A successful registration
// instead pushes a new login screen.
void TestAccounts::registration_linkReturnsToLogin()
{
    TestEnv env;
    Navigator *window = env.window(new LoginPage);
    QWidget *login = window->top();
    RegistrationPage *page = openRegistration(window);
    click(page->loginLink());
    QCOMPARE(window->top(), login);
    QCOMPARE(window->depth(), 1);
}

// Four accounts are set up by the test: one with mobile 98765 and an email, padded with mobile "
// 111 " and no email, bare with neither, and blank with only spaces. Typed values are trimmed, so
// " 98765 " matches. An email stored on an account must be given. Username and email must match in
// letter case. An account with no usable contact detail is never found.
void TestAccounts::reset_confirmsOnlyMatchingContactDetails_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("found");
    QTest::newRow("all match, blanks around typed") << " ravi "
                                                    << " 98765 "
                                                    << "ravi@x.in " << true;
    // The stored mobile " 111 " matches the typed "111", and the empty email matches because
    // padded has no email stored.
    QTest::newRow("stored mobile with blanks") << "padded"
                                               << "111"
                                               << "" << true;
    QTest::newRow("wrong mobile") << "ravi"
                                  << "98766"
                                  << "ravi@x.in" << false;
    QTest::newRow("unknown user name") << "ghost"
                                       << "98765"
                                       << "ravi@x.in" << false;
    // The account does have an email, so leaving it out fails the match.
    QTest::newRow("email left out") << "ravi"
                                    << "98765"
                                    << "" << false;
    QTest::newRow("other letter case") << "Ravi"
                                       << "98765"
                                       << "ravi@x.in" << false;
    QTest::newRow("email case differs") << "ravi"
                                        << "98765"
                                        << "Ravi@x.in" << false;
    QTest::newRow("no contact detail stored") << "bare"
                                              << ""
                                              << "" << false;
    // Blanks-only contact details count the same as none, so empty input does not match them.
    QTest::newRow("only blanks stored") << "blank"
                                        << ""
                                        << "" << false;
}

// Before a match only the find controls show. After one, the new-password field and update button
// replace find; after a miss, the page stays as it was and shows "User not found!".
void TestAccounts::reset_confirmsOnlyMatchingContactDetails()
{
    QFETCH(QString, username);
    QFETCH(QString, mobile);
    QFETCH(QString, email);
    QFETCH(bool, found);
    TestEnv env;
    addUser(QStringLiteral("ravi"), QStringLiteral("pw"), QStringLiteral("98765"), QStringLiteral("ravi@x.in"));
    // A default-constructed QVariant stores no email at all, unlike the empty text of the default
    // argument.
    addUser(QStringLiteral("padded"), QStringLiteral("pw"), QStringLiteral(" 111 "), QVariant());
    addUser(QStringLiteral("bare"), QStringLiteral("pw"), QVariant(), QVariant());
    addUser(QStringLiteral("blank"), QStringLiteral("pw"), QStringLiteral("  "), QStringLiteral(" "));
    Navigator *window = env.window(new LoginPage);
    ForgotPasswordPage *page = openReset(window);
    QVERIFY(page);
    QVERIFY(!page->newPasswordField()->isVisible());

    findUser(page, username, mobile, email);
    QCOMPARE(page->userFound(), found);
    QCOMPARE(page->newPasswordField()->isVisible(), found);
    QCOMPARE(page->updateButton()->isVisible(), found);
    QCOMPARE(page->findButton()->isVisible(), !found);
    QCOMPARE(TestEnv::notifications(window), found ? QStringList() : QStringList{QStringLiteral("User not found!")});
}

// Follows a reset from find to close. A blanks-only password is rejected. The update targets the
// account that was found, even after the username field is changed. The new password replaces a
// plain-text one, and the page closes itself about a second later, back to the same login screen.
void TestAccounts::reset_updatesFoundAccountAndClosesAfterASecond()
{
    TestEnv env;
    // An account from an earlier version, its password kept as plain text.
    DBHelper::exec(QStringLiteral("INSERT INTO users (business_name, username, password, mobile, email) "
                                  "VALUES ('Old Shop', 'old', 'oldpw', '123', NULL)"));
    addUser(QStringLiteral("other"), QStringLiteral("otherpw"), QStringLiteral("999"));
    const QString otherStored = textOf(*userRow(QStringLiteral("other")), QStringLiteral("password"));
    Navigator *window = env.window(new LoginPage);
    auto *login = qobject_cast<LoginPage *>(window->top());
    // This text is checked at the end to prove the login screen that comes back is the original
    // instance.
    QTest::keyClicks(login->usernameField()->edit(), QStringLiteral("typed before"));
    ForgotPasswordPage *page = openReset(window);

    findUser(page, QStringLiteral("old"), QStringLiteral("123"), QString());
    QVERIFY(page->userFound());
    // Three blanks count as empty, so the page asks for a password, leaves the stored value alone
    // and stays in its found state.
    retype(page->newPasswordField()->edit(), QStringLiteral("   "));
    click(page->updateButton());
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Please enter new password")});
    QCOMPARE(textOf(*userRow(QStringLiteral("old")), QStringLiteral("password")), QStringLiteral("oldpw"));
    QVERIFY(page->userFound());

    // The update goes to the account found, whatever the identifying field says by now.
    retype(page->usernameField()->edit(), QStringLiteral("other"));
    retype(page->newPasswordField()->edit(), QStringLiteral("  fresh "));
    click(page->updateButton());
    QCOMPARE(TestEnv::notifications(window).last(), QStringLiteral("Password updated successfully!"));
    // On success the found state is dropped and the page returns to its find layout, with the
    // confirmation line shown.
    QVERIFY(page->passwordUpdated() && !page->userFound());
    QVERIFY(page->updatedLine()->isVisible());
    QCOMPARE(page->updatedLine()->text(), QStringLiteral("✅ Password updated! Redirecting to login..."));
    QVERIFY(page->findButton()->isVisible() && !page->newPasswordField()->isVisible());

    const QString stored = textOf(*userRow(QStringLiteral("old")), QStringLiteral("password"));
    // The new password is stored in Argon2id encoded form. It verifies against the trimmed "fresh"
    // and no longer against the old text.
    QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
    QVERIFY(DBHelper::getUser(QStringLiteral("old"), QStringLiteral("fresh")));
    QVERIFY(!DBHelper::getUser(QStringLiteral("old"), QStringLiteral("oldpw")));
    QCOMPARE(textOf(*userRow(QStringLiteral("other")), QStringLiteral("password")), otherStored);

    // It closes itself one second later; the login screen shows with its fields as they were.
    QCOMPARE(window->top(), page);
    // The wait allows up to 3000 ms for a close that is due after about one second. Depth 1 then
    // shows the page was popped, not covered by a new login.
    QTRY_COMPARE_WITH_TIMEOUT(window->top(), static_cast<QWidget *>(login), 3000);
    QCOMPARE(window->depth(), 1);
    QCOMPARE(login->usernameField()->text(), QStringLiteral("typed before"));
}

// Going back by hand before the automatic close must leave the login screen in place. The close
// still pending from the update must not pop the login screen, or end up acting on a page that is
// already gone.
void TestAccounts::reset_backArrowFirstLeavesLoginShown()
{
    TestEnv env;
    addUser(QStringLiteral("ravi"), QStringLiteral("pw"), QStringLiteral("98765"));
    Navigator *window = env.window(new LoginPage);
    // QPointer turns null when its widget is destroyed, which is how the test sees the page
    // deleted and the login screen still alive.
    QPointer<QWidget> login = window->top();
    QPointer<ForgotPasswordPage> page = openReset(window);
    findUser(page, QStringLiteral("ravi"), QStringLiteral("98765"), QString());
    retype(page->newPasswordField()->edit(), QStringLiteral("next"));
    click(page->updateButton());
    QVERIFY(page->passwordUpdated());

    click(page->titleBar()->backButton());
    QCOMPARE(window->top(), login.data());
    // Polls until the page object has been destroyed after the back press.
    QTRY_VERIFY(page.isNull());
    // Past the moment the screen would have closed itself: the login screen must stay.
    QTest::qWait(1300);
    QVERIFY(!login.isNull());
    QCOMPARE(window->top(), login.data());
    QCOMPARE(window->depth(), 1);
    QVERIFY(DBHelper::getUser(QStringLiteral("ravi"), QStringLiteral("next")));
}

// An update that fails shows "Failed: " followed by the engine's message. It leaves the found
// state, the typed fields and the screen unchanged, so pressing again after the table is back
// succeeds with no need to search again.
void TestAccounts::reset_databaseFailureKeepsScreenAndFields()
{
    TestEnv env;
    addUser(QStringLiteral("ravi"), QStringLiteral("pw"), QStringLiteral("98765"));
    Navigator *window = env.window(new LoginPage);
    ForgotPasswordPage *page = openReset(window);
    findUser(page, QStringLiteral("ravi"), QStringLiteral("98765"), QString());
    retype(page->newPasswordField()->edit(), QStringLiteral("next"));
    // Renaming the table after the match makes only the update fail; the find step has already
    // succeeded.
    DBHelper::exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    const QString missing = EngineStatements::failureOf(QStringLiteral("SELECT * FROM users"));
    QVERIFY2(missing.contains(QLatin1String("users")), qPrintable(missing));
    click(page->updateButton());

    // Said in the database's words; nothing else changes.
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Failed: ") + missing});
    QCOMPARE(window->top(), page);
    QVERIFY(page->userFound() && !page->passwordUpdated());
    QVERIFY(page->newPasswordField()->isVisible() && !page->updatedLine()->isVisible());
    QCOMPARE(page->newPasswordField()->text(), QStringLiteral("next"));
    QCOMPARE(page->usernameField()->text(), QStringLiteral("ravi"));

    // Pressing again once the database answers stores the password.
    DBHelper::exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    click(page->updateButton());
    // Two notifications: the earlier failure and this success, with nothing more from the retry.
    QCOMPARE(TestEnv::notifications(window).size(), 2);
    QCOMPARE(TestEnv::notifications(window).last(), QStringLiteral("Password updated successfully!"));
    QVERIFY(DBHelper::getUser(QStringLiteral("ravi"), QStringLiteral("next")));
}

// The profile screen loads the signed-in account, not the first row in the table, and shows
// Username read only. Save writes the texts exactly as typed, blanks included, which differs from
// registration. Other accounts are left untouched.
void TestAccounts::profile_showsAndSavesOnlySignedInAccount()
{
    TestEnv env;
    addUser(QStringLiteral("first"), QStringLiteral("pw"), QStringLiteral("111"), QStringLiteral("f@x.in"),
            QStringLiteral("First Shop"));
    addUser(QStringLiteral("second"), QStringLiteral("pw"), QStringLiteral("222"), QStringLiteral("s@x.in"),
            QStringLiteral("Second Shop"));
    const Record firstBefore = *userRow(QStringLiteral("first"));
    // The session is stored before HomePage is built, so the settings screen reads this account
    // when it loads.
    env.storeSession(QStringLiteral("second"));
    Navigator *window = env.window(new HomePage);
    auto *home = qobject_cast<HomePage *>(window->top());
    SettingsPage *page = openSettings(home);
    QVERIFY(page && !page->isLoading());

    QCOMPARE(page->input(QStringLiteral("Business Name"))->text(), QStringLiteral("Second Shop"));
    QCOMPARE(page->input(QStringLiteral("Username"))->text(), QStringLiteral("second"));
    QCOMPARE(page->input(QStringLiteral("Mobile"))->text(), QStringLiteral("222"));
    QCOMPARE(page->input(QStringLiteral("Location"))->text(), QStringLiteral("Place of second"));
    QVERIFY(page->input(QStringLiteral("Username"))->isReadOnly());

    retype(page->input(QStringLiteral("Business Name")), QStringLiteral("  Corner Cafe  "));
    retype(page->input(QStringLiteral("Email")), QStringLiteral(" s2@x.in"));
    click(page->saveButton());
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Profile updated successfully ✅")});

    const Record second = *userRow(QStringLiteral("second"));
    // Unlike registration, profile saves keep the blanks around the typed text.
    QCOMPARE(textOf(second, QStringLiteral("business_name")), QStringLiteral("  Corner Cafe  "));
    QCOMPARE(textOf(second, QStringLiteral("email")), QStringLiteral(" s2@x.in"));
    QCOMPARE(textOf(second, QStringLiteral("mobile")), QStringLiteral("222"));
    // Comparing the whole record proves that no column of the other account changed.
    QCOMPARE(*userRow(QStringLiteral("first")), firstBefore);
    // The fields keep what was typed.
    QCOMPARE(page->input(QStringLiteral("Business Name"))->text(), QStringLiteral("  Corner Cafe  "));
}

// Clearing every editable field stores empty text rather than NULL, and saving the profile leaves
// the password as it was.
void TestAccounts::profile_emptyingEveryFieldStoresEmptyTexts()
{
    TestEnv env;
    addUser(QStringLiteral("asha"), QStringLiteral("pw"), QStringLiteral("111"), QStringLiteral("a@x.in"));
    env.storeSession(QStringLiteral("asha"));
    Navigator *window = env.window(new HomePage);
    SettingsPage *page = openSettings(qobject_cast<HomePage *>(window->top()));
    for (const QString &label : {QStringLiteral("Business Name"), QStringLiteral("Full Name"), QStringLiteral("Email"),
                                 QStringLiteral("Mobile"), QStringLiteral("Location")})
        retype(page->input(label), QString());
    click(page->saveButton());

    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Profile updated successfully ✅")});
    const Record row = *userRow(QStringLiteral("asha"));
    for (const QString &column : {QStringLiteral("business_name"), QStringLiteral("full_name"), QStringLiteral("email"),
                                  QStringLiteral("mobile"), QStringLiteral("location")}) {
        QVERIFY2(!row.value(column).isNull(), qPrintable(column));
        QCOMPARE(row.value(column).toString(), QString());
    }
    // The original password still verifies, so the save does not write to the password column.
    QVERIFY(DBHelper::getUser(QStringLiteral("asha"), QStringLiteral("pw")));
}

// Leaving the settings screen and choosing it again reloads from the database, so text typed but
// not saved is lost; "Shop" is the default business name from addUser.
void TestAccounts::profile_unsavedChangeIsGoneAfterLeaving()
{
    TestEnv env;
    addUser(QStringLiteral("asha"), QStringLiteral("pw"));
    env.storeSession(QStringLiteral("asha"));
    Navigator *window = env.window(new HomePage);
    auto *home = qobject_cast<HomePage *>(window->top());
    SettingsPage *page = openSettings(home);
    retype(page->input(QStringLiteral("Business Name")), QStringLiteral("Unsaved"));

    // Choice 0 moves away from the settings screen, so reopening it must read the account again.
    home->choose(0);
    page = openSettings(home);
    QCOMPARE(page->input(QStringLiteral("Business Name"))->text(), QStringLiteral("Shop"));
    QCOMPARE(textOf(*userRow(QStringLiteral("asha")), QStringLiteral("business_name")), QStringLiteral("Shop"));
}

// A session naming a missing account gives an empty form. Save then writes nothing and shows no
// notification. When the read itself fails, the screen stays in its loading state and builds no
// inputs.
void TestAccounts::profile_withoutAccountRowSaveDoesNothing()
{
    TestEnv env;
    addUser(QStringLiteral("asha"), QStringLiteral("pw"));
    const Record before = *userRow(QStringLiteral("asha"));
    // A stored name with no account behind it gives an empty form.
    env.storeSession(QStringLiteral("ghost"));
    Navigator *window = env.window(new HomePage);
    SettingsPage *page = openSettings(qobject_cast<HomePage *>(window->top()));
    QVERIFY(!page->isLoading());
    QCOMPARE(page->input(QStringLiteral("Username"))->text(), QString());
    retype(page->input(QStringLiteral("Business Name")), QStringLiteral("Taken Over"));
    click(page->saveButton());
    QCOMPARE(TestEnv::notifications(window), QStringList());
    // Saving with no account loaded must not fall through to another account's row.
    QCOMPARE(*userRow(QStringLiteral("asha")), before);

    // A failing read keeps the indicator up.
    DBHelper::exec(QStringLiteral("ALTER TABLE users RENAME TO users_moved"));
    // The session now names a real account, so the loading state that follows comes from the
    // failed read, not from a missing row.
    env.storeSession(QStringLiteral("asha"));
    auto *home = qobject_cast<HomePage *>(window->top());
    home->choose(0);
    page = openSettings(home);
    QVERIFY(page->isLoading());
    // Without a successful read there are no inputs, so looking up a label returns null.
    QCOMPARE(page->input(QStringLiteral("Business Name")), nullptr);
}

// A failed save shows "Failed: " followed by the engine's message and keeps both the screen and
// the typed fields. Pressing Save again once the table is back stores the same edits.
void TestAccounts::profile_databaseFailureKeepsScreenAndFields()
{
    TestEnv env;
    addUser(QStringLiteral("asha"), QStringLiteral("pw"), QStringLiteral("111"), QStringLiteral("a@x.in"));
    env.storeSession(QStringLiteral("asha"));
    Navigator *window = env.window(new HomePage);
    auto *home = qobject_cast<HomePage *>(window->top());
    SettingsPage *page = openSettings(home);
    QVERIFY(page && !page->isLoading());
    retype(page->input(QStringLiteral("Business Name")), QStringLiteral("Corner Cafe"));
    retype(page->input(QStringLiteral("Mobile")), QStringLiteral("222"));
    DBHelper::exec(QStringLiteral("ALTER TABLE users RENAME TO users_away"));
    const QString missing = EngineStatements::failureOf(QStringLiteral("SELECT * FROM users"));
    QVERIFY2(missing.contains(QLatin1String("users")), qPrintable(missing));
    click(page->saveButton());

    // Said in the database's words; the fields keep what was typed.
    QCOMPARE(TestEnv::notifications(window), QStringList{QStringLiteral("Failed: ") + missing});
    // The home page still shows the same settings screen, so a failed save does not leave or
    // rebuild it.
    QCOMPARE(home->currentScreen(), page);
    QCOMPARE(page->input(QStringLiteral("Business Name"))->text(), QStringLiteral("Corner Cafe"));
    QCOMPARE(page->input(QStringLiteral("Mobile"))->text(), QStringLiteral("222"));

    DBHelper::exec(QStringLiteral("ALTER TABLE users_away RENAME TO users"));
    click(page->saveButton());
    // The failure and then the success, each reported once.
    QCOMPARE(TestEnv::notifications(window).size(), 2);
    QCOMPARE(TestEnv::notifications(window).last(), QStringLiteral("Profile updated successfully ✅"));
    QCOMPARE(textOf(*userRow(QStringLiteral("asha")), QStringLiteral("business_name")), QStringLiteral("Corner Cafe"));
}

CANTEEN_TEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
