#pragma once

#include "core/record.h"

#include <QWidget>

class Background;
class ChangeWatch;
class ExportProgress;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTableView;
class StockTableModel;
class TitleBar;
class QRect;

// Every finished product with its whole stock, price and stock value; delete, reload and export
// to "StockReport.xlsx" in Downloads, which is then opened.
class StockPage : public QWidget {
    Q_OBJECT
public:
    explicit StockPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isExporting() const;
    // True while a load (the first or a reload) is being read.
    bool isReading() const;
    QTableView *table() const { return m_table; }
    // Re-reads the figures when another counter changes a product (on a server).
    const ChangeWatch *changeWatch() const { return m_live; }
    // Where a row's painted Delete button sits inside its Actions cell.
    static QRect deleteButtonRect(const QRect &cell);
    static constexpr int ActionsColumn = 5;

private slots:
    void _loadStock();
    void _deleteProduct(qint64 id);
    void _deleteRow(int row);
    void _exportToExcel();

private:
    // `live`: a re-read for a change made elsewhere, taken in without moving the operator's place.
    void readStock(bool live);
    void showBody();
    void fitCardToRows();

    Records m_products;
    bool m_loading = true;
    // Why the latest load failed; empty after one that worked.
    QString m_loadError;
    QStackedWidget *m_body;
    QProgressBar *m_progress;
    QLabel *m_empty;
    QWidget *m_card;
    QTableView *m_table;
    StockTableModel *m_model;
    Background *m_loads;
    ExportProgress *m_exportProgress;
    ChangeWatch *m_live;
};
