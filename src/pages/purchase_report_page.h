#pragma once

#include "core/purchase_report.h"

#include <QWidget>
#include <memory>
#include <vector>

class Background;
class BackgroundJob;
class DateBox;
class ExportProgress;
class PanelListView;
class PurchaseReportListModel;
class QLabel;
class QStackedWidget;
class QToolButton;

// The stored purchases, newest first, each a card that shows its lines when opened; a day
// filter and the export of the shown purchases to a workbook in Downloads.
class PurchaseReportPage : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseReportPage(QWidget *parent = nullptr);
    ~PurchaseReportPage() override;

    bool isLoading() const { return m_loading; }
    // True while an export is being written.
    bool isExporting() const;
    const purchasereport::Report &report() const { return *m_report; }
    // Positions in report().purchases of the purchases the list shows.
    const std::vector<int> &shown() const { return m_shown; }
    PanelListView *list() const { return m_list; }

    // Writes the export of the shown purchases (positions in `report`) to exactly `path`; refuses
    // before writing anything when the rows would not fit in one sheet. Progress and cancel
    // through `job`.
    static void writeExport(const purchasereport::Report &report, const std::vector<int> &shown, const QString &path,
                            BackgroundJob &job);

private slots:
    void _load();
    void _applyFilter();
    void _pickFromDate();
    void _pickToDate();
    void _downloadExcel();

private:
    QWidget *_buildCard(int row);
    void _showState();

    bool m_loading = true;
    // Set when the last load failed: the screen then holds nothing that could be exported.
    QString m_loadError;
    // Never null; shared with an export running in the background, which must not see it change.
    std::shared_ptr<const purchasereport::Report> m_report;
    std::vector<int> m_shown;
    purchasereport::DayFilter m_filter;

    QStackedWidget *m_body;
    QWidget *m_progressPage;
    QWidget *m_contentPage;
    QStackedWidget *m_listStack;
    DateBox *m_from;
    DateBox *m_to;
    QToolButton *m_clear;
    PanelListView *m_list;
    QLabel *m_empty;
    PurchaseReportListModel *m_model;
    Background *m_loads;
    Background *m_exports;
    ExportProgress *m_exportProgress;
};
