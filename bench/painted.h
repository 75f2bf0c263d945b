#pragma once

// Click-to-painted: the time from an operator's click until the screen's list has been painted
// with the rows that click asked for, not merely until they were read. A screen is probed only
// through what an operator meets (its biggest list or table on show, that view's model rows and
// their texts), so that a screen whose insides change keeps being measured the same way.
#include "bench_support.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QPointer>
#include <functional>
#include <vector>

namespace bench {

// The list or table an operator reads on `page`: the visible item view with the largest viewport.
inline QAbstractItemView *mainView(QWidget *page)
{
    QAbstractItemView *best = nullptr;
    int bestArea = -1;
    if (!page)
        return nullptr;
    for (QAbstractItemView *v : page->findChildren<QAbstractItemView *>()) {
        if (!v->isVisible())
            continue;
        const int area = v->viewport()->width() * v->viewport()->height();
        if (area > bestArea) {
            best = v;
            bestArea = area;
        }
    }
    return best;
}

// The rows of `view` that lie at least partly inside its viewport.
inline int visibleRows(QAbstractItemView *view)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model)
        return 0;
    const QRect area = view->viewport()->rect();
    int rows = 0;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QRect cell = view->visualRect(model->index(r, 0));
        if (cell.top() >= area.bottom())
            break;
        if (cell.intersects(area))
            ++rows;
    }
    return rows;
}

// Whether the rows an operator would read are in the view: it has rows, and the first one in
// sight has a text (a list that knows its count before its rows shows blanks until they come).
inline bool rowsArrived(QAbstractItemView *view)
{
    const QAbstractItemModel *model = view ? view->model() : nullptr;
    if (!model || model->rowCount() == 0)
        return false;
    QModelIndex first = view->indexAt(QPoint(2, 2));
    if (!first.isValid())
        first = model->index(0, 0);
    for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole)}) {
        if (!first.data(role).toString().isEmpty())
            return true;
    }
    return false;
}

class PaintedProbe : public QObject {
public:
    PaintedProbe() { QApplication::instance()->installEventFilter(this); }
    ~PaintedProbe() override { QApplication::instance()->removeEventFilter(this); }
    PaintedProbe(const PaintedProbe &) = delete;
    PaintedProbe &operator=(const PaintedProbe &) = delete;

    // Runs `click` and keeps the window's event loop going until the view that `view` finds has
    // painted its viewport at a moment when the rows had arrived. With `needChange`, the rows must
    // also be new since the click (the view's model reset, changed or replaced). Returns the time
    // in ms, or a negative value when nothing was painted within `timeoutMs`; `gap` gets the
    // longest time the window stood still.
    double run(const std::function<void()> &click, const std::function<QAbstractItemView *()> &view, bool needChange,
               double *gap, qint64 timeoutMs = 60000)
    {
        m_view = view;
        m_needChange = needChange;
        m_changed = false;
        m_painted = false;
        m_startModel = nullptr;
        std::vector<QMetaObject::Connection> watched;
        if (QAbstractItemView *v = view(); v && v->model()) {
            QAbstractItemModel *model = v->model();
            m_startModel = model;
            const auto changed = [this] { m_changed = true; };
            watched.push_back(connect(model, &QAbstractItemModel::modelReset, this, changed));
            watched.push_back(connect(model, &QAbstractItemModel::rowsInserted, this, changed));
            watched.push_back(connect(model, &QAbstractItemModel::rowsRemoved, this, changed));
            watched.push_back(connect(model, &QAbstractItemModel::dataChanged, this, changed));
            watched.push_back(connect(model, &QAbstractItemModel::layoutChanged, this, changed));
        }
        QElapsedTimer limit;
        limit.start();
        m_armed = true;
        const double ms = runProbed(
            click, [&] { return m_painted || limit.elapsed() > timeoutMs; }, gap);
        m_armed = false;
        for (const auto &c : watched)
            disconnect(c);
        return m_painted ? ms : -1;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_armed && !m_painted && event->type() == QEvent::Paint) {
            QAbstractItemView *v = m_view();
            if (v && watched == v->viewport() && rowsArrived(v)
                && (!m_needChange || m_changed || v->model() != m_startModel.data()))
                m_painted = true;
        }
        return false;
    }

private:
    std::function<QAbstractItemView *()> m_view;
    QPointer<QAbstractItemModel> m_startModel;
    bool m_armed = false;
    bool m_needChange = false;
    bool m_changed = false;
    bool m_painted = false;
};

} // namespace bench
