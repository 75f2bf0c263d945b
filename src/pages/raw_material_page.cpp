#include "raw_material_page.h"

#include "widgets/placeholder_screen.h"

RawMaterialPage::RawMaterialPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Raw Material"));
}
