#pragma once

#include <QWidget>

class DailyProductUploadHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit DailyProductUploadHistoryPage(QWidget *parent = nullptr);
};
