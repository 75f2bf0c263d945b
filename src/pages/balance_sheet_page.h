#pragma once

#include <QWidget>

class BalanceSheetPage : public QWidget {
    Q_OBJECT
public:
    explicit BalanceSheetPage(QWidget *parent = nullptr);
};
