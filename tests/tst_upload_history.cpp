// The production history: its statement, the entries it lists and the range choice.
#include "support/test_env.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/upload_history.h"
#include "database/db_helper.h"
#include "pages/daily_product_upload_history_page.h"
#include "pages/paged_rows.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

// Returns the id DBHelper::insertProduct gives the new row, which the callers pass on as the
// product of their history entries. Stock starts at zero and price is fixed because these tests
// read only names and history rows.
qint64 addProduct(const QString &name)
{
    return DBHelper::insertProduct(
        {{QStringLiteral("product_name"), name}, {QStringLiteral("qty"), 0.0}, {QStringLiteral("price"), 10.0}});
}

// A production entry booked at `moment`, through the program's own writer.
void book(qint64 productId, double qty, const QDateTime &moment)
{
    // Pins the clock to `moment` so that insertHistory stamps its row with that moment, then pins
    // it back to what it read before. Without the second pin, later bookings and the page's own
    // today would share this moment.
    const QDateTime saved = Clock::now();
    Clock::pin(moment);
    DBHelper::insertHistory(productId, qty);
    Clock::pin(saved);
}

// Every test moment falls in one fixed month and year, and `day` picks the day of the month. For
// example, at(5, 14, 7, 9, 123) is 14:07:09.123 on the 5th.
QDateTime at(int day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, m, s, ms));
}

// Holds one history page shown in the test window and reads it back the way a user or screen
// reader meets it: the rows of the list model, the visible labels and the filter button.
struct History {
    DailyProductUploadHistoryPage *page;
    Navigator *window;

    explicit History(TestEnv &env)
        : page(new DailyProductUploadHistoryPage)
        , window(env.window(page))
    {
        // Waits until the first load has finished, so every read after construction sees what the
        // database held when the page was made.
        QTRY_VERIFY(!page->isLoading());
    }
    // Found by object name. Null if the page has no list by that name.
    QListView *list() const { return page->findChild<QListView *>(QStringLiteral("historyList")); }
    // Each entry as a screen reader hears it: position, product, quantity and moment.
    QStringList entries() const
    {
        QStringList out;
        QAbstractItemModel *m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data(Qt::AccessibleTextRole).toString();
        return out;
    }
    // Display text of column 0. The tests compare it with the product name alone, unlike the
    // accessible text, which also carries position, quantity and moment.
    QStringList names() const
    {
        QStringList out;
        QAbstractItemModel *m = list()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString();
        return out;
    }
    // True only when the label with this text is visible and the list is hidden. A page that has
    // no such label, or shows an empty list beside it, gives false.
    bool showsNoHistory() const
    {
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->text() == QLatin1String("No history found"))
                return l->isVisible() && !list()->isVisible();
        return false;
    }
    // Only visible labels count. The result stays empty while no range is chosen.
    QStringList rangeLines() const
    {
        QStringList out;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisible()
                && (l->text().startsWith(QLatin1String("From: ")) || l->text().startsWith(QLatin1String("To: "))))
                out << l->text();
        return out;
    }
    // Found by its text. Null if no button reads this.
    QPushButton *filterButton() const
    {
        for (QPushButton *b : page->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Filter by Date"))
                return b;
        return nullptr;
    }
    // The handler answers every request with `range` and shows no dialog, and nullopt stands for a
    // cancelled pick. The handler stays installed after this returns, so a later click gets the
    // same answer.
    void choose(const std::optional<DateRangePicker::Range> &range)
    {
        DateRangePicker::setTestHandler([range](const DateRangePicker::Request &) { return range; });
        QTest::mouseClick(filterButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->isLoading());
    }
};

} // namespace

class TestUploadHistory : public QObject {
    Q_OBJECT
private slots:
    void statement_data();
    void statement();
    void formatDate_data();
    void formatDate();

