#pragma once

#include <QWidget>

class ExpensesPage : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesPage(QWidget *parent = nullptr);
};
