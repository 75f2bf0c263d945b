/*
 * Gives the base style two additions: the line-edit clear button's icon comes from the icon font,
 * and one shared focus ring is moved onto whichever item view, combo box, label or tab bar gains
 * keyboard focus. The ring is a transparent child of the focused control and is refitted on each
 * resize through an event filter. watchFocus connects once to the application's focusChanged
 * signal and hides the ring when focus moves anywhere else.
 */
#include "app_style.h"

#include "icon_font.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTabBar>

namespace {
// Buttons and fields mark their focus themselves; these do not under the program's style sheets.
bool wantsRing(const QWidget *widget)
{
    return qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QLabel *>(widget) || qobject_cast<const QTabBar *>(widget);
}
// Drawn over the focused control's own edge, as a child of it, so no parent clips it and the
// control's own picture (a grab, a screenshot) includes it.
class FocusRing : public QWidget {
public:
    FocusRing()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    // The filter on the previous target is removed first, so its resizes stop moving the ring.
    // Reparenting onto the new control then places the ring inside it.
    void follow(QWidget *target)
    {
        if (m_target)
            m_target->removeEventFilter(this);
        m_target = target;
        setParent(target);
        target->installEventFilter(this);
        setGeometry(target->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target && event->type() == QEvent::Resize)
            setGeometry(m_target->rect());
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x3F, 0x51, 0xB5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }

private:
    QPointer<QWidget> m_target;
};
} // namespace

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

void AppStyle::watchFocus()
{
    // Function-local statics are shared by every call; the flag stops repeated calls from adding a
    // second connection.
    static QPointer<FocusRing> ring;
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (!now || !wantsRing(now)) {
            if (ring)
                ring->hide();
            return;
        }
        // The ring is a child of the control it last followed, so it dies with that control and
        // the QPointer turns null; a new ring is made on the next focus change.
        if (!ring)
            ring = new FocusRing;
        ring->follow(now);
    });
}
