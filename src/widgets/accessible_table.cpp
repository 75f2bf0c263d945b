/*
 * Gives registered item views their own accessibility tree, so a screen reader sees a table of
 * cells, headings and a corner, and inside cells the widgets and delegate-painted buttons. A
 * static registry maps each view to its Options, and the factory installed by the first install
 * call builds a TableAccessible only for views in it. Cell and button interfaces look their
 * Options up on every call instead of keeping a copy, so a later install takes effect at once. The
 * table creates cells lazily per (row, column) and registers them with QAccessible, keeping only
 * their ids; cells do the same for painted buttons, and each owner deletes the ids it holds. After
 * a structural model change, cells past the new bounds are deleted on a queued call.
 */
#include "accessible_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWindow>
#include <algorithm>

namespace AccessibleTable {

namespace {

// Function-local static, so the map is built on first use whatever the initialisation order;
// install adds views and removes each one again when it is destroyed.
QHash<const QObject *, Options> &registry()
{
    static QHash<const QObject *, Options> views;
    return views;
}

// Returns a pointer into the hash, which stays valid only until the registry is next changed (an
// install or a destroyed view); callers use it at once and never keep it.
const Options *optionsOf(const QAbstractItemView *view)
{
    auto it = registry().constFind(view);
    return it == registry().constEnd() ? nullptr : &*it;
}

// Shifts the rectangle by the viewport's screen origin: a cell at (10,40) in a viewport whose
// corner is at (300,200) on screen becomes (310,240), with its size unchanged.
QRect toGlobal(const QAbstractItemView *view, const QRect &viewportRect)
{
    return viewportRect.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
}

// A table view's heading; other views have none.
const QHeaderView *headerOf(const QAbstractItemView *view, Qt::Orientation orientation)
{
    const auto *table = qobject_cast<const QTableView *>(view);
    if (!table)
        return nullptr;
    return orientation == Qt::Horizontal ? table->horizontalHeader() : table->verticalHeader();
}

bool headingHidden(const QAbstractItemView *view, Qt::Orientation orientation)
{
    // A view with no such heading counts as hidden, so views that are not tables never report
    // heading text or heading cells.
    const QHeaderView *header = headerOf(view, orientation);
    return !header || header->isHidden();
}

bool columnHidden(const QAbstractItemView *view, int column)
{
    const auto *table = qobject_cast<const QTableView *>(view);
    // Views that are not tables have no hidden columns.
    return table && table->isColumnHidden(column);
}

// A heading's text, where the heading is shown: a list that hides its headings (the panel
// lists) has no column names, only the model's numbering, which is nothing to read aloud.
QString headingText(const QAbstractItemView *view, int section, Qt::Orientation orientation)
{
    // Without a model there is no heading data to read, and a hidden heading gives empty text.
    if (!view->model() || headingHidden(view, orientation))
        return {};
    return view->model()->headerData(section, orientation).toString();
}

// Declared ahead because cells, buttons and the queued clean-up in modelChange must reach the
// table interface, which is defined after them.
class TableAccessible;
TableAccessible *tableOf(QAbstractItemView *view);

// Shared plumbing for the interfaces that have no object of their own.
class Part : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The view is held through a QPointer, so once it is deleted every query gives an empty answer
    // instead of touching freed memory.
    explicit Part(QAbstractItemView *view)
        : m_view(view)
    {
    }
    // These interfaces stand for positions in the view and not for QObjects, so they report no
    // object and are found only through their parent.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    void setText(QAccessible::Text, const QString &) override {}
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered here; CellAccessible extends this with the table
        // cell interface.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

protected:
    QPointer<QAbstractItemView> m_view;
};

// A button a delegate paints in a cell: named, with the click's handler as its action.
class PaintedButtonAccessible : public Part {
public:
    // Known by position and by index into Options::painted, not by pointer, so each call reads the
    // view's current options.
    PaintedButtonAccessible(QAbstractItemView *view, int row, int column, int button)
        : Part(view)
        , m_row(row)
        , m_column(column)
        , m_button(button)
    {
    }
    bool isValid() const override
    {
        const Options *o = m_view ? optionsOf(m_view) : nullptr;
        // Checks the view, its options, that the button index is still inside the painted list and
        // that the row still exists; the column is not checked.
        return o && m_button < o->painted.size() && m_view->model() && m_row < m_view->model()->rowCount();
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return button().name;
        // The description is the text in column 0 of the same row, so the button is heard with the
        // row it acts on.
        if (t == QAccessible::Description)
            return m_view->model()->index(m_row, 0).data().toString();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_view->visualRect(m_view->model()->index(m_row, m_column));
        // When the button gives no rect function, the whole cell stands for it.
        return toGlobal(m_view, button().rect ? button().rect(cell) : cell);
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // rect() is in screen coordinates, so it is shifted back by the viewport's screen origin
        // before being compared with the viewport's own rectangle.
        if (!isValid() || !m_view->isVisible())
            s.invisible = true;
        else if (!m_view->viewport()->rect().intersects(rect().translated(-m_view->viewport()->mapToGlobal(QPoint()))))
            s.offscreen = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The press handler gets only the row; isValid is checked first because button() indexes
        // the options without checks.
        if (name == pressAction() && isValid())
            button().press(m_row);
    }

private:
    // Call only after isValid: it dereferences optionsOf's result and indexes painted without
    // bounds checks.
    const PaintedButton &button() const { return optionsOf(m_view)->painted[m_button]; }

