#pragma once

#include "core/record.h"
#include "database/document_key.h"
#include "database/purchase_store.h"

#include <QList>
#include <QWidget>

class LabeledField;
class QDialog;
class QPushButton;
class QTableView;
class RecordTableModel;
class SuggestionField;

// Books a purchase from a supplier: lines of a material and a quantity, stored together with the
// raise of each material's stock.
class PurchasePage : public QWidget {
    Q_OBJECT
public:
    explicit PurchasePage(QWidget *parent = nullptr);

    LabeledField *supplierField() const { return m_supplier; }
    LabeledField *contactField() const { return m_contact; }
    QPushButton *addItemButton() const { return m_addItem; }
    QPushButton *submitButton() const { return m_submit; }
    QTableView *table() const { return m_table; }
    const QList<PurchaseStore::Line> &lines() const { return m_lines; }
    const Records &materials() const { return m_materials; }

    // The open line dialog and its parts, or null.
    QDialog *lineDialog() const { return m_dialog; }
    SuggestionField *materialField() const { return m_material; }
    LabeledField *quantityField() const { return m_quantity; }
    QPushButton *lineAddButton() const { return m_lineAdd; }
    QPushButton *lineCancelButton() const { return m_lineCancel; }

private slots:
    void _loadMaterials();
    void _addItemDialog();
    void _addLine();
    void _submitPurchase();
    // Once the server is back: asks it whether the purchase whose answer was lost is stored.
    void _askAfterLoss();

private:
    // Empties the screen for the next purchase.
    void clearPurchase();
    void showLines();

    Records m_materials;
    QList<PurchaseStore::Line> m_lines;
    bool m_submitting = false;
    // The purchase's own key, kept through every submit until it is stored or cleared.
    DocumentKey::Held m_key;

    LabeledField *m_supplier;
    LabeledField *m_contact;
    QPushButton *m_addItem;
    QPushButton *m_submit;
    QTableView *m_table;
    RecordTableModel *m_model;

    QDialog *m_dialog = nullptr;
    SuggestionField *m_material = nullptr;
    LabeledField *m_quantity = nullptr;
    QPushButton *m_lineAdd = nullptr;
    QPushButton *m_lineCancel = nullptr;
};
