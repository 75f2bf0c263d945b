#pragma once

// Shared by the benchmarks: point the program at a generated database file, measure time and
// the process's peak memory.
#include "MyApp.h"
#include "database/background.h"
#include "database/db_helper.h"
#include "platform/folders.h"
#include "widgets/date_box.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>
#include <xlsxwriter.h>

namespace bench {

// Makes DBHelper open `path` (a file made by gen_history): a scratch home whose database is a
// link to it. Call after the application's names are set. False when the file is missing.
inline bool useDatabaseFile(const QString &path)
{
    static QTemporaryDir home;
    const QFileInfo file(path);
    if (!file.exists() || !home.isValid())
        return false;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    DBHelper::closeForTesting();
    const QString target = DBHelper::databasePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::link(file.absoluteFilePath(), target);
}

// A screen's control as an operator finds it: the From or To box, an action by its name.
inline DateBox *dateBox(QWidget *page, const QString &label)
{
    for (DateBox *b : page->findChildren<DateBox *>())
        if (b->label() == label)
            return b;
    return nullptr;
}

inline QToolButton *action(QWidget *page, const QString &name)
{
    for (QToolButton *b : page->findChildren<QToolButton *>())
        if (b->accessibleName() == name)
            return b;
    return nullptr;
}

// Peak resident memory of the whole process so far, in MiB (VmHWM, else getrusage).
inline double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Starts a new peak: the kernel forgets the process's high-water mark (Linux).
inline void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The floor of a read: the statement stepped with the bare SQLite C API on a connection of its
// own, every value of the given columns touched, nothing kept.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            std::exit(2);
        }
    }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;
    sqlite3 *handle() const { return m_db; }

    // Steps `sql` with its parameters; calls `row` for each row (or touches every column).
    qint64 step(const char *sql, const QVariantList &params = {},
                const std::function<void(sqlite3_stmt *)> &row = {}) const
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor statement failed: %s\n", sqlite3_errmsg(m_db));
            std::exit(2);
        }
        std::vector<QByteArray> texts;
        for (qsizetype i = 0; i < params.size(); ++i) {
            const QVariant &p = params[i];
            if (p.typeId() == QMetaType::QString) {
                texts.push_back(p.toString().toUtf8());
                sqlite3_bind_text(st, int(i + 1), texts.back().constData(), int(texts.back().size()), SQLITE_TRANSIENT);
            } else if (p.typeId() == QMetaType::Double) {
                sqlite3_bind_double(st, int(i + 1), p.toDouble());
            } else {
                sqlite3_bind_int64(st, int(i + 1), p.toLongLong());
            }
        }
        const int columns = sqlite3_column_count(st);
        qint64 n = 0;
        qint64 touched = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++n;
            if (row) {
                row(st);
                continue;
            }
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    touched += sqlite3_column_bytes(st, c) + *sqlite3_column_text(st, c);
                else
                    touched += qint64(sqlite3_column_double(st, c));
            }
        }
        sqlite3_finalize(st);
        s_sink = s_sink + touched;
        return n;
    }

private:
    sqlite3 *m_db = nullptr;
    static inline volatile qint64 s_sink = 0;
};

// Clicks (or starts) something and keeps the window's event loop running until it is done,
// probing it every 10 ms: the longest time it stood still is the longest freeze an operator
// would see. Returns the elapsed time; `longestGap` gets the longest gap, both in ms.
inline double runProbed(const std::function<void()> &click, const std::function<bool()> &done, double *longestGap)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 gap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    probe.start();
    click();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 end = clock.nsecsElapsed();
    // The last stretch counts as well: from the last probe to the moment it was done.
    gap = std::max(gap, end - last);
    if (longestGap)
        *longestGap = double(gap) / 1e6;
    return double(end) / 1e6;
}

// The name a benchmark gives its figures in the lines bench/run_scale.sh collects.
inline QByteArray &figurePrefix()
{
    static QByteArray prefix = QFileInfo(QCoreApplication::applicationFilePath()).baseName().toUtf8();
    return prefix;
}

// A figure for bench/run_scale.sh's side-by-side table: "@ <benchmark>:<what> <value>".
inline void printFigure(const char *what, double value)
{
    QByteArray key = figurePrefix() + ':' + QByteArray(what).trimmed();
    key.replace(' ', '_');
    std::printf("@ %s %.3f\n", key.constData(), value);
}

// One line of a benchmark's table: the program's figure beside its floor.
inline void printRow(const char *what, double program, double floor, double gap, const char *target, bool met)
{
    std::printf("%-34s %10.1f %10.1f %7.2f %9.1f  %s %s\n", what, program, floor, floor > 0 ? program / floor : 0.0,
                gap, target, met ? "met" : "MISSED");
    printFigure((QByteArray(what) + " ms").constData(), program);
    printFigure((QByteArray(what) + " gap").constData(), gap);
}

inline void printHeader()
{
    std::printf("\n%-34s %10s %10s %7s %9s  %s\n", "step", "program ms", "floor ms", "ratio", "gap ms", "target");
}

