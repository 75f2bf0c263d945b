/*
 * Shows an in-window modal dialog as a child widget that covers its parent window, paints a dim
 * backdrop and centres a card inside it. A process-wide accessibility factory is installed once;
 * it presents WindowDialog widgets as modal dialogs whose name is read from the title label.
 * open() sizes the overlay to the parent, places the card, announces DialogStart and focuses the
 * first usable control of the tab chain. finish() hides it, announces DialogEnd and hands focus
 * back. While the dialog is shown, an event filter on the parent keeps it sized to the window.
 */
#include "window_dialog.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// What a screen reader announces when the focus moves in: a modal dialog with the title as name.
class WindowDialogAccessible : public QAccessibleWidget {
public:
    explicit WindowDialogAccessible(WindowDialog *dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<WindowDialog *>(widget())->title();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

// Qt asks each installed factory about every object; returning null for anything but a
// WindowDialog widget leaves those objects to other factories.
QAccessibleInterface *windowDialogAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("WindowDialog") && object && object->isWidgetType())
        return new WindowDialogAccessible(static_cast<WindowDialog *>(object));
    return nullptr;
}

} // namespace

WindowDialog::WindowDialog(const QString &title, QWidget *window)
    : QWidget(window)
    , m_card(new QWidget(this))
    , m_layout(new QVBoxLayout(m_card))
    , m_title(new QLabel(title, m_card))
{
    // A function-local static runs the lambda once, so the factory is installed on the first
    // construction only, however many dialogs exist.
    static const bool registered = [] {
        QAccessible::installFactory(windowDialogAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setAccessibleName(title);
    setFocusPolicy(Qt::NoFocus);
    // Starts hidden until open(); finish() relies on isHidden() to ignore a second close.
    hide();

    m_card->setObjectName(QStringLiteral("windowDialogCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("QWidget#windowDialogCard { background: white; border-radius: 12px; }"));
    m_layout->setContentsMargins(24, 20, 24, 16);
    m_layout->setSpacing(12);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold; color: #1A237E;"));
    m_layout->addWidget(m_title);

    // Lets eventFilter follow the window's resizes so the backdrop and card stay fitted.
    window->installEventFilter(this);
}

QString WindowDialog::title() const
{
    return m_title->text();
}

void WindowDialog::open(QWidget *returnTo)
{
    // m_returnTo is a QPointer, so if that control is deleted before finish() it reads null and
    // the fallback is used.
    m_returnTo = returnTo ? returnTo : QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    placeCard();
    show();
    raise();
    QAccessibleEvent started(this, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&started);
    const QList<QWidget *> chain = usableChain();
    // With no usable control in the chain, the keyboard stays where it was.
    if (!chain.isEmpty())
        chain.first()->setFocus(Qt::OtherFocusReason);
}

void WindowDialog::finish(QWidget *fallback)
{
    if (isHidden())
        return;
    hide();
    QAccessibleEvent ended(this, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&ended);
    const auto usable = [](QWidget *w) { return w && w->isVisible() && w->isEnabled(); };
    // The saved control wins when it still exists, is visible and is enabled; otherwise the
    // fallback is tried, and if neither passes, focus is left alone.
    QWidget *target = usable(m_returnTo) ? m_returnTo.data() : fallback;
    if (usable(target))
        target->setFocus(Qt::OtherFocusReason);
}

void WindowDialog::placeCard()
{
    m_card->adjustSize();
    // Example: overlay 800 by 600, card 400 by 300 gives (200, 150); a card taller than the window
    // is pinned to y = 0.
    m_card->move((width() - m_card->width()) / 2, std::max(0, (height() - m_card->height()) / 2));
}

QList<QWidget *> WindowDialog::usableChain() const
{
    QList<QWidget *> usable;
    // Visibility is judged relative to the dialog, so a control counts if it would show with the
    // dialog, whether or not the dialog is shown yet.
    for (QWidget *w : m_chain)
        if (w && w->isEnabled() && w->isVisibleTo(const_cast<WindowDialog *>(this)))
            usable.append(w);
    return usable;
}

bool WindowDialog::event(QEvent *event)
{
    // The window's shortcuts (a new invoice, the search key) would act on the screen behind:
    // while the dialog has the keyboard, every key is a key press for the dialog.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void WindowDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Translucent black over the whole overlay dims the window; the card paints its own white
    // background on top.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
}

void WindowDialog::mousePressEvent(QMouseEvent *event)
{
    // Only presses outside the card cancel, and every press is accepted so none reaches the screen
    // behind.
    if (!m_card->geometry().contains(event->position().toPoint()))
        emit cancelled();
    event->accept();
}

void WindowDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit cancelled();
        return;
    }
    event->accept();
}

bool WindowDialog::focusNextPrevChild(bool next)
{
    // Tab goes round the dialog's own controls only, as in a window of its own.
    const QList<QWidget *> usable = usableChain();
    // With nothing usable, Tab is reported as not handled.
    if (usable.isEmpty())
        return false;
    const qsizetype at = usable.indexOf(QApplication::focusWidget());
    const qsizetype count = usable.size();
    // Wraps in both directions: with 3 controls and focus on the last, next gives (2 + 1) % 3 = 0;
    // with focus on the first, back gives (0 + 2) % 3 = 2. Focus outside the chain goes to its
    // first control, or to its last when going back.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    usable.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool WindowDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only while visible: open() refits the overlay whenever it shows, so resizes while hidden can
    // be ignored.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}
