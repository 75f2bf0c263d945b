// The shared suggestion field: matching, keyboard and mouse picking, and what counts as a pick.
#include "support/test_env.h"

#include "core/name_match.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QListView>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// Order and duplicates matter: positions 0 and 5 are both "Tea" and 3 is lower-case "tea", so the
// tests below can tell a pick by its position in this list and not just by its text.
const QStringList kNames = {QStringLiteral("Tea"), QStringLiteral("Green Tea"), QStringLiteral("Coffee"),
                            QStringLiteral("tea"), QStringLiteral("Samosa"),    QStringLiteral("Tea")};

// A window holding one field under another widget, the field focused.
struct Fixture {
    TestEnv env;
    QWidget *screen = new QWidget;
    // Adding it to the layout makes it a child of screen, so it goes when screen goes.
    SuggestionField *field = new SuggestionField(QStringLiteral("Product Name"));
    Navigator *window = nullptr;

    Fixture()
    {
        auto *layout = new QVBoxLayout(screen);
        layout->addWidget(field);
        layout->addStretch(1);
        field->setItems(kNames);
        // The window stays null until here; every test reads f.window only after construction.
        window = env.window(screen);
        // Key clicks and focus changes need a shown, active window, and the list-closing tests
        // depend on the field losing focus.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        field->edit()->setFocus();
    }
};

} // namespace

// Qt Test runs each private slot as one test. Every test builds its own Fixture, so no pick, text
// or open list carries from one test to the next.
class TestSuggestionField : public QObject {
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void typing_offersMatchesInLoadedOrder();
    void emptyOffersNothing_whenAsked();
    void keyboard_picksTheHighlightedName();
    void escape_closesWithoutPicking();
    void click_picksThatRow();
    void typedNameWithoutPick_choosesNothing();
    void editingAfterPick_dropsThePick();
    void clearAndNewItems_dropThePick();
    void list_floatsInTheWindowAndGoesWithTheField();
};

// Each row gives the typed text and the positions in kNames that should match, in list order. For
// example, "TEA" keeps both "Tea" entries (0 and 5) and "tea" (3), because matching ignores letter
// case and looks anywhere inside a name.
void TestSuggestionField::matching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("positions");
    QTest::newRow("empty offers every name") << "" << QList<int>{0, 1, 2, 3, 4, 5};
    QTest::newRow("any letter case, duplicates kept") << "TEA" << QList<int>{0, 1, 3, 5};
    QTest::newRow("inside the name") << "ree" << QList<int>{1};
    QTest::newRow("blank is a character too") << "n t" << QList<int>{1};
    QTest::newRow("no match") << "zz" << QList<int>{};
}

void TestSuggestionField::matching()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, positions);
    // matching returns positions into the given list, not the names themselves.
    QCOMPARE(namematch::matching(kNames, typed), positions);
}

void TestSuggestionField::typing_offersMatchesInLoadedOrder()
{
    Fixture f;
    QTest::keyClicks(f.field->edit(), QStringLiteral("tE"));
    QTRY_VERIFY(f.field->isListOpen());
    QCOMPARE(f.field->offered(), (QStringList{QStringLiteral("Tea"), QStringLiteral("Green Tea"), QStringLiteral("tea"),
                                              QStringLiteral("Tea")}));
    QCOMPARE(f.field->listView()->model()->rowCount(), 4);

    // keyClicks appends, so the text is now "tEzz". Nothing matches, and the list is already
    // closed when the call returns.
    QTest::keyClicks(f.field->edit(), QStringLiteral("zz"));
    QVERIFY(!f.field->isListOpen());
    // Clearing the text offers every name again.
    f.field->edit()->selectAll();
    QTest::keyClick(f.field->edit(), Qt::Key_Backspace);
    QTRY_VERIFY(f.field->isListOpen());
    // With the default empty-offers-all setting, empty text offers all six names, duplicates
    // included.
    QCOMPARE(f.field->offered(), kNames);
}

void TestSuggestionField::emptyOffersNothing_whenAsked()
{
    Fixture f;
    // With this off, an empty field offers nothing, even on Down.
    f.field->setEmptyOffersAll(false);
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QVERIFY(!f.field->isListOpen());
    QVERIFY(f.field->offered().isEmpty());

    QTest::keyClicks(f.field->edit(), QStringLiteral("co"));
    QTRY_VERIFY(f.field->isListOpen());
    QCOMPARE(f.field->offered(), QStringList{QStringLiteral("Coffee")});
    // Emptying the field again closes the list instead of offering every name.
    f.field->edit()->selectAll();
    QTest::keyClick(f.field->edit(), Qt::Key_Backspace);
    QTRY_VERIFY(!f.field->isListOpen());
    QVERIFY(f.field->offered().isEmpty());
}

