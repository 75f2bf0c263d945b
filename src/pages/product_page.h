#pragma once

#include "core/record.h"

#include <QWidget>
#include <optional>

class Background;
class ChangeWatch;
class LabeledField;
class QAbstractTableModel;
class QDialog;
class QPushButton;
class QTableView;

// The product catalogue: name, stock and unit price of every finished product, newest first,
// with an add/edit dialog and an immediate delete.
class ProductPage : public QWidget {
    Q_OBJECT
public:
    explicit ProductPage(QWidget *parent = nullptr);

    enum Column { IdColumn, NameColumn, QtyColumn, PriceColumn, ActionsColumn, RecipeColumn, ColumnCount };

    QTableView *table() const { return m_table; }
    QPushButton *addButton() const { return m_add; }
    const Records &products() const { return m_products; }
    // Re-reads the list when another counter changes a product (on a server).
    const ChangeWatch *changeWatch() const { return m_live; }

    // The product dialog and its parts (created on first use).
    QDialog *dialog() const { return m_dialog; }
    LabeledField *nameField() const { return m_name; }
    LabeledField *qtyField() const { return m_qty; }
    LabeledField *priceField() const { return m_price; }
    LabeledField *levelField() const { return m_level; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Where the edit and delete buttons sit inside an "Actions" cell.
    static QRect editButtonRect(const QRect &cell);
    static QRect deleteButtonRect(const QRect &cell);

private slots:
    void _refreshProducts();
    void _showForm(std::optional<qint64> id = std::nullopt);
    void _saveForm();
    void _deleteProduct(qint64 id);

private:
    void readLive();
    void buildDialog();
    void installRowKeys();
    qint64 idAt(int row) const;
    static bool sameStock(const QVariant &a, const QVariant &b);

    Records m_products;
    QTableView *m_table;
    QAbstractTableModel *m_model;
    QPushButton *m_add;
    Background *m_reads;
    ChangeWatch *m_live;

    QDialog *m_dialog = nullptr;
    LabeledField *m_name = nullptr;
    LabeledField *m_qty = nullptr;
    LabeledField *m_price = nullptr;
    LabeledField *m_level = nullptr; // "Reorder level", optional
    QString m_shownLevel;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    std::optional<qint64> m_editing;
    // What the dialog was filled with: a field left as it was is not written back, so a sale or
    // another copy's change made meanwhile is not undone by an edit of another column.
    QString m_shownName;
    QString m_shownQty;
    QString m_shownPrice;
    QVariant m_shownStock;
    // True from opening the dialog until its one save has been written.
    bool m_formOpen = false;
};
