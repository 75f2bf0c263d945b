#pragma once

#include <QFrame>

// The white rounded card with a soft shadow that forms and tables sit on.
QFrame *makeCard(const QString &objectName, QWidget *parent = nullptr);
