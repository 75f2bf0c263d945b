#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

// A table model whose rows can be brought up to a newer reading in place: rows gone are removed,
// new rows inserted, moved rows moved and changed rows repainted, each told to the view as such.
// The view then keeps its current row, its selection, its scroll position and any widget or
// editor it holds on a row, where a reset would have dropped them all.
class LiveRowsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

protected:
    // Makes `rows` equal to `fresh`, row by row, matching rows by `idOf`; ids are unique.
    template <typename Row, typename IdOf> void mergeRows(QList<Row> &rows, const QList<Row> &fresh, IdOf idOf)
    {
        mergeRows(rows, fresh, idOf, [](const Row &a, const Row &b) { return a == b; });
    }

    // The same, with `same(a, b)` saying whether two readings of a row show alike.
    template <typename Row, typename IdOf, typename Same>
    void mergeRows(QList<Row> &rows, const QList<Row> &fresh, IdOf idOf, Same same)
    {
        QHash<qint64, int> wanted;
        for (int i = 0; i < fresh.size(); ++i)
            wanted.insert(idOf(fresh.at(i)), i);
        // Rows that are gone, from the bottom up, a run at a time.
        for (int last = int(rows.size()) - 1; last >= 0;) {
            if (wanted.contains(idOf(rows.at(last)))) {
                --last;
                continue;
            }
            int first = last;
            while (first > 0 && !wanted.contains(idOf(rows.at(first - 1))))
                --first;
            beginRemoveRows({}, first, last);
            rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }
        const int columns = columnCount();
        for (int i = 0; i < fresh.size(); ++i) {
            const qint64 id = idOf(fresh.at(i));
            if (i < rows.size() && idOf(rows.at(i)) == id) {
                if (!same(rows.at(i), fresh.at(i))) {
                    rows[i] = fresh.at(i);
                    emit dataChanged(index(i, 0), index(i, columns - 1));
                }
                continue;
            }
            int from = -1;
            for (int j = i + 1; j < rows.size(); ++j) {
                if (idOf(rows.at(j)) == id) {
                    from = j;
                    break;
                }
            }
            if (from < 0) {
                beginInsertRows({}, i, i);
                rows.insert(i, fresh.at(i));
                endInsertRows();
                continue;
            }
            beginMoveRows({}, from, from, {}, i);
            rows.move(from, i);
            endMoveRows();
            if (!same(rows.at(i), fresh.at(i))) {
                rows[i] = fresh.at(i);
                emit dataChanged(index(i, 0), index(i, columns - 1));
            }
        }
    }
};
