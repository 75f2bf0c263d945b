#pragma once

#include <QWidget>

class PurchaseReportPage : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseReportPage(QWidget *parent = nullptr);
};
