#pragma once

#include <QWidget>

class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ForgotPasswordPage(QWidget *parent = nullptr);
};
