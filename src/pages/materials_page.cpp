#include "materials_page.h"

#include "widgets/placeholder_screen.h"

MaterialsPage::MaterialsPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Materials"));
}
