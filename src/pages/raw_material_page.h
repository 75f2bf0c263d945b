#pragma once

#include "core/material_history.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class Background;
class BackgroundJob;
class ExportProgress;
class HistoryTableModel;
class IngredientRowsModel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

// Read-only report in two tabs: every material with its stock, and every ingredient issue ever
// booked; each tab saves its rows to a workbook where the operator chooses.
class RawMaterialPage : public QWidget {
    Q_OBJECT
public:
    explicit RawMaterialPage(QWidget *parent = nullptr);

    // How many loads have finished (successful or not); tests wait on it.
    int loadsFinished() const { return m_loadsFinished; }
    // True while a load (the first or a reload) is being read.
    bool isLoading() const;
    // True while a workbook is being written.
    bool isExporting() const;
    const materialhistory::History &history() const { return *m_history; }

    QTabWidget *tabs() const { return m_tabs; }
    QTableView *materialsTable() const { return m_materialsTable; }
    QTableView *ingredientsTable() const { return m_ingredientsTable; }
    QPushButton *materialsDownloadButton() const { return m_materialsDownload; }
    QPushButton *ingredientsDownloadButton() const { return m_ingredientsDownload; }

private slots:
    void _loadAll();
    void _downloadMaterialsExcel();
    void _downloadIngredientsExcel();

private:
    QWidget *_buildMaterialsTab();
    QWidget *_buildIngredientsTab();
    // The rows of one tab's file, written on a worker: the row count (for the progress), and a
    // writer that hands each row, header first, to `write`.
    struct ExportRows {
        qint64 count = 0;
        std::function<void(BackgroundJob &, const std::function<void(const QStringList &)> &write)> write;
    };
    // One of the two reads of a load has ended (with its error, if it failed).
    void partLoaded(const std::optional<QString> &error);
    void _saveExcel(const QString &suggestedName, ExportRows rows, QPushButton *button);

    // Never null; shared with an export running in the background, which must not see it change.
    std::shared_ptr<const materialhistory::History> m_history;
    // The error of the latest load when it failed: such a load never feeds a file.
    std::optional<QString> m_loadError;
    int m_loadsFinished = 0;
    int m_loadsFailed = 0;
    // The reads of the running load still to end, the first error among them, and the
    // materials read, put in once both have ended.
    int m_partsLoading = 0;
    std::optional<QString> m_partError;
    std::shared_ptr<const materialhistory::History> m_loadedMaterials;

    QTabWidget *m_tabs;
    QTableView *m_materialsTable = nullptr;
    QTableView *m_ingredientsTable = nullptr;
    HistoryTableModel *m_materialsModel;
    IngredientRowsModel *m_ingredientsModel;
    QPushButton *m_materialsDownload = nullptr;
    QPushButton *m_ingredientsDownload = nullptr;
    QProgressBar *m_busy;
    Background *m_loads;
    ExportProgress *m_exportProgress;
};
