#pragma once

#include <QProxyStyle>

// The program's look on top of the toolkit's own style: the few standard pictures it shows are
// drawn from the program's icon font, which also keeps the icon theme look-up out of start-up,
// and controls that draw no focus mark of their own (tables, lists, boxes, links) get a ring.
class AppStyle : public QProxyStyle {
public:
    explicit AppStyle(QStyle *base);
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // Shows the ring around whichever such control has the keyboard focus.
    static void watchFocus();
};
