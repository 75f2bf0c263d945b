#include "expenses_page.h"

#include "widgets/placeholder_screen.h"

ExpensesPage::ExpensesPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Expenses"));
}
