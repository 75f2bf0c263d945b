/*
 * Adds a picture label at a line edit's left edge, kept in place by an event filter on every
 * resize, with text margins pushing typed text past it; and turns on the edit's own clear button,
 * naming it once the toolkit creates it.
 */
#include "leading_icon.h"

#include "icon_font.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
// Keeps the picture centred on the field's left edge when the field changes height.
class Placer : public QObject {
public:
    // Owned by the picture, so the filter goes when the picture does.
    Placer(QLineEdit *edit, QLabel *picture)
        : QObject(picture)
        , m_edit(edit)
        , m_picture(picture)
    {
        edit->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            place();
        // The resize still reaches the field.
        return false;
    }

private:
    void place()
    {
        const int size = m_picture->width();
        // 10 px in and centred down: a 40 px field with a 20 px picture puts it at y 10.
        m_picture->move(10, (m_edit->height() - size) / 2);
    }

    QLineEdit *m_edit;
    QLabel *m_picture;
};
} // namespace

void addLeadingIcon(QLineEdit *edit, const QString &iconName, const QColor &color, int size)
{
    auto *picture = new QLabel(edit);
    picture->setPixmap(IconFont::icon(iconName, color, size).pixmap(size, size));
    picture->setFixedSize(size, size);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    new Placer(edit, picture);
    // Typed text starts 8 px past the picture.
    edit->setTextMargins(size + 8, 0, 0, 0);
}

void enableClearButton(QLineEdit *edit)
{
    // The clear button is the direct child tool button that appears only after enabling, so others
    // keep their names.
    const QList<QToolButton *> before = edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly);
    edit->setClearButtonEnabled(true);
    for (QToolButton *button : edit->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        if (!before.contains(button)) {
            button->setAccessibleName(QStringLiteral("Clear"));
            button->setToolTip(QStringLiteral("Clear"));
        }
    }
}
