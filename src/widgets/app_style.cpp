#include "app_style.h"

#include "icon_font.h"

AppStyle::AppStyle(QStyle *base)
    : QProxyStyle(base)
{
}

QIcon AppStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    if (which == SP_LineEditClearButton)
        return IconFont::icon(QStringLiteral("clear"), QColor(0x75, 0x75, 0x75), 18);
    return QProxyStyle::standardIcon(which, option, widget);
}
