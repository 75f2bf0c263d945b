#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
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
    static constexpr int kInvoiceIndex = 7;
    static constexpr int kLogoutIndex = 15;

    explicit HomePage(QWidget *parent = nullptr);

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

    QScrollArea *m_rail;
    QList<QToolButton *> m_buttons;
    QWidget *m_area;
    QVBoxLayout *m_areaLayout;
    QWidget *m_current = nullptr;
    int m_selected = 0;
};
