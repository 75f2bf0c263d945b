#pragma once

#include <QWidget>

class PurchasePage : public QWidget {
    Q_OBJECT
public:
    explicit PurchasePage(QWidget *parent = nullptr);
};
