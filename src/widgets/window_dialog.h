#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// A dialog drawn inside the window: a white card, headed by its title, on a dimmed backdrop over
// everything the window shows. While it is open it takes all input: a click on the backdrop or
// Escape cancels, Tab goes round its own controls, and the window's shortcuts wait. A screen
// reader meets it as a modal dialog named by its title; it takes the keyboard when it opens and
// gives it back to the control that had it when it closes.
class WindowDialog : public QWidget {
    Q_OBJECT
public:
    WindowDialog(const QString &title, QWidget *window);

    QString title() const;
    QWidget *card() const { return m_card; }
    // The card's layout, holding the title; the rest of the dialog goes below it.
    QVBoxLayout *cardLayout() const { return m_layout; }
    // The controls that Tab goes round, in order; the first usable one takes the keyboard on open.
    void setTabChain(QList<QWidget *> chain) { m_chain = std::move(chain); }

    // Shows the dialog over the whole window. The keyboard goes back to `returnTo` when it closes
    // (by default to whatever has the keyboard now).
    void open(QWidget *returnTo = nullptr);
    // Hides the dialog and gives the keyboard back; `fallback` takes it when the control that
    // had it is gone, hidden or disabled by then.
    void finish(QWidget *fallback = nullptr);

signals:
    void cancelled();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeCard();
    QList<QWidget *> usableChain() const;

    QWidget *m_card;
    QVBoxLayout *m_layout;
    QLabel *m_title;
    QList<QWidget *> m_chain;
    QPointer<QWidget> m_returnTo;
};