// "tea" offers rows Tea(0), Green Tea(1), tea(3), Tea(5). The first Down highlights row 0, and the
// later keys end on row 2.
void TestSuggestionField::keyboard_picksTheHighlightedName()
{
    Fixture f;
    QSignalSpy picked(f.field, &SuggestionField::picked);
    QTest::keyClicks(f.field->edit(), QStringLiteral("tea"));
    // Down, Down, Up, Down, Down: the third match, "tea" at position 3.
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Up);
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Return);

    QCOMPARE(picked.count(), 1);
    // The signal carries the position in the loaded items (3), not the list row (2).
    QCOMPARE(picked.at(0).at(0).toInt(), 3);
    QCOMPARE(f.field->pickedIndex(), 3);
    QCOMPARE(f.field->pickedText(), QStringLiteral("tea"));
    // The text becomes the picked name exactly as it was loaded.
    QCOMPARE(f.field->edit()->text(), QStringLiteral("tea"));
    QVERIFY(!f.field->isListOpen());

    // Down past the end stays on the last row; Down on a closed list opens it.
    f.field->clear();
    // "o" offers Coffee and Samosa, two rows, so five Downs stop on row 1 (Samosa). Key_Enter
    // picks just as Return does.
    QTest::keyClicks(f.field->edit(), QStringLiteral("o"));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Enter);
    QCOMPARE(f.field->pickedText(), QStringLiteral("Samosa"));
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QVERIFY(f.field->isListOpen());
}

void TestSuggestionField::escape_closesWithoutPicking()
{
    Fixture f;
    QTest::keyClicks(f.field->edit(), QStringLiteral("cof"));
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    // Down has highlighted Coffee, but Escape closes the list without using it.
    QTest::keyClick(f.field->edit(), Qt::Key_Escape);
    QVERIFY(!f.field->isListOpen());
    // Enter on a closed list picks nothing.
    QTest::keyClick(f.field->edit(), Qt::Key_Return);
    QCOMPARE(f.field->pickedIndex(), -1);
    // The typed text is left as it was, not completed.
    QCOMPARE(f.field->edit()->text(), QStringLiteral("cof"));
}

void TestSuggestionField::click_picksThatRow()
{
    Fixture f;
    // "a" offers Tea, Green Tea, tea, Samosa, Tea. Row 1 is Green Tea, which is also position 1 in
    // kNames.
    QTest::keyClicks(f.field->edit(), QStringLiteral("a"));
    QTRY_VERIFY(f.field->isListOpen());
    QListView *list = f.field->listView();
    const QModelIndex second = list->model()->index(1, 0);
    QCOMPARE(second.data().toString(), QStringLiteral("Green Tea"));
    // The click goes to the viewport at the centre of the row's visual rect, where the view
    // receives mouse input.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    QCOMPARE(f.field->pickedIndex(), 1);
    QCOMPARE(f.field->edit()->text(), QStringLiteral("Green Tea"));
    QVERIFY(!f.field->isListOpen());
    // The field keeps the keyboard focus.
    QVERIFY(f.field->edit()->hasFocus());
}

void TestSuggestionField::typedNameWithoutPick_choosesNothing()
{
    Fixture f;
    QSignalSpy picked(f.field, &SuggestionField::picked);
    // Typing an exact, unique name only narrows the list. A pick needs Enter or a click.
    QTest::keyClicks(f.field->edit(), QStringLiteral("Coffee"));
    QCOMPARE(f.field->offered(), QStringList{QStringLiteral("Coffee")});
    QCOMPARE(f.field->pickedIndex(), -1);
    QCOMPARE(f.field->pickedText(), QString());
    QCOMPARE(picked.count(), 0);
}

void TestSuggestionField::editingAfterPick_dropsThePick()
{
    Fixture f;
    QTest::keyClicks(f.field->edit(), QStringLiteral("sam"));
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Return);
    QCOMPARE(f.field->pickedText(), QStringLiteral("Samosa"));
    // The field now says something else: it must not still use Samosa.
    QTest::keyClick(f.field->edit(), Qt::Key_Backspace);
    QCOMPARE(f.field->pickedIndex(), -1);
    QCOMPARE(f.field->edit()->text(), QStringLiteral("Samos"));
}

void TestSuggestionField::clearAndNewItems_dropThePick()
{
    Fixture f;
    // Empty text offers every name, so Down and Return pick position 0, "Tea".
    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Return);
    QCOMPARE(f.field->pickedText(), QStringLiteral("Tea"));
    f.field->clear();
    QCOMPARE(f.field->pickedIndex(), -1);
    QCOMPARE(f.field->edit()->text(), QString());

    QTest::keyClick(f.field->edit(), Qt::Key_Down);
    QTest::keyClick(f.field->edit(), Qt::Key_Return);
    // New items drop the pick, because the old position would point into the replaced list.
    f.field->setItems({QStringLiteral("Vada")});
    QCOMPARE(f.field->pickedIndex(), -1);
}

void TestSuggestionField::list_floatsInTheWindowAndGoesWithTheField()
{
    Fixture f;
    QTest::keyClicks(f.field->edit(), QStringLiteral("t"));
    QTRY_VERIFY(f.field->isListOpen());
    QPointer<QListView> list = f.field->listView();
    // The list is a child of the top-level window, not of screen's layout. It floats over the
    // widgets below and takes no layout space.
    QCOMPARE(list->parentWidget(), static_cast<QWidget *>(f.window));
    // This maps the edit's bottom-left corner into window coordinates. The list must start at or
    // below it.
    const QPoint below = f.field->edit()->mapTo(f.window, QPoint(0, f.field->edit()->height()));
    QVERIFY(list->geometry().top() >= below.y());
    QCOMPARE(list->width(), f.field->edit()->width());
    // Leaving the field closes the list.
    f.screen->setFocus();
    // QTRY because focus changes reach the field through events.
    QTRY_VERIFY(!f.field->isListOpen());
    delete f.field;
    // Although the window is the list's parent, deleting the field also destroys the list. The
    // QPointer turns null once it is gone.
    QVERIFY(list.isNull());
}

CANTEEN_TEST_MAIN(TestSuggestionField)
#include "tst_suggestion_field.moc"
