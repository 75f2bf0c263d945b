#pragma once

#include <QWidget>

class IngredientsPage : public QWidget {
    Q_OBJECT
public:
    explicit IngredientsPage(QWidget *parent = nullptr);
};
