/*
 * Creates a white rounded QFrame with a soft shadow. The style sheet is scoped to the given object
 * name, so child widgets keep their own look.
 */
#include "card.h"

#include "soft_shadow.h"

QFrame *makeCard(const QString &objectName, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 12px; }").arg(objectName));
    addSoftShadow(card, 12, 10, QColor(0, 0, 0, 32), 3);
    return card;
}
