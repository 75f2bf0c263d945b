#include "product_page.h"

#include "widgets/placeholder_screen.h"

ProductPage::ProductPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Product"));
}
