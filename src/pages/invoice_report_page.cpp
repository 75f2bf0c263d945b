#include "invoice_report_page.h"

#include "widgets/placeholder_screen.h"

InvoiceReportPage::InvoiceReportPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Invoice Report"));
}
