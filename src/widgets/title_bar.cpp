/*
 * Builds the fixed-height strip that heads a screen: an optional back button, a title label that
 * stretches over the free width, and icon buttons appended after it by addAction. The back button
 * asks the screen's navigator, looked up when it is clicked, to dismiss that screen. The style
 * sheet is keyed to the object name "titleBar", so it styles only this bar and its own labels and
 * buttons.
 */
#include "title_bar.h"

#include "icon_font.h"
#include "navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TitleBar::TitleBar(const QString &title, QWidget *screen, bool backArrow, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("titleBar"));
    // A plain QWidget paints no style-sheet background without this attribute, so the blue rounded
    // fill would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#titleBar { background: #3F51B5; border-radius: 6px; }"
                                 "QWidget#titleBar QLabel { color: white; font-size: 20px; }"
                                 "QWidget#titleBar QToolButton { border: none; border-radius: 18px; }"
                                 "QWidget#titleBar QToolButton:hover { background: rgba(255,255,255,40); }"
                                 "QWidget#titleBar QToolButton:focus { background: rgba(255,255,255,56);"
                                 " border: 2px solid white; }"));
    setFixedHeight(56);
    m_layout->setContentsMargins(12, 0, 8, 0);
    m_layout->setSpacing(8);
    if (backArrow) {
        m_back = new QToolButton(this);
        m_back->setIcon(IconFont::icon(QStringLiteral("arrow_back"), Qt::white, 24));
        m_back->setIconSize(QSize(24, 24));
        m_back->setFixedSize(36, 36);
        m_back->setToolTip(QStringLiteral("Back"));
        m_back->setAccessibleName(QStringLiteral("Back"));
        m_back->setCursor(Qt::PointingHandCursor);
        // The navigator is looked up at click time, not when the bar is built; if the screen has
        // none by then, the click does nothing.
        connect(m_back, &QToolButton::clicked, this, [screen] {
            if (Navigator *nav = Navigator::of(screen))
                nav->dismiss(screen);
        });
        m_layout->addWidget(m_back);
    }
    m_title->setAccessibleName(title);
    // Stretch 1 gives the title all spare width, so buttons added later by addAction land at the
    // right end in call order.
    m_layout->addWidget(m_title, 1);
}

QToolButton *TitleBar::addAction(const QString &iconName, const QString &tooltip)
{
    auto *button = new QToolButton(this);
    // Same 24-pixel white icon and 36-pixel square as the back button, so every button in the bar
    // matches.
    button->setIcon(IconFont::icon(iconName, Qt::white, 24));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(36, 36);
    button->setAccessibleName(tooltip);
    // A report's refresh answers F5 while its screen is shown.
    if (iconName == QLatin1String("refresh")) {
        button->setShortcut(QKeySequence(Qt::Key_F5));
        button->setToolTip(tooltip + QStringLiteral(" (F5)"));
    } else {
        button->setToolTip(tooltip);
    }
    button->setCursor(Qt::PointingHandCursor);
    m_layout->addWidget(button);
    return button;
}

QString TitleBar::title() const
{
    return m_title->text();
}
