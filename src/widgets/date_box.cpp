/*
 * Implements DateBox, a button painted as an outlined field. A label is cut into its top border,
 * the formatted day or "-" sits inside, and a calendar icon sits at the right. setDate stores the
 * optional day, sets the button text and tells screen readers that the description changed. A
 * DateBoxAccessible, supplied through a factory installed on the first construction, reports the
 * label as its name and the shown text as its value and description. Its press action calls
 * click(). Enter and Return also click; hovering changes only the border colour.
 */
#include "date_box.h"

#include "core/dates.h"
#include "icon_font.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

namespace {
// The outline starts this many pixels below the top so the label can sit across it; both size
// hints add it to the 56 px box height.
constexpr int kLabelRise = 8; // the label sits on the top border

// The box as a screen reader meets it: a button named by its label whose value (and description)
// is the day it shows, or "-"; pressing it opens the picker.
class DateBoxAccessible : public QAccessibleWidget {
public:
    explicit DateBoxAccessible(DateBox *box)
        : QAccessibleWidget(box, QAccessible::Button)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        auto *box = static_cast<DateBox *>(widget());
        switch (t) {
        case QAccessible::Name: return box->label();
        case QAccessible::Value:
        case QAccessible::Description: return box->text();
        default: return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            static_cast<DateBox *>(widget())->click();
    }
};

// Qt asks each installed factory in turn; anything other than a DateBox widget gets null, so the
// next factory or the default interface applies.
QAccessibleInterface *dateBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("DateBox") && object && object->isWidgetType())
        return new DateBoxAccessible(static_cast<DateBox *>(object));
    return nullptr;
}
} // namespace

DateBox::DateBox(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    // The static initialiser runs once per process, so the factory is installed once however many
    // boxes are built.
    static const bool registered = [] {
        QAccessible::installFactory(dateBoxAccessible);
        return true;
    }();
    Q_UNUSED(registered);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setDate(std::nullopt);
}

void DateBox::setDate(const std::optional<QDate> &day)
{
    m_day = day;
    setText(day ? dates::formatDay(*day) : QStringLiteral("-"));
    // The value and the description are both the shown text, so this event prompts readers to
    // fetch them again after each change.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    update();
}

QSize DateBox::sizeHint() const
{
    return {220, 56 + kLabelRise};
}

QSize DateBox::minimumSizeHint() const
{
    return {140, 56 + kLabelRise};
}

void DateBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, kLabelRise + 1, -1, -1);
    const bool focused = hasFocus();
    QColor border =
        focused ? QColor(0x3F, 0x51, 0xB5) : (m_hover ? QColor(0x42, 0x42, 0x42) : QColor(0x9E, 0x9E, 0x9E));
    p.setPen(QPen(border, focused ? 2 : 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 4, 4);

    // The label interrupts the top border, as on an outlined text field.
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    const QFontMetrics sm(small);
    // The label rectangle is centred on the border line. With a 14 px font height it spans y 2 to
    // 16 around the border at y 9, and it is 8 px wider than the text for padding.
    const QRect labelRect(12, kLabelRise + 1 - sm.height() / 2, sm.horizontalAdvance(m_label) + 8, sm.height());
    // Filling with the window colour erases the border behind the label, which gives the gap.
    p.fillRect(labelRect, palette().window());
    p.setPen(focused ? QColor(0x3F, 0x51, 0xB5) : QColor(0x61, 0x61, 0x61));
    p.drawText(labelRect, Qt::AlignCenter, m_label);

    QFont value = font();
    value.setPixelSize(15);
    p.setFont(value);
    p.setPen(QColor(0x21, 0x21, 0x21));
    // The right 40 px are left for the 20 px icon, which is drawn 32 px in from the box's right
    // edge.
    const QRectF textRect = box.adjusted(14, 0, -40, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());

    const QIcon icon = IconFont::icon(QStringLiteral("calendar_today"), QColor(0x5C, 0x6B, 0xC0), 20);
    icon.paint(&p, QRect(int(box.right()) - 32, int(box.center().y()) - 10, 20, 20));
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return are taken here as a click; every other key, Space included, goes to the
    // button's own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DateBox::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DateBox::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
