#include "stock_page.h"

#include "widgets/placeholder_screen.h"

StockPage::StockPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Stock"));
}
