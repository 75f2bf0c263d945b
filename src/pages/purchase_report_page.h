#pragma once

#include "dated_report_page.h"

// The stored purchases, newest first, each a card that shows its lines when opened; a day
// filter and the export of the shown purchases to a workbook in Downloads. The list reads the
// purchases it shows a page at a time (pages/purchase_rows).
class PurchaseReportPage : public DatedReportPage {
    Q_OBJECT
public:
    explicit PurchaseReportPage(QWidget *parent = nullptr);

private slots:
    void _load();
    void _downloadExcel();

private:
    std::shared_ptr<const PagedSource> source(const Days &days) const override;
    QString panelTitle(const Record &row) const override;
    QString panelSubtitle(const Record &row) const override;
    QWidget *buildPanel(const Record &row) override;
    void reload() override { _load(); }
    void exportShown() override { _downloadExcel(); }
};
