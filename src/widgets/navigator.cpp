/*
 * Keeps a window's screens as a stack in a stacked layout, the last one added shown, with a
 * notification bar raised above them. Screens come and go through stack, replace, close and
 * dismiss; each change ends by emitting topChanged, and a removed screen is hidden and deleted
 * later. dismiss and the window's own close first send a close event the screens may refuse. An
 * accessibility factory, installed once, adds the window's visible popups to what a screen reader
 * sees under it, and the Find shortcut focuses the top screen's search field.
 */
#include "navigator.h"

#include "notification_bar.h"
#include "search_shortcut.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedLayout>

namespace {

// The window as a screen reader walks it. A popup (the product dialog) is a window of its own
// that the application's tree leaves out; it is listed here, after the window's own children,
// while it is shown over one of this window's screens.
class NavigatorAccessible : public QAccessibleWidget {
public:
    explicit NavigatorAccessible(QWidget *window)
        : QAccessibleWidget(window, QAccessible::Window)
    {
    }
    int childCount() const override { return QAccessibleWidget::childCount() + int(popups().size()); }
    QAccessibleInterface *child(int index) const override
    {
        // Indexes past the window's own children count into the shown popups, in the order
        // popups() lists them.
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget *> shown = popups();
        return index - own < shown.size() ? QAccessible::queryAccessibleInterface(shown[index - own]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0)
            return own;
        // A child that is neither the window's own nor a shown popup gives -1.
        const int at = child ? int(popups().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
        return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
    }

private:
    QList<QWidget *> popups() const
    {
        QList<QWidget *> shown;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowType() != Qt::Popup || !top->isVisible())
                continue;
            // A popup counts only if this window is among its parents.
            for (QWidget *w = top->parentWidget(); w; w = w->parentWidget()) {
                if (w == widget()) {
                    shown.append(top);
                    break;
                }
            }
        }
        return shown;
    }
};

QAccessibleInterface *navigatorAccessible(const QString &className, QObject *object)
{
    // Any other object gets nullptr, leaving it to the default interfaces.
    if (className == QLatin1String("Navigator") && object && object->isWidgetType())
        return new NavigatorAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this))
    , m_bar(new NotificationBar(this))
{
    // Installed once per process, by the first Navigator built.
    static const bool registered = [] {
        QAccessible::installFactory(navigatorAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setObjectName(QStringLiteral("navigator"));
    m_stack->setStackingMode(QStackedLayout::StackOne);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        // Text is selected so typing replaces the old search.
        if (QLineEdit *search = SearchShortcut::fieldIn(top())) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
    });
    connect(this, &Navigator::topChanged, this, [](QWidget *screen) { SearchShortcut::describe(screen); });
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
    // The bar is not in the layout; raising keeps it above the screen just shown.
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
    // next takes current's place: with [A, B, C], replace(B, D) leaves [A, D, C] and C stays
    // shown; only when current was the top does next become shown and focused.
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
    // Screens not in the stack are ignored; no close event is sent, unlike dismiss.
    if (!holds(screen))
        return;
    remove(screen);
    emit topChanged(top());
}

bool Navigator::dismiss(QWidget *screen)
{
    if (!holds(screen))
        return false;
    // A new close event starts accepted, so the screen must ignore it to refuse; the second holds
    // catches a handler that removed the screen itself.
    QCloseEvent asked;
    QCoreApplication::sendEvent(screen, &asked);
    if (!asked.isAccepted() || !holds(screen))
        return false;
    close(screen);
    return true;
}

void Navigator::closeEvent(QCloseEvent *event)
{
    // Top screen first; the first refusal keeps the window open, and screens already asked stay in
    // the stack.
    for (int i = m_stack->count() - 1; i >= 0; --i) {
        QCloseEvent asked;
        QCoreApplication::sendEvent(m_stack->widget(i), &asked);
        if (!asked.isAccepted()) {
            event->ignore();
            return;
        }
    }
    QWidget::closeEvent(event);
}

void Navigator::remove(QWidget *screen)
{
    const bool wasTop = screen == top();
    m_stack->removeWidget(screen);
    // deleteLater, so a screen closed from within its own handler is not freed while that handler
    // runs.
    screen->hide();
    screen->deleteLater();
    // wasTop is read before removal; the new last screen is then shown.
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
    // Does nothing when from has no Navigator above it.
    if (Navigator *nav = Navigator::of(from))
        nav->notify(text);
}
