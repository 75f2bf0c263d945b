#pragma once

#include <QWidget>

class QPushButton;

// The invoice landing screen: one button that opens the entry screen over the whole window.
class InvoicePage : public QWidget {
    Q_OBJECT
public:
    explicit InvoicePage(QWidget *parent = nullptr);
    QPushButton *entryButton() const { return m_button; }

private:
    QPushButton *m_button;
};
