#include "purchase_page.h"

#include "widgets/placeholder_screen.h"

PurchasePage::PurchasePage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Purchase"));
}
