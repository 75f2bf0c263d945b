#pragma once

#include "core/record.h"
#include "database/read_moment.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class Background;

// Lists that grow with the canteen's history (invoices, purchases, later the production and
// raw-material histories) read only the rows they are about to show. Three parts:
//
//   PagedSource    what a list lists: a table, its order and a filter, as plain values. Made on the
//                  window thread; open() runs on a worker and counts the rows as they are now.
//   PagedSnapshot  the list at that moment: its count, and rows(db, from, n) for any run of
//                  positions. Shared and read-only, so the list's pages and an export running on
//                  another worker read the same moment (e.g. bounded by the highest id counted,
//                  so rows saved later never shift positions or slip into a file).
//   PagedRows      the model a view shows. load() reads the count and the first page(s) on a
//                  worker and puts them in together, so the scroll bar is honest from the first
//                  frame; every other page is asked for when the view first paints one of its rows
//                  (they show empty until it arrives) and read on a worker, newest request first.
//                  Only kKeptPages pages stay in memory: the ones farthest from where the view
//                  was last asked are dropped and read again if they come back into view.
//
// Use: subclass PagedSource (and PagedSnapshot), give PagedRows a Show function that turns a read
// row into the view's texts, and call load() on open, on a filter change and after a write; take
// snapshot() for an export of what the list shows.
class PagedSnapshot {
public:
    virtual ~PagedSnapshot() = default;
    // The number of rows the list holds.
    virtual qint64 count() const = 0;
    // Rows [from, from + n) in list order, fewer at the end, on `db` (a worker's own connection).
    // Throws DbError.
    virtual Records rows(const QSqlDatabase &db, qint64 from, int n) const = 0;
};

class PagedSource {
public:
    virtual ~PagedSource() = default;
    // Counts the rows as they are now, on `db`. Throws DbError.
    virtual std::shared_ptr<const PagedSnapshot> open(const QSqlDatabase &db) const = 0;
};

// The highest id of `table` now (0 when empty): the bound of a snapshot, read inside its
// ReadMoment so that it and the count belong to one moment. Throws DbError.
qint64 highestId(const QSqlDatabase &db, const QString &table);

class PagedRows : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 100;
    static constexpr int kKeptPages = 12;

    // What a read row shows in `column` for `role`; rows not read yet show nothing.
    using Show = std::function<QVariant(const Record &row, int column, int role)>;

    PagedRows(int columns, Show show, QObject *parent);
    ~PagedRows() override;

    // Counts the rows of `source` and reads the pages that hold rows [first, first + visible)
    // (clamped to the new count) on a worker; then replaces the list's rows at once and says
    // loaded(). A failed read says loadFailed() and leaves the list as it was. A newer load
    // replaces one under way.
    void load(std::shared_ptr<const PagedSource> source, qint64 first = 0, int visible = kPageRows);
    // True from load() until its result is in (or it failed).
    bool isLoading() const;

    // The moment the list shows; null until a load has worked.
    std::shared_ptr<const PagedSnapshot> snapshot() const { return m_snapshot; }
    qint64 count() const { return m_count; }
    // The row at `row`, or null while its page has not been read.
    const Record *row(int row) const;
    // Rows read from the database so far, loads included: a list must read what it shows, not
    // its whole history.
    qint64 rowsRead() const { return m_rowsRead; }
    int pagesHeld() const { return int(m_pages.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // A load's rows are about to replace the list's (in place: rows removed or added at the end,
    // then every row changed); a view closes what it opened on a row.
    void replacing();
    void loaded();
    void loadFailed(const QString &error);

private:
    // Asks for `page` (from a paint); the newest request is read first.
    void want(qint64 page) const;
    void readNext();
    void keep(qint64 page, Records rows);

    int m_columns;
    Show m_show;
    std::shared_ptr<const PagedSnapshot> m_snapshot;
    qint64 m_count = 0;
    std::map<qint64, Records> m_pages;
    qint64 m_rowsRead = 0;
    Background *m_loads;
    Background *m_pageReader;
    // Pages asked for and not read yet, oldest request first; the page being read; pages whose
    // read failed (not asked again until the next load).
    mutable std::vector<qint64> m_wanted;
    mutable bool m_readQueued = false;
    qint64 m_reading = -1;
    std::set<qint64> m_failed;
    // The page most recently asked for: where the view is.
    mutable qint64 m_focus = 0;
};
