#pragma once

#include <QAbstractItemView>
#include <functional>

class PanelFrame;

// A scrolling list of panels that open and close, for lists that grow with the business's
// history. Closed panels are painted from the model (title line and subtitle line); only the one
// open panel is a real widget, built on demand, so a million rows cost no widgets.
// Only one panel is open at a time: opening one closes the other.
//
// The view keeps nothing per row: every row has one height but the open one, so where a row sits
// is arithmetic, and a model of millions of rows costs no more to show than one of ten.
class PanelListView : public QAbstractItemView {
    Q_OBJECT
public:
    // Model roles read for a panel's header.
    static constexpr int TitleRole = Qt::DisplayRole;
    static constexpr int SubtitleRole = Qt::UserRole + 100;

    static constexpr int kHeaderHeight = 68;                    // the header inside a card
    static constexpr int kGap = 5;                              // space above and below each card
    static constexpr int kRowHeight = kHeaderHeight + 2 * kGap; // a closed panel's row

    // Builds the body of the panel at `row` (the view takes ownership); null keeps it closed.
    using BodyFactory = std::function<QWidget *(int row)>;

    explicit PanelListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    void setBodyFactory(BodyFactory factory) { m_factory = std::move(factory); }

    int openRow() const { return m_openRow; }
    QWidget *openBody() const;
    void openPanel(int row);
    void closePanel();
    void togglePanel(int row);
    // The body may have changed its size.
    void updateOpenHeight();

    // Where a row's header is, in viewport coordinates (for tests and accessibility).
    QRect headerRect(int row) const;
    // The row at a height in the viewport, -1 below the last; and a row's height.
    int rowAt(int y) const;
    int rowHeight(int row) const;

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // Typing does not search: matching text would read every row of a long list.
    void keyboardSearch(const QString &) override {}

signals:
    void panelOpened(int row);
    void panelClosed();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &, QItemSelectionModel::SelectionFlags) override {}
    QRegion visualRegionForSelection(const QItemSelection &) const override { return {}; }
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    int rowCount() const;
    // Positions in the whole list, from its top, in pixels (beyond an int at tens of millions).
    qint64 rowTop(int row) const;
    qint64 totalHeight() const;
    qint64 offset() const;
    int rowAtContent(qint64 y) const;
    void setOffset(qint64 pixels);
    void placeFrame();
    void setHoverRow(int row);
    void updateRow(int row);
    void relayout();
    void forgetOpenPanel();

    BodyFactory m_factory;
    int m_openRow = -1;
    int m_openHeight = kRowHeight;
    int m_hoverRow = -1;
    // Pixels per step of the scroll bar: 1 while the list's height fits its int range.
    qint64 m_scale = 1;
    PanelFrame *m_frame = nullptr;
};
