#pragma once

#include <QWidget>

// A screen that is not built yet: its title bar and a plain line saying so.
void buildPlaceholder(QWidget *screen, const QString &title, bool backArrow = false);
