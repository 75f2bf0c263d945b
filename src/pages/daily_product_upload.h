#pragma once

#include "database/document_key.h"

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
    // Once the server is back: asks it whether the entry whose answer was lost is stored.
    void _askAfterLoss();

private:
    // Empties both fields for the next entry.
    void clearEntry();

    QStringList m_productNames;
    SuggestionField *m_product;
    LabeledField *m_quantity;
    QPushButton *m_add;
    bool m_busy = false;
    // The entry's own key, kept through every try until it is stored or cleared.
    DocumentKey::Held m_key;
};