template <typename F> double millis(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The best of `runs` timings (the least disturbed by other work on the machine).
template <typename F> double bestOf(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(millis(f));
    return *std::min_element(times.begin(), times.end());
}

// The floor of an export: the same cells written by the same workbook library in the same
// constant-memory mode, straight from the values the floor read. The file is removed at the end.
class FloorBook {
public:
    // `sheet` is the sheet the rows go to; any other name comes after the default "Sheet1".
    explicit FloorBook(const QString &path, const char *sheet = "Sheet1")
        : m_path(path)
    {
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(file.constData(), &options);
        if (std::strcmp(sheet, "Sheet1") != 0)
            workbook_add_worksheet(m_book, "Sheet1");
        m_sheet = workbook_add_worksheet(m_book, sheet);
    }
    ~FloorBook()
    {
        workbook_close(m_book);
        QFile::remove(m_path);
    }
    FloorBook(const FloorBook &) = delete;
    FloorBook &operator=(const FloorBook &) = delete;

    void text(int column, const char *utf8)
    {
        worksheet_write_string(m_sheet, m_row, lxw_col_t(column), utf8 ? utf8 : "", nullptr);
    }
    void text(int column, const unsigned char *utf8) { text(column, reinterpret_cast<const char *>(utf8)); }
    void number(int column, double value) { worksheet_write_number(m_sheet, m_row, lxw_col_t(column), value, nullptr); }
    void endRow() { ++m_row; }
    // A row of texts (the header).
    void row(std::initializer_list<const char *> texts)
    {
        int c = 0;
        for (const char *t : texts)
            text(c++, t);
        endRow();
    }
    qint64 rows() const { return qint64(m_row); }

private:
    QString m_path;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_row_t m_row = 0;
};

// The longest gap of a window that has nothing to do, probed for `ms`: what the machine itself
// (other processes, a shared processor) adds to every gap measured in the same run.
inline double idleGap(qint64 ms)
{
    QElapsedTimer since;
    since.start();
    double gap = 0;
    runProbed([] {}, [&] { return since.elapsed() >= ms; }, &gap);
    return gap;
}

// A step run several times through runProbed: the best time and the longest window gap seen.
struct Probed {
    double best = 1e18;
    double gap = 0;
};

// `before` (untimed) prepares each run; `click` starts it; `done` says it has finished.
inline Probed probeRuns(int runs, const std::function<void()> &before, const std::function<void()> &click,
                        const std::function<bool()> &done)
{
    Probed p;
    for (int i = 0; i < runs; ++i) {
        if (before)
            before();
        double gap = 0;
        p.best = std::min(p.best, runProbed(click, done, &gap));
        p.gap = std::max(p.gap, gap);
    }
    return p;
}

// The world of a screen's benchmark: a headless application with the program's own set-up, the
// database named on the command line (made by gen_history), a scratch Downloads folder and a
// window to open the screen in. Not ready() (the usage line printed) without a usable file.
class Session {
public:
    Session(int &argc, char **argv, const char *program)
        : m_app((headless(), argc), argv)
    {
        MyApp::setUp(m_app);
        QCoreApplication::setApplicationName(QStringLiteral("CanteenBench"));
        m_path = m_app.arguments().value(1);
        m_ready = !m_path.isEmpty() && useDatabaseFile(m_path) && m_scratch.isValid();
        if (!m_ready)
            std::fprintf(stderr, "usage: %s <database made by gen_history>\n", program);
        Folders::setDownloadsForTesting(m_scratch.filePath(QStringLiteral("Downloads")));
        QDir().mkpath(downloads());
    }
    ~Session() { closeWindow(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    bool ready() const { return m_ready; }
    // The database file named on the command line.
    const QString &path() const { return m_path; }
    QString downloads() const { return m_scratch.filePath(QStringLiteral("Downloads")); }
    QString scratch() const { return m_scratch.path(); }

    // For steps that write: the program works on a writable copy of the file from now on. The
    // copy's path, or empty when it cannot be made.
    QString useCopy()
    {
        const QString copy = m_scratch.filePath(QStringLiteral("copy.db"));
        QFile::remove(copy);
        if (!QFile::copy(m_path, copy))
            return {};
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        return useDatabaseFile(copy) ? copy : QString();
    }

    // The window the screens open in, shown at 1280 x 800.
    Navigator *window()
    {
        if (!m_window) {
            m_window = new Navigator;
            m_window->resize(1280, 800);
            m_window->show();
        }
        return m_window;
    }
    void closeWindow()
    {
        delete m_window;
        m_window = nullptr;
    }

    // Opens a new `Page` in the window `runs` times, as when its rail entry is chosen, each
    // probed until `ready`; the one before is closed first. The last one stays open in `page`.
    template <typename Page> Probed openScreen(int runs, Page *&page, const std::function<bool()> &ready)
    {
        return probeRuns(
            runs,
            [&] {
                if (page) {
                    window()->close(page);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
            },
            [&] {
                page = new Page;
                window()->stack(page);
            },
            ready);
    }

private:
    static int headless()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return 0;
    }

    QApplication m_app;
    QTemporaryDir m_scratch;
    QString m_path;
    bool m_ready = false;
    Navigator *m_window = nullptr;
};

} // namespace bench
