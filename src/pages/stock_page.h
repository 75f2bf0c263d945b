#pragma once

#include <QWidget>

class StockPage : public QWidget {
    Q_OBJECT
public:
    explicit StockPage(QWidget *parent = nullptr);
};
