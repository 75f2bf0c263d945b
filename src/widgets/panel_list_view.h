#pragma once

#include <QTableView>
#include <functional>

class PanelFrame;

// A scrolling list of panels that open and close, for lists that grow with the business's
// history. Closed panels are painted from the model (title line and subtitle line); only the one
// open panel is a real widget, built on demand, so a million rows cost no widgets.
// Only one panel is open at a time: opening one closes the other.
class PanelListView : public QTableView {
    Q_OBJECT
public:
    // Model roles read for a panel's header.
    static constexpr int TitleRole = Qt::DisplayRole;
    static constexpr int SubtitleRole = Qt::UserRole + 100;

    static constexpr int kHeaderHeight = 68; // the header inside a card
    static constexpr int kGap = 5;           // space above and below each card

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

signals:
    void panelOpened(int row);
    void panelClosed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void forgetOpenPanel();

    BodyFactory m_factory;
    int m_openRow = -1;
    PanelFrame *m_frame = nullptr;
};
