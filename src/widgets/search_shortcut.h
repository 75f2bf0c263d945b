#pragma once

class QLineEdit;
class QWidget;

// Ctrl+F: the window focuses the search field of the screen it shows.
namespace SearchShortcut {

// The first shown search field in `screen`: a text field marked with the "searchField" property,
// or one whose label (accessible name) begins with "Search". Null when the screen has none.
QLineEdit *fieldIn(QWidget *screen);
// Puts the shortcut in the tooltip of the screen's search field.
void describe(QWidget *screen);

} // namespace SearchShortcut
