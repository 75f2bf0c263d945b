/*
 * Finds a screen's search field and adds the Ctrl+F hint to the tooltips of search fields. A field
 * counts as a search field when its searchField property is true, or when its accessible name
 * starts with "Search", ignoring case.
 */
#include "search_shortcut.h"

#include <QLineEdit>
#include <QWidget>

namespace SearchShortcut {

namespace {
const QString kHint = QStringLiteral("(Ctrl+F)");

bool isSearchField(const QLineEdit *edit)
{
    return edit->property("searchField").toBool()
           || edit->accessibleName().startsWith(QLatin1String("Search"), Qt::CaseInsensitive);
}
} // namespace

QLineEdit *fieldIn(QWidget *screen)
{
    if (!screen)
        return nullptr;
    for (QLineEdit *edit : screen->findChildren<QLineEdit *>()) {
        if (edit->isVisibleTo(screen) && edit->isEnabled() && isSearchField(edit))
            return edit;
    }
    return nullptr;
}

void describe(QWidget *screen)
{
    if (!screen)
        return;
    for (QLineEdit *edit : screen->findChildren<QLineEdit *>()) {
        // Fields whose tooltip already holds the hint are skipped, so calling describe again does
        // not add it twice. An empty tooltip is built from the accessible name.
        if (!isSearchField(edit) || edit->toolTip().contains(kHint))
            continue;
        const QString base = edit->toolTip().isEmpty() ? edit->accessibleName() : edit->toolTip();
        edit->setToolTip(base + QLatin1Char(' ') + kHint);
    }
}

} // namespace SearchShortcut
