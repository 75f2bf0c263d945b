#pragma once

#include "database/reorder_store.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The main window: the navigation rail and the working area that shows the chosen screen.
class HomePage : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QString icon;
    };
    static const QList<Entry> &entries();
    // The position of the entry with this label on the rail; -1 when there is none.
    static int indexOf(const QString &label);
    static constexpr int kInvoiceIndex = 7;
    static constexpr int kLogoutIndex = 16;

    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    // Products and materials at or below their reorder level, as last counted.
    const ReorderStore::Low &lowStock() const { return m_low; }
    // The badge on a rail entry ("Stock", "Materials"); null for others.
    QLabel *badge(int index) const;
    // True from a write until the items below their level have been counted again.
    bool reorderCheckPending() const { return m_checkPending; }

    int selectedIndex() const { return m_selected; }
    QWidget *currentScreen() const { return m_current; }
    QAbstractButton *railButton(int index) const;
    QScrollArea *rail() const { return m_rail; }

    // What choosing a rail entry does.
    void choose(int index);
    // F2 / Ctrl+N: a new invoice over whatever is shown; closing it shows that screen unchanged.
    void openNewInvoice();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _selectPage(int index, QWidget *screen);
    void _redirectTo(QWidget *screen);

private:
    QWidget *createScreen(int index);
    void logout();
    // The rail is one stop in the Tab order: the entry last focused (or the selected one).
    void setRailTabStop(int index);
    // Counts the items below their level again after a write, once for several writes.
    void scheduleReorderCheck();
    void checkReorder();

    QScrollArea *m_rail;
    QList<QToolButton *> m_buttons;
    QWidget *m_area;
    QVBoxLayout *m_areaLayout;
    QWidget *m_current = nullptr;
    int m_selected = 0;
    ReorderStore::Low m_low;
    bool m_lowKnown = false;
    bool m_checkPending = false;
    QList<std::pair<int, QLabel *>> m_badges;
};
