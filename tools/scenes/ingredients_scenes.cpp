/*
 * Sets up three scenes of the kitchen-issue and raw-material screens over the same seeded stock.
 * seedMaterials stores kMaterials, and seedIssues adds a week of issue lines drawn from it. homeAt
 * selects a home-page entry by rail index but does not wait afterwards, so callers settle
 * themselves when they need the page built. The ingredients scene types into the suggestion field
 * with synthetic key events through type and key. It leaves three lines added and a fourth half
 * entered.
 */
#include "../scene.h"

#include "HomePage.h"
#include "core/clock.h"
#include "core/dates.h"
#include "database/db_helper.h"
#include "pages/ingredients_page.h"
#include "pages/raw_material_page.h"
#include "widgets/labeled_field.h"
#include "widgets/navigator.h"
#include "widgets/suggestion_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>

namespace {

// A stocked material; its unit is copied onto every issue line drawn from it.
struct Stocked {
    const char *name;
    double qty;
    const char *unit;
};
const Stocked kMaterials[] = {{"Rice", 120, "kg"},         {"Wheat Flour", 45.5, "kg"}, {"Toor Dal", 38, "kg"},
                              {"Sunflower Oil", 24, "l"},  {"Sugar", 30, "kg"},         {"Brown Sugar", 6.25, "kg"},
                              {"Milk", 40, "l"},           {"Tea Powder", 4.5, "kg"},   {"Onion", 60, "kg"},
                              {"Green Chilli", 2.75, "kg"}, {"Salt", 0, "kg"},           {"Paneer", 8, "kg"}};

void seedMaterials()
{
    for (const Stocked &m : kMaterials)
        DBHelper::insertMaterial({{QStringLiteral("material"), QString::fromUtf8(m.name)},
                                  {QStringLiteral("qty"), m.qty},
                                  {QStringLiteral("unit"), QString::fromUtf8(m.unit)}});
}

// A week of issues, about a dozen lines a day, with today's morning already booked.
void seedIssues()
{
    const QDate today = Clock::now().date();
    int n = 0;
    for (int day = 6; day >= 0; --day) {
        // Past days get 10 + day % 3 lines and today gets 4, so the days give 10, 12, 11, 10, 12,
        // 11 and 4 lines, seventy in all.
        const int lines = day == 0 ? 4 : 10 + day % 3;
        for (int i = 0; i < lines; ++i, ++n) {
            // Material and quantity both come from the running count n. For n = 3 on day 6 the
            // index is (15 + 6) % 12 = 9 and the qty is 0.5 + (21 % 12) × 0.75 = 7.25; quantities
            // range from 0.5 to 8.75.
            const Stocked &m = kMaterials[(n * 5 + day) % std::size(kMaterials)];
            DBHelper::insertIngredient({{QStringLiteral("item_name"), QString::fromUtf8(m.name)},
                                        {QStringLiteral("qty"), 0.5 + (n * 7) % 12 * 0.75},
                                        {QStringLiteral("unit"), QString::fromUtf8(m.unit)},
                                        {QStringLiteral("date"), dates::formatDay(today.addDays(-day))}});
        }
    }
}

Navigator *homeAt(int railIndex)
{
    Navigator *w = signedInWindow();
    settle(200);
    if (auto *home = qobject_cast<HomePage *>(w->top()))
        home->choose(railIndex);
    return w;
}

// Sends a press and a release per character, with key code 0 and the character as text, so the
// widget's key handling sees them as typing, which setText does not go through.
void type(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Sends a press alone, with no text, for navigation keys such as Down and Return.
void key(QWidget *target, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Picks the first offer for `typed` and adds `qty`, as the operator would.
void addLine(IngredientsPage *page, const QString &typed, const QString &qty)
{
    QLineEdit *field = page->ingredientField()->edit();
    field->setFocus();
    type(field, typed);
    key(field, Qt::Key_Down);
    key(field, Qt::Key_Return);
    page->qtyField()->setText(qty);
    page->addButton()->click();
}

// Three lines wait to be submitted; the morning's lines are saved below.
SceneRegistrar ingredients{{QStringLiteral("ingredients"), [] {
                                seedMaterials();
                                seedIssues();
                                Navigator *w = homeAt(2);
                                settle(300);
                                auto *page = w->findChild<IngredientsPage *>();
                                if (!page)
                                    return w;
                                w->activateWindow();
                                addLine(page, QStringLiteral("rice"), QStringLiteral("12.5"));
                                addLine(page, QStringLiteral("toor"), QStringLiteral("3"));
                                addLine(page, QStringLiteral("milk"), QStringLiteral("8.25"));
                                // The next line being entered: picked, its unit shown.
                                QLineEdit *field = page->ingredientField()->edit();
                                field->setFocus();
                                type(field, QStringLiteral("sug"));
                                // Unlike addLine, this waits after typing, then moves two places
                                // down the offers so the second one is picked.
                                settle(100);
                                key(field, Qt::Key_Down);
                                key(field, Qt::Key_Down);
                                key(field, Qt::Key_Return);
                                // The quantity is typed into the qty edit rather than set, and add
                                // is not clicked, so the line is left mid-entry.
                                page->qtyField()->edit()->setFocus();
                                type(page->qtyField()->edit(), QStringLiteral("2.5"));
                                return w;
                            }}};

SceneRegistrar history{{QStringLiteral("raw_material_history"), [] {
                            seedMaterials();
                            seedIssues();
                            Navigator *w = homeAt(3);
                            settle(300);
                            if (auto *page = w->findChild<RawMaterialPage *>())
                                page->tabs()->setCurrentIndex(1);
                            return w;
                        }}};

SceneRegistrar materials{{QStringLiteral("raw_material_report"), [] {
                              seedMaterials();
                              seedIssues();
                              return homeAt(3);
                          }}};

} // namespace