    int m_row;
    int m_column;
    int m_button;
};

// One cell, a heading when row or column is -1, or the corner where the two headings meet. Its
// children are what sits in it. Headings and the corner carry the cell interface too, with -1
// for the index they lack, so that a reader asking any child of the table for its place gets an
// answer rather than nothing.
class CellAccessible : public Part, public QAccessibleTableCellInterface {
public:
    CellAccessible(QAbstractItemView *view, int row, int column)
        : Part(view)
        , m_row(row)
        , m_column(column)
    {
    }
    ~CellAccessible() override
    {
        // Button interfaces made by child() are registered with QAccessible and owned here by id,
        // so they go with the cell.
        for (QAccessible::Id id : std::as_const(m_buttons))
            QAccessible::deleteAccessibleInterface(id);
    }
    int row() const { return m_row; }
    int column() const { return m_column; }
    QAbstractItemView *view() const { return m_view; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return Part::interface_cast(type);
    }

    bool isValid() const override
    {
        const QAbstractItemModel *model = m_view ? m_view->model() : nullptr;
        // Headings and the corner pass this test, since -1 is below any count; any cell fails once
        // the view or its model is gone.
        return model && m_row < model->rowCount() && m_column < model->columnCount();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Linear search over the children in child() order; the first whose screen rectangle holds
        // the point wins.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int index) const override
    {
        // Children are numbered widgets first (the placed widget, then laid-over ones), then
        // painted buttons. With one placed widget and painted buttons 0 and 3 in this column:
        // child(0) is the widget, child(1) button 0, child(2) button 3, child(3) null.
        if (!isBody() || index < 0)
            return nullptr;
        const QList<QWidget *> widgets = widgetsHere();
        if (index < widgets.size())
            return QAccessible::queryAccessibleInterface(widgets[index]);
        index -= int(widgets.size());
        const QList<int> buttons = paintedHere();
        if (index >= buttons.size())
            return nullptr;
        const int b = buttons[index];
        // Buttons are cached by their index in painted, so repeated queries return the same
        // interface and id.
        auto it = m_buttons.constFind(b);
        if (it != m_buttons.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *iface = new PaintedButtonAccessible(m_view, m_row, m_column, b);
        m_buttons.insert(b, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int childCount() const override
    {
        if (!isBody())
            return 0;
        return int(widgetsHere().size() + paintedHere().size());
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        // Builds each child in turn and compares pointers; this works because painted buttons are
        // cached and widget interfaces come from QAccessible.
        for (int i = 0; i < childCount(); ++i) {
            if (child(i) == c)
                return i;
        }
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || isCorner())
            return {};
        const QAbstractItemModel *model = m_view->model();
        // A column heading (row -1) takes its text from the column's section, a row heading
        // (column -1) from the row's.
        if (m_row < 0 || m_column < 0)
            return t == QAccessible::Name
                       ? headingText(m_view, m_row < 0 ? m_column : m_row, m_row < 0 ? Qt::Horizontal : Qt::Vertical)
                       : QString();
        const QModelIndex index = model->index(m_row, m_column);
        if (t == QAccessible::Name) {
            // The model's AccessibleTextRole, where given, is preferred over the displayed text.
            const QVariant spoken = index.data(Qt::AccessibleTextRole);
            const QString name = spoken.isValid() ? spoken.toString() : index.data().toString();
            // A cell that only holds buttons is named by its column ("Actions").
            if (name.isEmpty() && childCount() > 0)
                return headingText(m_view, m_column, Qt::Horizontal);
            return name;
        }
        // The description is the column's heading, empty when the heading row is hidden.
        if (t == QAccessible::Description)
            return headingText(m_view, m_column, Qt::Horizontal);
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView *h = headerOf(m_view, Qt::Horizontal);
        const QHeaderView *v = headerOf(m_view, Qt::Vertical);
        // Headings and the corner need both header views, which only a table view has.
        if (m_row < 0 || m_column < 0) {
            if (!h || !v)
                return {};
        }
        if (isCorner()) {
            // The corner is found by moving up from the vertical heading's top-left by the
            // horizontal heading's height: vertical heading at screen (100,230), 40 wide,
            // horizontal heading 30 high, gives (100,200) sized 40x30.
            return QRect(v->mapToGlobal(QPoint(0, -h->height())), QSize(v->width(), h->height()));
        }
        if (m_row < 0) {
            // sectionViewportPosition accounts for scrolling, so a heading scrolled away lands
            // outside the visible header.
            return QRect(h->mapToGlobal(QPoint(h->sectionViewportPosition(m_column), 0)),
                         QSize(h->sectionSize(m_column), h->height()));
        }
        if (m_column < 0) {
            return QRect(v->mapToGlobal(QPoint(0, v->sectionViewportPosition(m_row))),
                         QSize(v->width(), v->sectionSize(m_row)));
        }
        return toGlobal(m_view, m_view->visualRect(m_view->model()->index(m_row, m_column)));
    }
    QAccessible::Role role() const override
    {
        if (isCorner())
            return QAccessible::Pane;
        if (m_row < 0)
            return QAccessible::ColumnHeader;
        if (m_column < 0)
            return QAccessible::RowHeader;
        return QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // Invisible when the view or model is gone, the view is hidden, the heading this cell
        // belongs to is hidden, or its column is hidden.
        if (!isValid() || !m_view->isVisible() || (m_row < 0 && headingHidden(m_view, Qt::Horizontal))
            || (m_column < 0 && headingHidden(m_view, Qt::Vertical))
            || (m_column >= 0 && columnHidden(m_view, m_column))) {
            s.invisible = true;
            return s;
        }
        // Headings and the corner report no further state.
        if (!isBody())
            return s;
        const QRect local = m_view->visualRect(m_view->model()->index(m_row, m_column));
        if (!m_view->viewport()->rect().intersects(local))
            s.offscreen = true;
        const QModelIndex index = m_view->model()->index(m_row, m_column);
        if (m_view->focusPolicy() != Qt::NoFocus)
            s.focusable = true;
        if (m_view->hasFocus() && m_view->currentIndex() == index)
            s.focused = true;
        if (m_view->selectionMode() != QAbstractItemView::NoSelection) {
            s.selectable = true;
            s.selected = isSelected();
        }
        // Only when the options give an expanded callback does a cell become expandable; expanded
        // and collapsed then come from it by row.
        if (const Options *o = optionsOf(m_view); o && o->expanded) {
            s.expandable = true;
            s.expanded = o->expanded(m_row);
            s.collapsed = !s.expanded;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        const Options *o = m_view ? optionsOf(m_view) : nullptr;
        // Only body cells in views whose options give an activate callback offer the press action.
        if (!isBody() || !o || !o->activate)
            return {};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        const Options *o = m_view ? optionsOf(m_view) : nullptr;
        if (name == pressAction() && isBody() && isValid() && o && o->activate)
            o->activate(m_row);
    }

    // The cell interface: where the cell sits and what heads it.
    bool isSelected() const override
    {
        // Headings, the corner and views without a selection model report nothing selected.
        if (!isBody() || !isValid() || !m_view->selectionModel())
            return false;
        return m_view->selectionModel()->isSelected(m_view->model()->index(m_row, m_column));
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override;
    QList<QAccessibleInterface *> rowHeaderCells() const override;
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }

private:
    bool isBody() const { return m_row >= 0 && m_column >= 0; }
    bool isCorner() const { return m_row < 0 && m_column < 0; }
    // The widget placed in the cell, then those laid over it.
    QList<QWidget *> widgetsHere() const
    {
        // Hidden widgets are left out, both the one placed with setIndexWidget and those the
        // options lay over the cell.
        QList<QWidget *> here;
        if (!isValid())
            return here;
        QWidget *placed = m_view->indexWidget(m_view->model()->index(m_row, m_column));
        if (placed && !placed->isHidden())
            here.append(placed);
        if (const Options *o = optionsOf(m_view); o && o->laidOver) {
            for (QWidget *w : o->laidOver(m_row, m_column))
                if (w && !w->isHidden())
                    here.append(w);
        }
        return here;
    }
    bool laidOverHere() const
    {
        const Options *o = m_view ? optionsOf(m_view) : nullptr;
        // True when at least one laid-over widget is present and shown.
        if (!o || !o->laidOver || !isValid())
            return false;
        for (QWidget *w : o->laidOver(m_row, m_column))
            if (w && !w->isHidden())
                return true;
        return false;
    }
    QList<int> paintedHere() const
    {
        QList<int> here;
        // While a visible widget lies over the cell, only the widgets are offered and no painted
        // buttons.
        if (laidOverHere())
            return here;
        if (const Options *o = m_view ? optionsOf(m_view) : nullptr) {
            for (int i = 0; i < o->painted.size(); ++i) {
                // Buttons are matched by column only, so each painted button appears in every row
                // of its column.
                if (o->painted[i].column == m_column)
                    here.append(i);
            }
        }
        return here;
    }

    int m_row;
    int m_column;
    // Mutable because child() is const yet creates button interfaces; maps a painted index to its
    // registered id.
    mutable QHash<int, QAccessible::Id> m_buttons;
};

// The table: its children are its cells, headings and corner included, numbered row by row with
// the heading row and column first, as the view numbers them when it reports the current cell.
// The table interface gives the same cells by row and column, with the view's selection.
class TableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TableAccessible(QAbstractItemView *view)
        : QAccessibleWidget(view, QAccessible::Table)
    {
    }
    ~TableAccessible() override
    {
        // The table owns every cell it registered, by id.
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAbstractItemView *view() const { return static_cast<QAbstractItemView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Row and column -1 are the headings; both -1 the corner.
    CellAccessible *cell(int row, int column) const
    {
        // Cells are cached by position, so the object for (2,1) keeps answering for whichever row
        // sits at row 2 after the model changes.
        const auto key = qMakePair(row, column);
        auto it = m_cells.constFind(key);
        if (it != m_cells.constEnd())
            return static_cast<CellAccessible *>(QAccessible::accessibleInterface(*it));
        auto *iface = new CellAccessible(view(), row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    int childCount() const override
    {
        const QAbstractItemModel *model = view()->model();
        // Counts the heading row, heading column and corner too: 3 rows by 2 columns gives 4 × 3 =
        // 12 children.
        return model ? (model->rowCount() + 1) * (model->columnCount() + 1) : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        const QAbstractItemModel *model = view()->model();
        if (!model || index < 0 || index >= childCount())
            return nullptr;
        // With 2 columns the stride is 3: index 0 is (-1,-1), the corner; 1 is (-1,0), column 0's
        // heading; 4 is (0,0), the first body cell; 5 is (0,1).
        const int stride = model->columnCount() + 1;
        return cell(index / stride - 1, index % stride - 1);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        // The argument may be any interface, so dynamic_cast picks out cells, and one belonging to
        // another view is refused.
        const auto *found = dynamic_cast<const CellAccessible *>(c);
        const QAbstractItemModel *model = view()->model();
        if (!found || !model || found->view() != view() || !found->isValid())
            return -1;
        return childIndex(view(), model->index(found->row(), found->column()));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point is moved into viewport coordinates; indexAt finds only body cells, so headings
        // are never hit here.
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        if (!index.isValid())
            return nullptr;
        CellAccessible *c = cell(index.row(), index.column());
        // A widget or painted button under the point is preferred over the cell around it.
        if (QAccessibleInterface *inner = c->childAt(x, y))
            return inner;
        return c;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        // No focus child unless the view itself has focus and a current index.
        if (!view()->hasFocus() || !current.isValid())
            return nullptr;
        return cell(current.row(), current.column());
    }

    // The table interface.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QAbstractItemModel *model = view()->model();
        // Only body cells can be reached by row and column here; headings come through child() and
        // the heading calls.
        if (!model || row < 0 || column < 0 || row >= model->rowCount() || column >= model->columnCount())
            return nullptr;
        return cell(row, column);
    }
    int selectedCellCount() const override { return int(selectedIndexes().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> cells;
        for (const QModelIndex &index : selectedIndexes())
            cells.append(cell(index.row(), index.column()));
        return cells;
    }
    QString columnDescription(int column) const override { return headingText(view(), column, Qt::Horizontal); }
    QString rowDescription(int row) const override { return headingText(view(), row, Qt::Vertical); }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount() : 0; }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        if (QItemSelectionModel *selection = view()->selectionModel()) {
            for (const QModelIndex &index : selection->selectedColumns())
                columns.append(index.column());
        }
        // Sorted so the reader gets ascending column numbers whatever order the selection model
        // keeps.
        std::sort(columns.begin(), columns.end());
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (QItemSelectionModel *selection = view()->selectionModel()) {
            for (const QModelIndex &index : selection->selectedRows())
                rows.append(index.row());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int column) const override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        return selection && selection->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override
    {
        QItemSelectionModel *selection = view()->selectionModel();
        return selection && selection->isRowSelected(row, view()->rootIndex());
    }
    // Selecting follows what the view allows, as a click would: nothing in a list without
    // selection, one row at a time in a single-selection table.
    bool selectRow(int row) override { return select(row, Qt::Horizontal); }
    bool selectColumn(int column) override { return select(column, Qt::Vertical); }
    bool unselectRow(int row) override { return unselect(row, Qt::Horizontal); }
    bool unselectColumn(int column) override { return unselect(column, Qt::Vertical); }

    void modelChange(QAccessibleTableModelChangeEvent *event) override
    {
        // Changed data leaves every position in place, so no cell needs dropping.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged)
            return;
        // Cells stand for positions. Those past the new end are let go once the current call
        // has returned: it may be the action of one of them (a Delete that removed its row).
        QPointer<QAbstractItemView> target = view();
        // The posted call holds the view through a QPointer and looks the table up afresh, so a
        // view or interface gone by then makes it do nothing.
        QMetaObject::invokeMethod(
            view(),
            [target] {
                // tableOf gives null if the view's interface is no longer a TableAccessible.
                if (TableAccessible *table = target ? tableOf(target) : nullptr)
                    table->dropCellsPastTheEnd();
            },
            Qt::QueuedConnection);
    }

    void dropCellsPastTheEnd()
    {
        // Without a model both bounds are 0, so every cell except the corner is dropped.
        const QAbstractItemModel *model = view()->model();
        const int rows = model ? model->rowCount() : 0;
        const int columns = model ? model->columnCount() : 0;
        for (auto it = m_cells.begin(); it != m_cells.end();) {
            // Shrinking from 5 rows to 3 drops cells in rows 3 and 4; headings (-1) stay unless
            // their column is past the new end.
            if (it.key().first >= rows || it.key().second >= columns) {
                QAccessible::deleteAccessibleInterface(*it);
                // erase returns the next entry, so the loop does not advance past it again.
                it = m_cells.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    QModelIndexList selectedIndexes() const
    {
        QItemSelectionModel *selection = view()->selectionModel();
        QModelIndexList indexes = selection ? selection->selectedIndexes() : QModelIndexList();
        // Sorted so cells come in model order, row by row.
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }

    // A row (Qt::Horizontal) or a column (Qt::Vertical).
    bool select(int line, Qt::Orientation orientation)
    {
        QAbstractItemView *v = view();
        const QAbstractItemModel *model = v->model();
        QItemSelectionModel *selection = v->selectionModel();
        const bool rows = orientation == Qt::Horizontal;
        // The line's first cell; an out-of-range line or a missing model gives an invalid index
        // and the request is refused.
        const QModelIndex first = model ? (rows ? model->index(line, 0) : model->index(0, line)) : QModelIndex();
        if (!first.isValid() || !selection)
            return false;
        const auto behaviour = v->selectionBehavior();
        // A row cannot be chosen where the view selects only columns, nor a column where it
        // selects only rows.
        if ((rows && behaviour == QAbstractItemView::SelectColumns)
            || (!rows && behaviour == QAbstractItemView::SelectRows))
            return false;
        const int across = rows ? model->columnCount() : model->rowCount();
        switch (v->selectionMode()) {
        case QAbstractItemView::NoSelection: return false;
        case QAbstractItemView::SingleSelection:
            // One item at a time: a whole line only where a line is the item.
            if (behaviour == QAbstractItemView::SelectItems && across > 1)
                return false;
            v->clearSelection();
            break;
        case QAbstractItemView::ContiguousSelection: {
            const auto selected = [&](int n) {
                return rows ? selection->isRowSelected(n, v->rootIndex())
                            : selection->isColumnSelected(n, v->rootIndex());
            };
            // The old selection is kept only when the line next to it is selected, so the run
            // stays unbroken: rows 2–3 selected, selecting 4 keeps them, selecting 7 clears them
            // first.
            if (!(line > 0 && selected(line - 1)) && !selected(line + 1))
                v->clearSelection();
            break;
        }
        // Multi and extended selection add the line to what is already selected.
        default: break;
        }
        // The Rows or Columns flag widens the first cell to the whole line.
        selection->select(first, QItemSelectionModel::Select
                                     | (rows ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    bool unselect(int line, Qt::Orientation orientation)
    {
        QAbstractItemView *v = view();
        const QAbstractItemModel *model = v->model();
        QItemSelectionModel *selection = v->selectionModel();
        const bool rows = orientation == Qt::Horizontal;
        const QModelIndex first = model ? (rows ? model->index(line, 0) : model->index(0, line)) : QModelIndex();
        // Unselecting needs no mode rules beyond NoSelection, since removing never breaks a single
        // or contiguous selection into a wrong shape.
        if (!first.isValid() || !selection || v->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        const auto behaviour = v->selectionBehavior();
        if ((rows && behaviour == QAbstractItemView::SelectColumns)
            || (!rows && behaviour == QAbstractItemView::SelectRows))
            return false;
        selection->select(first, QItemSelectionModel::Deselect
                                     | (rows ? QItemSelectionModel::Rows : QItemSelectionModel::Columns));
        return true;
    }

    // Mutable because cell() is const yet creates cells; maps (row, column) to the registered id.
    mutable QHash<QPair<int, int>, QAccessible::Id> m_cells;
};

TableAccessible *tableOf(QAbstractItemView *view)
{
    // dynamic_cast gives null when the view's interface is not one of these, such as one made
    // before install replaced it.
    return dynamic_cast<TableAccessible *>(QAccessible::queryAccessibleInterface(view));
}

QAccessibleInterface *PaintedButtonAccessible::parent() const
{
    // Goes through the table's cache, so the parent is the same cell object that lists this
    // button.
    TableAccessible *table = m_view ? tableOf(m_view) : nullptr;
    return table ? table->cell(m_row, m_column) : nullptr;
}

// A cell's heading, where the heading is shown.
QList<QAccessibleInterface *> CellAccessible::columnHeaderCells() const
{
    TableAccessible *table = m_view ? tableOf(m_view) : nullptr;
    // Only body cells have headings, and only where the heading row is shown.
    if (!table || m_row < 0 || m_column < 0 || headingHidden(m_view, Qt::Horizontal))
        return {};
    return {table->cell(-1, m_column)};
}

QList<QAccessibleInterface *> CellAccessible::rowHeaderCells() const
{
    TableAccessible *table = m_view ? tableOf(m_view) : nullptr;
    // Only body cells have headings, and only where the heading column is shown.
    if (!table || m_row < 0 || m_column < 0 || headingHidden(m_view, Qt::Vertical))
        return {};
    return {table->cell(m_row, -1)};
}

QAccessibleInterface *factory(const QString &, QObject *object)
{
    // Called by QAccessible for any object needing an interface; the class name is ignored and
    // only registered views get a table.
    auto *view = qobject_cast<QAbstractItemView *>(object);
    if (view && registry().contains(view))
        return new TableAccessible(view);
    return nullptr;
}

} // namespace

void install(QAbstractItemView *view, Options options)
{
    // The static initialiser runs on the first install call only, so the factory is installed once
    // per process.
    static const bool registered = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(registered);
    // Installing again for the same view only replaces the options, without a second destroyed
    // connection.
    const bool known = registry().contains(view);
    registry().insert(view, std::move(options));
    if (!known)
        QObject::connect(view, &QObject::destroyed, [view] { registry().remove(view); });
    // An interface made before this call is replaced, whether or not a screen reader is listening
    // yet: the toolkit keeps the first one made for the view, and it may be made before the
    // reader connects (at start-up the bridge comes up after the first screen is built).
    QAccessibleInterface *old = QAccessible::queryAccessibleInterface(view);
    // An existing TableAccessible is kept because it reads the options live; any other is deleted
    // so that the next query goes through the factory.
    if (old && !dynamic_cast<TableAccessible *>(old))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
}

// Matches child(): with 2 columns, (1,0) gives (1+1)×3+0+1 = 7, and child(7) gives 7/3−1 = 1,
// 7%3−1 = 0. Without a model the answer is -1.
int childIndex(const QAbstractItemView *view, const QModelIndex &index)
{
    const QAbstractItemModel *model = view->model();
    return model ? (index.row() + 1) * (model->columnCount() + 1) + index.column() + 1 : -1;
}

} // namespace AccessibleTable
