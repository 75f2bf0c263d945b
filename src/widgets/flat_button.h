#pragma once

class QPushButton;

// A dialog's text button beside its raised one: no frame, the theme's blue, a wash on hover and
// focus. Named for a screen reader by its text; Enter in a field never presses it.
void makeFlatButton(QPushButton *button);
