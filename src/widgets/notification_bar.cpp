#include "notification_bar.h"

#include <QAccessible>
#include <QEvent>

NotificationBar::NotificationBar(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("notificationBar"));
    setWordWrap(true);
    // Texts carry names as stored or typed: "<b>" or "&lt;" in a name is shown as it is.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setStyleSheet(QStringLiteral("QLabel#notificationBar { background: #323232; color: white; "
                                 "padding: 14px 20px; border-radius: 4px; font-size: 14px; }"));
    hide();
    m_timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; each text gets its full four seconds.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kShowMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        hide();
        showNext();
    });
    parent->installEventFilter(this);
}

void NotificationBar::postOnce(const QString &text)
{
    if ((m_timer.isActive() && this->text() == text) || m_waiting.contains(text))
        return;
    post(text);
}

void NotificationBar::post(const QString &text)
{
    m_history.append(text);
    if (m_sameAction) {
        m_waiting.enqueue(text);
        if (!m_timer.isActive())
            showNext();
        return;
    }
    // A new action: what it says replaces whatever earlier actions left showing or waiting.
    m_sameAction = true;
    QTimer::singleShot(0, this, [this] { m_sameAction = false; });
    m_waiting.clear();
    m_waiting.enqueue(text);
    showNext();
}

void NotificationBar::showNext()
{
    if (m_waiting.isEmpty())
        return;
    const QString text = m_waiting.dequeue();
    setText(text);
    place();
    show();
    raise();
    // A screen reader reads the text itself, and is told a new one has come.
    setAccessibleName(text);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    m_timer.start();
}

void NotificationBar::place()
{
    const QWidget *host = parentWidget();
    const int width = qMin(host->width() - 32, 640);
    setFixedWidth(qMax(width, 120));
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - 16);
}

bool NotificationBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QLabel::eventFilter(watched, event);
}
