#pragma once

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QToolButton;

// A screen's own title bar: optional back arrow, the title, icon buttons at the right.
class TitleBar : public QWidget {
    Q_OBJECT
public:
    // With a back arrow, pressing it closes `screen` in its navigator.
    TitleBar(const QString &title, QWidget *screen, bool backArrow, QWidget *parent = nullptr);

    // Adds an icon button at the right end (in call order); its accessible name is the tooltip.
    // The "refresh" icon's button also answers F5, and its tooltip says so.
    QToolButton *addAction(const QString &iconName, const QString &tooltip);
    QString title() const;
    QToolButton *backButton() const { return m_back; }

private:
    QLabel *m_title;
    QHBoxLayout *m_layout;
    QToolButton *m_back = nullptr;
};
