#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <functional>

class QAbstractItemView;
class QModelIndex;
class QWidget;

// Makes a table view's rows fully usable with a screen reader. The view is exposed as its cells
// (numbered as the view numbers them in its focus events, headings and corner first) and offers
// everything the toolkit's own table offers: rows, columns, the cell at a row and column, its
// headings and the selection. Each cell also holds what sits in it: the widgets placed with
// setIndexWidget (a row's buttons, an open panel) and the buttons a delegate paints, which become
// named push buttons whose action runs the same handler as a click.
namespace AccessibleTable {

// A button painted in every cell of one column.
struct PaintedButton {
    int column;
    QString name;
    std::function<QRect(const QRect &cell)> rect; // where it sits inside the cell
    std::function<void(int row)> press;
};

struct Options {
    QList<PaintedButton> painted;
    // Real widgets laid over a cell rather than placed in it (the current row's own buttons);
    // where a cell has any, they stand in for its painted buttons.
    std::function<QList<QWidget *>(int row, int column)> laidOver;
    // The cell's own action ("press"), as Enter or a click on the row does; none when empty.
    std::function<void(int row)> activate;
    // For rows that open and close (panels): whether the row is open now.
    std::function<bool(int row)> expanded;
};

// Call after the view has its model. A view that is not a table view has no headings to show.
void install(QAbstractItemView *view, Options options = {});

// The number among the view's accessible children of the cell at `index`, as a focus event names
// it (headings and corner counted first).
int childIndex(const QAbstractItemView *view, const QModelIndex &index);

} // namespace AccessibleTable
