#pragma once

#include <QStringList>
#include <QWidget>

class QListView;
class HighlightListModel;

// A list of names that floats over a screen with a raised look (elevation 4), one row highlighted:
// light blue (0xFFBBDEFB) and bold, the others white and normal weight; each row padded 12 px left
// and right and 8 px above and below. The keyboard stays with whoever owns the list: the list
// itself never takes the focus, and only the highlight's two rows repaint when it moves.
class FloatingList : public QWidget {
    Q_OBJECT
public:
    // Room kept around the list for its shadow.
    static constexpr int kShadow = 10;

    explicit FloatingList(QWidget *parent);

    QListView *view() const { return m_view; }
    void setRows(const QStringList &rows, int highlight, const QFont &font);
    int rowCount() const;
    // Height of one row, also before any row has been shown.
    int rowHeight() const;
    // Places the list (its shadow goes around it) at `list`, in the parent's coordinates.
    void placeList(const QRect &list);
    // Scrolls the highlighted row into view.
    void showHighlight();

signals:
    void clicked(const QString &row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QListView *m_view;
    HighlightListModel *m_model;
};
