#pragma once

#include <QColor>
#include <QString>

class QLineEdit;

// A picture at the start of a text field (a magnifier, a person). It is drawn, not a button, so a
// screen reader does not meet it as an unnamed control the way an icon added with
// QLineEdit::addAction is met.
void addLeadingIcon(QLineEdit *edit, const QString &iconName, const QColor &color, int size = 20);

// The field's own clear button at its end, named "Clear" for screen readers and tooltips (the
// toolkit leaves it unnamed).
void enableClearButton(QLineEdit *edit);
