/*
 * Fills a screen with a vertical layout: a title bar on top and a centred grey line of text that,
 * with stretch 1, takes the remaining height.
 */
#include "placeholder_screen.h"

#include "title_bar.h"

#include <QLabel>
#include <QVBoxLayout>

void buildPlaceholder(QWidget *screen, const QString &title, bool backArrow)
{
    auto *layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TitleBar(title, screen, backArrow, screen));
    auto *label = new QLabel(QStringLiteral("This screen is coming soon."), screen);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px;"));
    layout->addWidget(label, 1);
}
