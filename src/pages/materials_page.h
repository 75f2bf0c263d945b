#pragma once

#include <QWidget>

class MaterialsPage : public QWidget {
    Q_OBJECT
public:
    explicit MaterialsPage(QWidget *parent = nullptr);
};
