#include "invoice_entry_page.h"

#include "widgets/placeholder_screen.h"

InvoiceEntryPage::InvoiceEntryPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Invoice"), true);
}
