// The panel list: rows laid out without anything kept per row, so a list of millions opens,
// scrolls and opens panels as a short one does; the keyboard, the mouse and model changes.
#include "support/test_env.h"

#include "widgets/panel_list_view.h"

#include <QAbstractListModel>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

constexpr int kBodyHeight = 120;

// Rows that say their number, and remember which rows were asked for their texts.
class CountingRows : public QAbstractListModel {
public:
    explicit CountingRows(int count)
        : m_count(count)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == PanelListView::TitleRole || role == PanelListView::SubtitleRole)
            asked.insert(index.row());
        if (role == PanelListView::TitleRole)
            return QStringLiteral("Panel %1").arg(index.row());
        if (role == PanelListView::SubtitleRole)
            return QStringLiteral("Line %1").arg(index.row());
        return {};
    }
    void removeLast(int n)
    {
        beginRemoveRows({}, m_count - n, m_count - 1);
        m_count -= n;
        endRemoveRows();
    }
    void append(int n)
    {
        beginInsertRows({}, m_count, m_count + n - 1);
        m_count += n;
        endInsertRows();
    }
    void resetTo(int count)
    {
        beginResetModel();
        m_count = count;
        endResetModel();
    }
    void relayout()
    {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }

    mutable QSet<int> asked;

private:
    int m_count;
};

// A window with the list above a field that the keyboard leaves to; each panel's body is a
// button of a known height.
struct Fixture {
    QWidget window;
    PanelListView *list = new PanelListView;
    QLineEdit *after = new QLineEdit;
    CountingRows rows;
    QSignalSpy opened{list, &PanelListView::panelOpened};
    QSignalSpy closed{list, &PanelListView::panelClosed};

    explicit Fixture(int count)
        : rows(count)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(list, 1);
        layout->addWidget(after);
        list->setBodyFactory([](int row) {
            auto *body = new QPushButton(QStringLiteral("Body %1").arg(row));
            body->setFixedHeight(kBodyHeight);
            return body;
        });
        window.resize(420, 460);
        list->setModel(&rows);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
    }
    int last() const { return rows.rowCount() - 1; }
    QRect inView() const { return list->viewport()->rect(); }
    // What the view painted (and so asked for) while it catches up with a change.
    QSet<int> paintedAfter(const std::function<void()> &change)
    {
        rows.asked.clear();
        change();
        list->viewport()->repaint();
        return rows.asked;
    }
    QSet<int> rowsInView() const
    {
        QSet<int> in;
        for (int row = list->rowAt(0);
             row >= 0 && row < rows.rowCount() && list->visualRect(rows.index(row)).top() < inView().height(); ++row)
            in.insert(row);
        return in;
    }
    bool wholeHeaderInView(int row) const { return inView().contains(list->headerRect(row)); }
};

} // namespace

using ModelChange = std::function<void(CountingRows &)>;
Q_DECLARE_METATYPE(ModelChange)

class TestPanelList : public QObject {
    Q_OBJECT
private slots:
    void longList_opensScrollsToTheEndAndOpensPanelsThere_data();
    void longList_opensScrollsToTheEndAndOpensPanelsThere();
    void keyboard_movesBetweenPanels_data();
    void keyboard_movesBetweenPanels();
    void keyboard_togglesTheCurrentPanelAndTabLeaves();
    void openPanel_sitsOverItsRowAndMovesWithTheList();
    void modelChanges_closeThePanelAndFollowTheCount_data();
    void modelChanges_closeThePanelAndFollowTheCount();
};

void TestPanelList::longList_opensScrollsToTheEndAndOpensPanelsThere_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("four million") << 4'000'000;
    // Taller than an int counts pixels: the scroll bar steps over several at once.
    QTest::newRow("forty million") << 40'000'000;
}

