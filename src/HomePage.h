#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QScrollArea;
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
    static constexpr int kLogoutIndex = 14;

    explicit HomePage(QWidget *parent = nullptr);

    int selectedIndex() const { return m_selected; }
    QWidget *currentScreen() const { return m_current; }
    QAbstractButton *railButton(int index) const;
    QScrollArea *rail() const { return m_rail; }

    // What choosing a rail entry does.
    void choose(int index);

private slots:
    void _selectPage(int index, QWidget *screen);
    void _redirectTo(QWidget *screen);

private:
    QWidget *createScreen(int index);
    void logout();

    QScrollArea *m_rail;
    QButtonGroup *m_buttons;
    QWidget *m_area;
    QVBoxLayout *m_areaLayout;
    QWidget *m_current = nullptr;
    int m_selected = 0;
};
