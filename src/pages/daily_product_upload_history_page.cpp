#include "daily_product_upload_history_page.h"

#include "widgets/placeholder_screen.h"

DailyProductUploadHistoryPage::DailyProductUploadHistoryPage(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Upload History"));
}
