#pragma once

#include <QWidget>

class InvoiceEntryPage : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceEntryPage(QWidget *parent = nullptr);
};
