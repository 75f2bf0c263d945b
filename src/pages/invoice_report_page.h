#pragma once

#include <QWidget>

class InvoiceReportPage : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceReportPage(QWidget *parent = nullptr);
};