    void entryShowsQuantityAndMinute();
    void listsNewestFirstWithoutDeletedProducts();
    void oneDayRange_listsThatDay();
    void picker_offersDaysUpToTodayAndPreselectsRange();
    void cancelledPick_keepsRangeAndRows();
    void noEntries_showsNoHistoryFound();
    void longHistory_readsWhatItShowsInOrder();
    void rangeDialog_choosesStartThenEnd();
};

// An invalid start date stands for no range. With a range, the upper bound is midnight at the
// start of the day after `end`, so BETWEEN takes in the whole last day. A range ending on the 5th
// binds 00:00 of the 6th, and a one-day range on the year's last day binds midnight of the next
// year.
void TestUploadHistory::statement_data()
{
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    // Every row expects this same head, so only the WHERE clause and its parameters differ between
    // them.
    const QString head = QStringLiteral("SELECT ph.id, ph.qty_added, ph.date, p.product_name\n"
                                        "FROM product_history ph\n"
                                        "JOIN products p ON ph.product_id = p.id\n");
    QTest::newRow("all") << QDate() << QDate() << head + "ORDER BY ph.date DESC" << QVariantList{};
    QTest::newRow("range") << QDate(2025, 3, 1) << QDate(2025, 3, 5)
                           << head + "WHERE ph.date BETWEEN ? AND ?\nORDER BY ph.date DESC"
                           << QVariantList{"2025-03-01T00:00:00.000", "2025-03-06T00:00:00.000"};
    QTest::newRow("end of year") << QDate(2024, 12, 31) << QDate(2024, 12, 31)
                                 << head + "WHERE ph.date BETWEEN ? AND ?\nORDER BY ph.date DESC"
                                 << QVariantList{"2024-12-31T00:00:00.000", "2025-01-01T00:00:00.000"};
}

void TestUploadHistory::statement()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    // A range is passed only when start is valid. Otherwise it stays nullopt, which must give the
    // unfiltered statement.
    std::optional<std::pair<QDate, QDate>> range;
    if (start.isValid())
        range = std::make_pair(start, end);
    const auto s = uploadhistory::historyStatement(range);
    QCOMPARE(s.sql, sql);
    QCOMPARE(s.params, params);
}

// Stored ISO text is shown to the minute on a 24-hour clock, with seconds and any fraction
// dropped, whether the fraction has three digits or six. Text that does not parse comes back
// unchanged.
void TestUploadHistory::formatDate_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("shown");
    QTest::newRow("milliseconds") << "2025-03-05T14:07:09.123"
                                  << "2025-03-05 14:07";
    QTest::newRow("microseconds") << "2025-03-05T14:07:09.123456"
                                  << "2025-03-05 14:07";
    QTest::newRow("24-hour clock") << "2025-12-31T23:59:59.999"
                                   << "2025-12-31 23:59";
    QTest::newRow("midnight") << "2025-03-06T00:00:00.000"
                              << "2025-03-06 00:00";
    QTest::newRow("unreadable stays as stored") << "yesterday"
                                                << "yesterday";
}

void TestUploadHistory::formatDate()
{
    QFETCH(QString, iso);
    QFETCH(QString, shown);
    QCOMPARE(DailyProductUploadHistoryPage::formatDate(iso), shown);
}

// Rows are numbered from 1 in the order shown. Quantities print with one decimal, so 5 shows as
// 5.0, and 14:07:09.123 shows as 14:07.
void TestUploadHistory::entryShowsQuantityAndMinute()
{
    TestEnv env;
    const qint64 samosa = addProduct(QStringLiteral("Samosa"));
    book(samosa, 2.5, at(4, 9, 30));
    book(samosa, 5, at(5, 14, 7, 9, 123));
    History h(env);
    QCOMPARE(h.entries(), (QStringList{"1. Samosa, Qty Added: 5.0, Date: 2025-03-05 14:07",
                                       "2. Samosa, Qty Added: 2.5, Date: 2025-03-04 09:30"}));
    QVERIFY(h.list()->isVisible());
    // No From/To lines show while no range has been chosen.
    QVERIFY(h.rangeLines().isEmpty());
}

