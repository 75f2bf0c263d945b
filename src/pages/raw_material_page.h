#pragma once

#include <QWidget>

class RawMaterialPage : public QWidget {
    Q_OBJECT
public:
    explicit RawMaterialPage(QWidget *parent = nullptr);
};
