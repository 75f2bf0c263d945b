#include "balance_sheet_page.h"

#include "widgets/placeholder_screen.h"

BalanceSheetPage::BalanceSheetPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Balance Sheet"));
}
