// The production history on a big database (made by gen_history): opening it with every entry and
// choosing a one-month range, each beside a bare scan of the same statement with QSqlQuery.
//
//   gen_history /tmp/canteen_5y.db && bench_upload_history /tmp/canteen_5y.db
#include "bench_support.h"

#include "MyApp.h"
#include "core/upload_history.h"
#include "pages/daily_product_upload_history_page.h"
#include "widgets/date_pickers.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>

namespace {
volatile qint64 g_sink = 0;

void scan(const uploadhistory::Statement &s)
{
    QSqlQuery q = DBHelper::exec(s.sql, s.params);
    qint64 n = 0;
    while (q.next())
        n += q.value(2).toString().size() + q.value(3).toString().size() + q.value(1).toInt();
    g_sink = g_sink + n;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MyApp::setUp(app);
    QCoreApplication::setApplicationName(QStringLiteral("CanteenBench"));
    const QString path = app.arguments().value(1);
    if (path.isEmpty() || !bench::useDatabaseFile(path)) {
        std::fprintf(stderr, "usage: bench_upload_history <database made by gen_history>\n");
        return 2;
    }
    const auto newest = DBHelper::selectOne(QStringLiteral("SELECT max(date) AS d FROM product_history"));
    const QDate last = QDate::fromString(newest->value("d").toString().left(10), QStringLiteral("yyyy-MM-dd"));
    const QDate start = QDate(last.year(), last.month(), 1).addMonths(-1);
    const QDate end = start.addMonths(1).addDays(-1);

    const auto all = uploadhistory::historyStatement(std::nullopt);
    const auto month = uploadhistory::historyStatement(std::make_pair(start, end));
    scan(all);
    const double openFloor = bench::bestOf(3, [&] { scan(all); });
    const double monthFloor = bench::bestOf(3, [&] { scan(month); });

    auto *window = new Navigator;
    window->resize(1280, 800);
    window->show();
    DailyProductUploadHistoryPage *page = nullptr;
    const double open = bench::bestOf(3, [&] {
        if (page) {
            window->close(page);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        page = new DailyProductUploadHistoryPage;
        window->stack(page);
        QApplication::processEvents();
    });
    const int entries = page->findChild<QListView *>()->model()->rowCount();
    DateRangePicker::setTestHandler([&](const DateRangePicker::Request &) {
        return std::optional<DateRangePicker::Range>(DateRangePicker::Range{start, end});
    });
    QPushButton *filter = nullptr;
    for (QPushButton *b : page->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Filter by Date"))
            filter = b;
    const double choose = bench::bestOf(3, [&] {
        filter->click();
        QApplication::processEvents();
    });
    const int monthEntries = page->findChild<QListView *>()->model()->rowCount();

    std::printf("%-28s %10s %10s %7s\n", "step", "page ms", "floor ms", "ratio");
    std::printf("%-28s %10.1f %10.1f %7.2f  (%d entries)\n", "open with every entry", open, openFloor, open / openFloor,
                entries);
    std::printf("%-28s %10.1f %10.1f %7.2f  (%d entries)\n", "choose a one-month range", choose, monthFloor,
                choose / monthFloor, monthEntries);
    std::printf("peak memory: %.1f MiB\n", bench::peakRssMiB());
    delete window;
    return 0;
}
