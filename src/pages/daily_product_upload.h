#pragma once

#include <QWidget>

class DailyProductUpload : public QWidget {
    Q_OBJECT
public:
    explicit DailyProductUpload(QWidget *parent = nullptr);
};