void TestUploadHistory::listsNewestFirstWithoutDeletedProducts()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    const qint64 gone = addProduct(QStringLiteral("Discontinued"));
    const qint64 idli = addProduct(QStringLiteral("Idli"));
    // Booked out of order: the list follows the moment, not the booking order.
    book(idli, 1, at(5, 8, 0));
    // This product is deleted after its entry is booked. The statement joins products, so its
    // entry drops out of the list.
    book(gone, 1, at(5, 9, 0));
    book(tea, 1, at(3, 8, 0));
    book(tea, 1, at(5, 10, 0));
    DBHelper::deleteProduct(gone);
    History h(env);
    // What remains is ordered by moment, newest first: 10:00 on the 5th, 8:00 on the 5th, then
    // 8:00 on the 3rd.
    QCOMPARE(h.names(), (QStringList{"Tea", "Idli", "Tea"}));
    QVERIFY(h.entries().first().startsWith(QLatin1String("1. ")));
    QVERIFY(h.entries().last().startsWith(QLatin1String("3. ")));
}

void TestUploadHistory::oneDayRange_listsThatDay()
{
    TestEnv env;
    const qint64 p = addProduct(QStringLiteral("Vada Pav"));
    // Four entries sit at the edges of the 5th: one millisecond before it, its first instant, its
    // last millisecond and one millisecond after it. Only the middle two fall between 00:00 of the
    // 5th and 00:00 of the 6th.
    book(p, 1, at(4, 23, 59, 59, 999));
    book(p, 2, at(5, 0, 0));
    book(p, 3, at(5, 23, 59, 59, 999));
    book(p, 4, at(6, 0, 0, 0, 1));
    History h(env);
    // All four are listed before any range is chosen.
    QCOMPARE(h.names().size(), 4);
    h.choose(DateRangePicker::Range{QDate(2025, 3, 5), QDate(2025, 3, 5)});
    QCOMPARE(h.rangeLines(), (QStringList{"From: 2025-03-05", "To: 2025-03-05"}));
    const QStringList entries = h.entries();
    QCOMPARE(entries.size(), 2);
    QVERIFY(entries[0].endsWith(QLatin1String("Qty Added: 3.0, Date: 2025-03-05 23:59")));
    QVERIFY(entries[1].endsWith(QLatin1String("Qty Added: 2.0, Date: 2025-03-05 00:00")));
    // Positions start again at 1 for the new load.
    QVERIFY(entries[0].startsWith(QLatin1String("1. ")));

    // Choosing again replaces the range, so only the entry one millisecond into the 6th is listed.
    h.choose(DateRangePicker::Range{QDate(2025, 3, 6), QDate(2025, 3, 6)});
    QCOMPARE(h.entries().size(), 1);
    QVERIFY(h.entries().first().contains(QLatin1String("Qty Added: 4.0")));
}

// Both clicks ask the picker with the same bounds: a fixed earliest day and today as the last. The
// first request has no preselection, and the second carries the range the first one returned.
void TestUploadHistory::picker_offersDaysUpToTodayAndPreselectsRange()
{
    TestEnv env;
    History h(env);
    QList<DateRangePicker::Request> asked;
    DateRangePicker::setTestHandler([&](const DateRangePicker::Request &r) {
        asked << r;
        return std::optional<DateRangePicker::Range>(DateRangePicker::Range{QDate(2025, 2, 1), QDate(2025, 2, 28)});
    });
    QTest::mouseClick(h.filterButton(), Qt::LeftButton);
    QTest::mouseClick(h.filterButton(), Qt::LeftButton);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[0].first, QDate(2020, 1, 1));
    QCOMPARE(asked[0].last, QDate(2025, 3, 5)); // today on the pinned clock
    QVERIFY(!asked[0].initial);
    QCOMPARE(asked[1].initial, (DateRangePicker::Range{QDate(2025, 2, 1), QDate(2025, 2, 28)}));
    // The button is enabled again once both picks have been handled.
    QVERIFY(h.filterButton()->isEnabled());
}

