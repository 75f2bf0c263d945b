/*
 * Styles a push button flat through a style sheet, names it for screen readers after its text, and
 * keeps it from being a dialog's default.
 */
#include "flat_button.h"

#include <QPushButton>

void makeFlatButton(QPushButton *button)
{
    // The name copies the text now; later text changes leave it.
    button->setAccessibleName(button->text());
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #3F51B5; font-weight: bold;"
                                         " padding: 8px 16px; border-radius: 6px; }"
                                         "QPushButton:hover, QPushButton:focus { background: #E8EAF6; }"
                                         "QPushButton:disabled { color: #9E9E9E; }"));
}
