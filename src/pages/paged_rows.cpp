#include "paged_rows.h"

#include "database/background.h"
#include "database/db_error.h"
#include "database/db_helper.h"
#include "database/row_cursor.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

qint64 highestId(const QSqlDatabase &db, const QString &table)
{
    RowCursor rows(db, QStringLiteral("SELECT max(id) FROM ") + table);
    return rows.next() ? rows.integer(0) : 0;
}

PagedRows::PagedRows(int columns, Show show, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
    , m_show(std::move(show))
    , m_loads(new Background(this))
    , m_pageReader(new Background(this))
{
}

PagedRows::~PagedRows() = default;

bool PagedRows::isLoading() const
{
    return m_loads->isBusy();
}

void PagedRows::load(std::shared_ptr<const PagedSource> source, qint64 first, int visible)
{
    struct Loaded {
        std::shared_ptr<const PagedSnapshot> snapshot;
        std::map<qint64, Records> pages;
    };
    m_loads->start<Loaded>(
        [source = std::move(source), first, visible](BackgroundJob &job) {
            Loaded out;
            const QSqlDatabase db = job.db();
            out.snapshot = source->open(db);
            job.checkCancelled();
            const qint64 n = out.snapshot->count();
            if (n > 0) {
                // The rows the view will show at once come with the count: no empty first frame.
                const qint64 lo = std::clamp<qint64>(first, 0, n - 1);
                const qint64 hi = std::clamp<qint64>(lo + std::max(visible, 1) - 1, 0, n - 1);
                for (qint64 page = lo / kPageRows; page <= hi / kPageRows; ++page) {
                    out.pages[page] = out.snapshot->rows(db, page * kPageRows, kPageRows);
                    job.checkCancelled();
                }
            }
            return out;
        },
        [this](Loaded in) {
            // Pages of the moment before are of no use now.
            m_pageReader->cancel();
            emit replacing();
            // Rows change in place rather than by a reset: a view keeps what it laid out for
            // the rows that stay (a million rows cost it tens of milliseconds to lay out anew),
            // and its place in the list.
            const qint64 was = m_count;
            const qint64 now = in.snapshot->count();
            if (now < was) {
                beginRemoveRows({}, int(now), int(was - 1));
                m_count = now;
                endRemoveRows();
            }
            m_snapshot = std::move(in.snapshot);
            m_pages = std::move(in.pages);
            for (const auto &[page, rows] : m_pages)
                m_rowsRead += rows.size();
            m_wanted.clear();
            m_failed.clear();
            m_reading = -1;
            m_focus = m_pages.empty() ? 0 : m_pages.begin()->first;
            if (now > was) {
                beginInsertRows({}, int(was), int(now - 1));
                m_count = now;
                endInsertRows();
            }
            if (now > 0)
                emit dataChanged(index(0, 0), index(int(now) - 1, m_columns - 1));
            emit loaded();
        },
        [this](const QString &error) { emit loadFailed(error); });
}

const Record *PagedRows::row(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const auto it = m_pages.find(row / kPageRows);
    if (it == m_pages.end() || row % kPageRows >= it->second.size())
        return nullptr;
    return &it->second[row % kPageRows];
}

int PagedRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_count);
}

int PagedRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant PagedRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const qint64 page = index.row() / kPageRows;
    const auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        want(page);
        return {};
    }
    m_focus = page;
    const Records &rows = it->second;
    const int at = index.row() % kPageRows;
    // Fewer rows than counted: the table changed since; the row shows empty until the next load.
    if (at >= rows.size())
        return {};
    return m_show(rows[at], index.column(), role);
}

void PagedRows::want(qint64 page) const
{
    m_focus = page;
    if (page == m_reading || m_failed.count(page))
        return;
    if (m_wanted.empty() || m_wanted.back() != page) {
        std::erase(m_wanted, page);
        m_wanted.push_back(page);
    }
    // Asked for from a paint: the read starts once the paint is over, with every page it asked for.
    if (!m_readQueued && m_reading < 0) {
        m_readQueued = true;
        QMetaObject::invokeMethod(const_cast<PagedRows *>(this), &PagedRows::readNext, Qt::QueuedConnection);
    }
}

void PagedRows::readNext()
{
    m_readQueued = false;
    if (m_reading >= 0 || !m_snapshot)
        return;
    // Pages asked for on the way past, far from where the view stopped, would be dropped as they
    // arrive; the pages on screen are the newest requests.
    std::erase_if(m_wanted,
                  [this](qint64 page) { return std::abs(page - m_focus) > kKeptPages / 2 || m_pages.count(page) > 0; });
    if (m_wanted.empty())
        return;
    const qint64 page = m_wanted.back();
    m_wanted.pop_back();
    m_reading = page;
    m_pageReader->start<Records>(
        [snapshot = m_snapshot, page](BackgroundJob &job) {
            return snapshot->rows(job.db(), page * kPageRows, kPageRows);
        },
        [this, page](Records rows) {
            m_reading = -1;
            keep(page, std::move(rows));
            readNext();
        },
        [this, page](const QString &) {
            // The rows stay empty; the next load (the refresh button) reads again.
            m_reading = -1;
            m_failed.insert(page);
            readNext();
        });
}

void PagedRows::keep(qint64 page, Records rows)
{
    m_rowsRead += rows.size();
    m_pages[page] = std::move(rows);
    while (m_pages.size() > size_t(kKeptPages)) {
        const auto farthest = std::max_element(m_pages.begin(), m_pages.end(), [this](const auto &a, const auto &b) {
            return std::abs(a.first - m_focus) < std::abs(b.first - m_focus);
        });
        m_pages.erase(farthest);
    }
    if (!m_pages.count(page))
        return;
    const int first = int(page * kPageRows);
    const int last = std::min(first + kPageRows, rowCount()) - 1;
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, m_columns - 1));
}