// A nullopt answer stands for a cancelled pick. The page keeps its earlier range, its rows and its
// From/To lines, whereas a reload without a range would list both entries.
void TestUploadHistory::cancelledPick_keepsRangeAndRows()
{
    TestEnv env;
    const qint64 p = addProduct(QStringLiteral("Poha"));
    book(p, 1, at(1, 9, 0));
    book(p, 2, at(5, 9, 0));
    History h(env);
    h.choose(DateRangePicker::Range{QDate(2025, 3, 1), QDate(2025, 3, 2)});
    QCOMPARE(h.entries().size(), 1);
    h.choose(std::nullopt);
    QCOMPARE(h.entries().size(), 1);
    QCOMPARE(h.rangeLines(), (QStringList{"From: 2025-03-01", "To: 2025-03-02"}));
}

// The message shows both when the database has no entries and when the chosen range holds none. A
// range that reaches the entry's day hides it again.
void TestUploadHistory::noEntries_showsNoHistoryFound()
{
    TestEnv env;
    const qint64 p = addProduct(QStringLiteral("Upma"));
    History h(env);
    QVERIFY(h.showsNoHistory());
    book(p, 1, at(5, 9, 0));
    h.choose(DateRangePicker::Range{QDate(2025, 3, 1), QDate(2025, 3, 4)});
    QVERIFY(h.showsNoHistory());
    h.choose(DateRangePicker::Range{QDate(2025, 3, 1), QDate(2025, 3, 5)});
    QVERIFY(!h.showsNoHistory());
    QCOMPARE(h.entries().size(), 1);
}

