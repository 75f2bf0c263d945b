#pragma once

#include "core/low_stock.h"
#include "widgets/window_dialog.h"

#include <QDate>
#include <QList>
#include <optional>

class Background;
class ExportProgress;
class QLabel;
class QPushButton;
class QTableView;
class RecordTableModel;

// The shopping list over the materials list: every material at or below its reorder level, its
// stock, unit and level, and what was bought of it in the last 30 days. Read on a worker when it
// opens; "Print" sends it to the counter's slip printer, "Export" writes it to Downloads. A list
// that could not be read is neither printed nor exported.
class LowStockDialog : public WindowDialog {
    Q_OBJECT
public:
    // Opens over the window of `opener`, which has the keyboard again when it closes. It deletes
    // itself once closed.
    static LowStockDialog *openFor(QWidget *opener);

    // The rows read, none while reading or after a failed read.
    const std::optional<QList<lowstock::Row>> &rows() const { return m_rows; }
    QDate today() const { return m_today; }
    QTableView *table() const { return m_table; }
    QLabel *status() const { return m_status; }
    QPushButton *printButton() const { return m_print; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *closeButton() const { return m_close; }
    ExportProgress *exportProgress() const { return m_progress; }

signals:
    // The read ended, with rows or with a failure.
    void loaded();

private slots:
    void _print();
    void _export();

private:
    explicit LowStockDialog(QWidget *window);
    void load();
    void show(const QList<lowstock::Row> &rows);
    void fail(const QString &error);

    QDate m_today;
    std::optional<QList<lowstock::Row>> m_rows;
    Background *m_loads;
    QLabel *m_status;
    QTableView *m_table;
    RecordTableModel *m_model;
    ExportProgress *m_progress;
    QPushButton *m_print;
    QPushButton *m_export;
    QPushButton *m_close;
};
