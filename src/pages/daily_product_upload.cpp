#include "daily_product_upload.h"

#include "widgets/placeholder_screen.h"

DailyProductUpload::DailyProductUpload(QWidget *parent)
    : QWidget(parent)
{
    buildPlaceholder(this, QStringLiteral("Daily Entry"));
}
