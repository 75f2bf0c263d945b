#pragma once

#include "core/record.h"

#include <QList>
#include <QWidget>
#include <optional>

class Background;
class ChangeWatch;
class LabeledField;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
class QToolButton;
class MaterialTableModel;

// The raw-material catalogue: every material with its stock and unit, newest first, a search
// over name, unit and quantity, an add/edit dialog and a delete with confirmation.
class MaterialsPage : public QWidget {
    Q_OBJECT
public:
    explicit MaterialsPage(QWidget *parent = nullptr);

    enum Column { IdColumn, MaterialColumn, QtyColumn, UnitColumn, ActionsColumn, ColumnCount };

    QLineEdit *searchField() const { return m_search; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *lowStockButton() const { return m_lowStock; }
    QTableView *table() const { return m_table; }
    const Records &allMaterials() const { return m_all; }
    // The rows the table shows, in order.
    Records shownMaterials() const;
    // True while the card shows "No materials found" instead of the table.
    bool showsEmptyText() const;
    // Re-reads the list when another counter changes a material (on a server).
    const ChangeWatch *changeWatch() const { return m_live; }

    // The open material dialog and its parts, or null.
    QDialog *dialog() const { return m_dialog; }
    LabeledField *materialField() const { return m_material; }
    LabeledField *qtyField() const { return m_qty; }
    LabeledField *unitField() const { return m_unit; }
    LabeledField *levelField() const { return m_level; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The open delete confirmation and its "Delete" button, or null.
    QDialog *confirmation() const { return m_confirm; }
    QPushButton *confirmButton() const { return m_confirmDelete; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _load();
    void _filter(const QString &text);
    void _openDialog(std::optional<Record> row = std::nullopt);
    void _save();
    void _confirmDelete(const Record &row);
    void _delete(qint64 id);
    void _toast();

private:
    void showRows(QList<int> positions);
    void readLive();
    void takeLive(Records rows);
    void installActionButtons();

    Records m_all;
    QList<int> m_shown; // positions in m_all
    // What m_shown was searched for (empty after a load, which shows everything).
    QString m_filterText;

    QToolButton *m_refresh = nullptr;
    QLineEdit *m_search;
    QPushButton *m_add;
    QPushButton *m_lowStock;
    QStackedWidget *m_cardStack;
    QLabel *m_empty;
    QTableView *m_table;
    MaterialTableModel *m_model;
    Background *m_reads;
    ChangeWatch *m_live;

    QDialog *m_dialog = nullptr;
    LabeledField *m_material = nullptr;
    LabeledField *m_qty = nullptr;
    LabeledField *m_unit = nullptr;
    LabeledField *m_level = nullptr; // "Reorder level", optional
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    std::optional<qint64> m_editing;
    // True from opening the dialog until its one write has completed.
    bool m_formOpen = false;

    QDialog *m_confirm = nullptr;
    QPushButton *m_confirmDelete = nullptr;
    bool m_deleteOpen = false;
};