void TestPanelList::longList_opensScrollsToTheEndAndOpensPanelsThere()
{
    QFETCH(int, count);
    Fixture f(count);
    PanelListView *list = f.list;

    // Setting the model asked only the rows on screen for their texts.
    QVERIFY(!f.rows.asked.isEmpty());
    QVERIFY2(f.rows.asked == f.rowsInView(), "rows outside the view were read");
    QCOMPARE(list->headerRect(0).top(), PanelListView::kGap);

    // End goes to the last row, which sits at the bottom of the view and is what was painted there.
    list->setFocus();
    list->setCurrentIndex(f.rows.index(0));
    const QSet<int> painted = f.paintedAfter([list] { QTest::keyClick(list, Qt::Key_End); });
    QCOMPARE(list->currentIndex().row(), f.last());
    QVERIFY(f.wholeHeaderInView(f.last()));
    QCOMPARE(list->headerRect(f.last()).bottom() + PanelListView::kGap + 1, f.inView().height());
    QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    QVERIFY(painted.contains(f.last()));
    QVERIFY2(painted == f.rowsInView(), "rows outside the view were read");
    QCOMPARE(list->indexAt(list->headerRect(f.last()).center()).row(), f.last());
    QCOMPARE(list->rowAt(f.inView().height()), -1);
    // A screen reader finds the same row at the same place, by its text.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    const QPoint global = list->viewport()->mapToGlobal(list->headerRect(f.last()).center());
    QAccessibleInterface *cell = table->childAt(global.x(), global.y());
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Panel %1").arg(f.last()));

    // A click opens the panel above the last; the last row moves down below its body.
    const int row = f.last() - 1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->headerRect(row).center());
    QCOMPARE(list->openRow(), row);
    QCOMPARE(f.opened.size(), 1);
    QVERIFY(list->openBody() && list->openBody()->isVisible());
    QCOMPARE(qobject_cast<QPushButton *>(list->openBody())->text(), QStringLiteral("Body %1").arg(row));
    QVERIFY(list->rowHeight(row) >= PanelListView::kRowHeight + kBodyHeight);
    const QRect body(list->openBody()->mapTo(list->viewport(), QPoint(0, 0)), list->openBody()->size());
    QVERIFY(body.top() >= list->headerRect(row).bottom());
    QVERIFY(list->headerRect(f.last()).top() > body.bottom());
    QVERIFY(f.inView().contains(body));
    // The list still ends at its last row.
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->headerRect(f.last()).bottom() + PanelListView::kGap + 1, f.inView().height());

    // A click on the open panel's header closes it, and the rows close up again.
    const QPoint header = list->headerRect(row).center();
    QTest::mouseClick(list->viewport()->childAt(header), Qt::LeftButton, {},
                      list->viewport()->childAt(header)->mapFrom(list->viewport(), header));
    QCOMPARE(list->openRow(), -1);
    QCOMPARE(f.closed.size(), 1);
    QVERIFY(!list->openBody());
    QCOMPARE(list->rowHeight(row), PanelListView::kRowHeight);
    QCOMPARE(list->headerRect(f.last()).top() - list->headerRect(row).top(), PanelListView::kRowHeight);
    QVERIFY(f.rows.asked.size() < 100);
}

void TestPanelList::keyboard_movesBetweenPanels_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to"); // -1: the last row; -2: a view's height of rows on from `from`
    QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4;
    QTest::newRow("up") << 3 << int(Qt::Key_Up) << 2;
    QTest::newRow("up at the top stays") << 0 << int(Qt::Key_Up) << 0;
    QTest::newRow("down at the end stays") << 999 << int(Qt::Key_Down) << 999;
    QTest::newRow("page down") << 10 << int(Qt::Key_PageDown) << -2;
    QTest::newRow("page up at the top") << 2 << int(Qt::Key_PageUp) << 0;
    QTest::newRow("home") << 500 << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << 5 << int(Qt::Key_End) << -1;
}

void TestPanelList::keyboard_movesBetweenPanels()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    Fixture f(1000);
    PanelListView *list = f.list;
    const int page = f.inView().height() / PanelListView::kRowHeight;
    QVERIFY(page > 1);
    if (to == -1)
        to = f.last();
    if (to == -2)
        to = from + page;
    list->setFocus();
    list->setCurrentIndex(f.rows.index(from));
    QVERIFY(f.wholeHeaderInView(from));
    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(list->currentIndex().row(), to);
    QVERIFY(f.wholeHeaderInView(to));
    QCOMPARE(list->openRow(), -1);
}

