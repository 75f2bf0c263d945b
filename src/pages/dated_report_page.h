#pragma once

#include "core/record.h"
#include "report_export.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DateBox;
class ExportProgress;
class PagedRows;
class PagedSource;
class PagedSnapshot;
class PanelListView;
class QAbstractItemModel;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;

// The frame of the reports that list panels over a range of days (invoices, purchases): a title
// bar with an export and a refresh action, a progress indicator while a load runs, the From/To
// row with "Clear Filter", the list of panels (or its empty text), and the export of the shown
// rows to a workbook in Downloads. Each report gives its texts, what it lists for a range of days
// (a PagedSource: the list reads its count and the pages it shows, never the whole history),
// what a panel shows and what its file holds.
class DatedReportPage : public QWidget {
    Q_OBJECT
public:
    ~DatedReportPage() override;

    // The progress indicator shows: from creation until the first load has finished, and during
    // each reload.
    bool isLoading() const { return m_loading; }
    // True while a load (the first or a reload) is being read.
    bool isReading() const;
    // True while an export of this report is being written.
    bool isExporting() const;
    PanelListView *list() const { return m_list; }
    // The rows the list shows as it reads them (count, pages read).
    PagedRows *pagedRows() const { return m_rows; }
    // The number of rows the list shows.
    int shownCount() const;

protected:
    struct Texts {
        QString title;
        QString exportAction; // the download action's tooltip
        QString listName;     // the list's object name
        QString listLabel;    // the list's accessible name
        QString empty;        // shown when no row passes the days
        QString stillLoading; // said when an export is asked for during a load
        // A failed load is said ("Failed: " + why); otherwise it is not reported.
        bool sayLoadFailure = false;
        // Until a load has worked the progress indicator stays, also after a failed one.
        bool indicatorUntilLoaded = false;
    };
    struct Days {
        std::optional<QDate> from;
        std::optional<QDate> to;
        bool operator==(const Days &) const = default;
    };

    DatedReportPage(const Texts &texts, QWidget *parent);

    const Days &days() const { return m_days; }

    // What the list shows for `days`.
    virtual std::shared_ptr<const PagedSource> source(const Days &days) const = 0;
    // A read row's two header lines and its opened body (null keeps the panel closed).
    virtual QString panelTitle(const Record &row) const = 0;
    virtual QString panelSubtitle(const Record &row) const = 0;
    virtual QWidget *buildPanel(const Record &row) = 0;
    // The refresh action (and the first load, queued behind the screen's first paint).
    virtual void reload() = 0;
    // The export action.
    virtual void exportShown() = 0;

    // Reads the list again with the progress indicator, keeping the place in it: the count and
    // the rows in view come together; the list as last loaded stays until then, and after a
    // failure.
    void loadRows();
    // The moment the list shows, for an export of exactly its rows; null until a load worked.
    std::shared_ptr<const PagedSnapshot> shownSnapshot() const;

    // The table of an opened panel's lines, in `body`: plain rows, nothing to select or edit, the
    // first column stretched and the others 140 px. It shows whole (the list around it scrolls),
    // `rows` rows high.
    static QTableView *linesTable(QWidget *body, QAbstractItemModel *model, const QString &name, const QString &label,
                                  int rows);

    // Exports the shown rows to Downloads as baseName + the current milliseconds + ".xlsx":
    // refused while a load runs or after a failed one, one export at a time. `saved` is said when
    // the file is complete (empty: nothing). `work` owns what it writes.
    void exportToDownloads(const QString &baseName, const QString &saved, ReportExport::Work work);

private slots:
    void _applyFilter();
    void _pickFromDate();
    void _pickToDate();

private:
    // Reads the count and the rows in view for the days now set; `keepPlace` reads where the
    // list stands, else its top.
    void read(bool keepPlace);
    void pickDay(DateBox *box, std::optional<QDate> &day, const QString &title);
    void loadSucceeded();
    void loadFailed(const QString &error);
    void showState();

    Texts m_texts;
    bool m_loading = true;
    // A load has worked since the screen opened.
    bool m_loaded = false;
    // Why the latest load failed; empty after a load that worked. Such a list feeds no file.
    QString m_loadError;
    Days m_days;
    // Where the list stood when the running read started, restored when it is in.
    int m_scrollTo = 0;

    QStackedWidget *m_body;
    QWidget *m_progressPage;
    QWidget *m_contentPage;
    QStackedWidget *m_listStack;
    DateBox *m_from;
    DateBox *m_to;
    QToolButton *m_clear;
    PanelListView *m_list;
    QLabel *m_empty;
    PagedRows *m_rows;
    ExportProgress *m_exportProgress;
};
