#include "purchase_report_page.h"

#include "widgets/placeholder_screen.h"

PurchaseReportPage::PurchaseReportPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Purchase Report"));
}
