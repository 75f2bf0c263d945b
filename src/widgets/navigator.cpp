#include "navigator.h"

#include "notification_bar.h"

#include <QStackedLayout>

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_bar(new NotificationBar(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setStackingMode(QStackedLayout::StackOne);
}

Navigator *Navigator::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return nav;
    }
    return nullptr;
}

void Navigator::stack(QWidget *screen)
{
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    screen->setFocus();
    m_bar->raise();
    emit topChanged(screen);
}

void Navigator::replace(QWidget *current, QWidget *next)
{
    const int index = current ? m_stack->indexOf(current) : -1;
    if (index < 0) {
        stack(next);
        return;
    }
    m_stack->insertWidget(index, next);
    remove(current);
    if (m_stack->indexOf(next) == m_stack->count() - 1) {
        m_stack->setCurrentWidget(next);
        next->setFocus();
    }
    m_bar->raise();
    emit topChanged(top());
}

void Navigator::close(QWidget *screen)
{
    if (!holds(screen))
        return;
    remove(screen);
    emit topChanged(top());
}

void Navigator::remove(QWidget *screen)
{
    const bool wasTop = screen == top();
    m_stack->removeWidget(screen);
    screen->hide();
    screen->deleteLater();
    if (wasTop && m_stack->count() > 0)
        m_stack->setCurrentIndex(m_stack->count() - 1);
}

QWidget *Navigator::top() const
{
    return m_stack->count() ? m_stack->widget(m_stack->count() - 1) : nullptr;
}

int Navigator::depth() const
{
    return m_stack->count();
}

bool Navigator::holds(const QWidget *screen) const
{
    return screen && m_stack->indexOf(const_cast<QWidget *>(screen)) >= 0;
}

void Navigator::notify(const QString &text)
{
    m_bar->post(text);
}

void notify(const QWidget *from, const QString &text)
{
    if (Navigator *nav = Navigator::of(from))
        nav->notify(text);
}
