#pragma once

#include <QWidget>

class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    explicit RegistrationPage(QWidget *parent = nullptr);
};