void TestPanelList::keyboard_togglesTheCurrentPanelAndTabLeaves()
{
    Fixture f(50);
    PanelListView *list = f.list;
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(f.rows.index(2));

    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->openRow(), 2);
    // Tab goes into the open panel, then on out of the list.
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list->openBody());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.after);

    list->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->openRow(), -1);
    QCOMPARE(f.closed.size(), 1);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Enter);
    QCOMPARE(list->openRow(), 3);
    // Opening another closes the first; the keyboard moves on past the open one.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(list->openRow(), 4);
    QCOMPARE(f.closed.size(), 2);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list->openBody());
}

void TestPanelList::openPanel_sitsOverItsRowAndMovesWithTheList()
{
    Fixture f(200);
    PanelListView *list = f.list;
    list->scrollTo(f.rows.index(100), QAbstractItemView::PositionAtTop);
    QCOMPARE(list->rowAt(0), 100);
    list->openPanel(101);
    QVERIFY(list->openBody());
    QWidget *frame = list->openBody()->parentWidget();
    QCOMPARE(frame->geometry(), list->visualRect(f.rows.index(101)));
    QCOMPARE(list->visualRect(f.rows.index(101)).top(), PanelListView::kRowHeight);
    // The scroll range holds the body's extra height.
    const int extra = list->rowHeight(101) - PanelListView::kRowHeight;
    QVERIFY(extra >= kBodyHeight);
    QCOMPARE(list->verticalScrollBar()->maximum() + f.inView().height(), 200 * PanelListView::kRowHeight + extra);

    // Scrolling moves the panel with its row; a row below it is found under the mouse below it.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->value() + 30);
    QCOMPARE(frame->geometry().top(), PanelListView::kRowHeight - 30);
    const int below = frame->geometry().bottom() + 10;
    QCOMPARE(list->rowAt(below), 102);
    QCOMPARE(list->rowAt(frame->geometry().center().y()), 101);

    // Far out of view it stays out of sight, and comes back with its row.
    list->scrollTo(f.rows.index(0), QAbstractItemView::PositionAtTop);
    QVERIFY(!f.inView().intersects(frame->geometry()));
    list->scrollTo(f.rows.index(101), QAbstractItemView::PositionAtTop);
    QCOMPARE(frame->geometry().top(), 0);
    QCOMPARE(list->openRow(), 101);
}

void TestPanelList::modelChanges_closeThePanelAndFollowTheCount_data()
{
    QTest::addColumn<ModelChange>("change");
    QTest::addColumn<int>("count");
    QTest::newRow("rows removed") << ModelChange([](CountingRows &m) { m.removeLast(10); }) << 30;
    QTest::newRow("rows added") << ModelChange([](CountingRows &m) { m.append(25); }) << 65;
    QTest::newRow("reset") << ModelChange([](CountingRows &m) { m.resetTo(12); }) << 12;
    QTest::newRow("layout changed") << ModelChange([](CountingRows &m) { m.relayout(); }) << 40;
}

void TestPanelList::modelChanges_closeThePanelAndFollowTheCount()
{
    QFETCH(ModelChange, change);
    QFETCH(int, count);
    Fixture f(40);
    PanelListView *list = f.list;
    list->openPanel(8);
    QVERIFY(list->openBody());
    QPointer<QWidget> body = list->openBody();

    change(f.rows);
    QCOMPARE(list->openRow(), -1);
    QCOMPARE(f.closed.size(), 1);
    QTRY_VERIFY(body.isNull());
    QCOMPARE(list->rowHeight(8), PanelListView::kRowHeight);
    QCOMPARE(list->verticalScrollBar()->maximum(),
             std::max(0, count * PanelListView::kRowHeight - f.inView().height()));
    list->scrollToBottom();
    QCOMPARE(list->rowAt(f.inView().height() - 1), count - 1);
}

CANTEEN_TEST_MAIN(TestPanelList)
#include "tst_panel_list.moc"
