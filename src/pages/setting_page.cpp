#include "setting_page.h"

#include "widgets/placeholder_screen.h"

SettingsPage::SettingsPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Settings"));
}
