#include "ingredients_page.h"

#include "widgets/placeholder_screen.h"

IngredientsPage::IngredientsPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Ingredients"));
}
