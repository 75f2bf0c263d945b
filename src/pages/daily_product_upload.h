#pragma once

#include <QStringList>
#include <QWidget>

class LabeledField;
class QPushButton;
class SuggestionField;

// Books a produced quantity: the product's stock is raised and a history row written, together.
class DailyProductUpload : public QWidget {
    Q_OBJECT
public:
    explicit DailyProductUpload(QWidget *parent = nullptr);

    SuggestionField *productField() const { return m_product; }
    LabeledField *quantityField() const { return m_quantity; }
    QPushButton *addButton() const { return m_add; }

private slots:
    void _loadProductNames();
    void _addQuantity();

private:
    QStringList m_productNames;
    SuggestionField *m_product;
    LabeledField *m_quantity;
    QPushButton *m_add;
    bool m_busy = false;
};
