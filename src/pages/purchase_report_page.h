#pragma once

#include "core/purchase_report.h"
#include "dated_report_page.h"

#include <memory>
#include <vector>

class BackgroundJob;

// The stored purchases, newest first, each a card that shows its lines when opened; a day
// filter and the export of the shown purchases to a workbook in Downloads.
class PurchaseReportPage : public DatedReportPage {
    Q_OBJECT
public:
    explicit PurchaseReportPage(QWidget *parent = nullptr);

    const purchasereport::Report &report() const { return *m_report; }
    // Positions in report().purchases of the purchases the list shows.
    const std::vector<int> &shown() const { return m_shown; }

    // Writes the export of the shown purchases (positions in `report`) to exactly `path`; refuses
    // before writing anything when the rows would not fit in one sheet. Progress and cancel
    // through `job`.
    static void writeExport(const purchasereport::Report &report, const std::vector<int> &shown, const QString &path,
                            BackgroundJob &job);

private slots:
    void _load();
    void _downloadExcel();

private:
    int shownRows() const override { return int(m_shown.size()); }
    QString panelTitle(int row) const override;
    QString panelSubtitle(int row) const override;
    QWidget *buildPanel(int row) override;
    void refilter() override;
    void reload() override { _load(); }
    void exportShown() override { _downloadExcel(); }

    const purchasereport::Purchase &shownPurchase(int row) const;

    // Never null; shared with an export running in the background and with open cards, which
    // must not see it change.
    std::shared_ptr<const purchasereport::Report> m_report;
    std::vector<int> m_shown;
};