void TestUploadHistory::longHistory_readsWhatItShowsInOrder()
{
    TestEnv env;
    const qint64 tea = addProduct(QStringLiteral("Tea"));
    const qint64 gone = addProduct(QStringLiteral("Gone"));
    // Several pages over two months, a third of them of a product deleted afterwards.
    QStringList expected; // newest first, as listed
    {
        // The 900 inserts go through one transaction and are committed together. insertInto writes
        // raw rows whose date text comes from dates::formatIsoLocal.
        DbTransaction t;
        for (int i = 0; i < 900; ++i) {
            // Entries are 5000 seconds apart, starting at 08:00 on the first day. For example, i =
            // 3 gives 15000 s, which is 12:10 the same day, and i = 899 falls about 52 days later.
            const QDateTime moment = QDateTime(QDate(2025, 1, 1), QTime(8, 0)).addSecs(qint64(i) * 5000);
            // i = 0, 3, …, 897 makes 300 entries of the product deleted below, leaving 600 of Tea.
            const bool deleted = i % 3 == 0;
            DBHelper::insertInto(QStringLiteral("product_history"),
                                 {{QStringLiteral("product_id"), deleted ? gone : tea},
                                  {QStringLiteral("qty_added"), double(i)},
                                  {QStringLiteral("date"), dates::formatIsoLocal(moment)}});
            // Prepending puts the newest first, as the list orders them.
            if (!deleted)
                expected.prepend(QStringLiteral("Tea, Qty Added: %1.0, Date: %2")
                                     .arg(i)
                                     .arg(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        }
        t.commit();
    }
    DBHelper::deleteProduct(gone);
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = QString::number(i + 1) + QStringLiteral(". ") + expected[i];

    History h(env);
    QAbstractItemModel *m = h.list()->model();
    // 900 entries less the 300 of the deleted product.
    QCOMPARE(m->rowCount(), 600);
    const auto *paged = qobject_cast<const PagedRows *>(m);
    QVERIFY(paged);
    // Right after the first load, at most two pages of rows have been read, though rowCount
    // already reports all 600.
    QVERIFY2(paged->rowsRead() <= 2 * PagedRows::kPageRows, qPrintable(QString::number(paged->rowsRead())));
    // Wherever the list is scrolled, the row shows once its page is read, with its position.
    for (int r : {0, 150, 299, 300, 451, 599}) {
        h.list()->scrollTo(m->index(r, 0));
        QTRY_COMPARE(m->index(r, 0).data(Qt::AccessibleTextRole).toString(), expected[r]);
    }

    // A range lists that range whole: 2025-01-10 to 2025-01-20.
    h.choose(DateRangePicker::Range{QDate(2025, 1, 10), QDate(2025, 1, 20)});
    QStringList inRange;
    for (const QString &e : expected) {
        // The shown day is compared as yyyy-MM-dd text, which sorts the same way as the days
        // themselves. The old position is stripped so that the numbering from 1 of the new load
        // can be checked.
        const QString day = e.section(QStringLiteral("Date: "), 1).left(10);
        if (day >= QLatin1String("2025-01-10") && day <= QLatin1String("2025-01-20"))
            inRange << e.section(QStringLiteral(". "), 1);
    }
    QCOMPARE(m->rowCount(), inRange.size());
    // First and last rows of the ranged load.
    for (int r : {0, int(inRange.size()) - 1}) {
        h.list()->scrollTo(m->index(r, 0));
        QTRY_COMPARE(m->index(r, 0).data(Qt::AccessibleTextRole).toString(),
                     QString::number(r + 1) + QStringLiteral(". ") + inRange[r]);
    }
}

void TestUploadHistory::rangeDialog_choosesStartThenEnd()
{
    TestEnv env;
    // The dialog takes the earliest day, the last day and an optional preset range. range() stays
    // empty until a start and an end have both been picked, and the save button is enabled only
    // once it is set.
    DateRangePickerDialog dialog({QDate(2020, 1, 1), QDate(2025, 3, 5), std::nullopt});
    QCOMPARE(dialog.calendar()->minimumDate(), QDate(2020, 1, 1));
    QCOMPARE(dialog.calendar()->maximumDate(), QDate(2025, 3, 5));
    QVERIFY(!dialog.range());
    QVERIFY(!dialog.saveButton()->isEnabled());
    // The first pick sets only the start.
    dialog.choose(QDate(2025, 3, 3));
    QVERIFY(!dialog.range());
    dialog.choose(QDate(2025, 3, 1)); // earlier than the start: it becomes the start
    QVERIFY(!dialog.range());
    // A pick on or after the start completes the range.
    dialog.choose(QDate(2025, 3, 4));
    QCOMPARE(dialog.range(), (DateRangePicker::Range{QDate(2025, 3, 1), QDate(2025, 3, 4)}));
    QVERIFY(dialog.saveButton()->isEnabled());
    dialog.choose(QDate(2025, 3, 2)); // after a complete range, a new one starts
    QVERIFY(!dialog.range());
    dialog.choose(QDate(2025, 3, 2)); // a single day is a range
    QCOMPARE(dialog.range(), (DateRangePicker::Range{QDate(2025, 3, 2), QDate(2025, 3, 2)}));

    DateRangePickerDialog preset(
        {QDate(2020, 1, 1), QDate(2025, 3, 5), DateRangePicker::Range{QDate(2024, 1, 2), QDate(2024, 2, 3)}});
    // A preset range is the dialog's range at once, with no picks.
    QCOMPARE(preset.range(), (DateRangePicker::Range{QDate(2024, 1, 2), QDate(2024, 2, 3)}));
    // The calendar opens on the month of the preset's end, not its start.
    QCOMPARE(preset.calendar()->monthShown(), 2);
    QCOMPARE(preset.calendar()->yearShown(), 2024);
}

CANTEEN_TEST_MAIN(TestUploadHistory)
#include "tst_upload_history.moc"
