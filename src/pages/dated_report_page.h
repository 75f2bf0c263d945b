#pragma once

#include "database/background.h"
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
class PanelListView;
class QAbstractItemModel;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;

// The frame of the reports that list panels over a range of days (invoices, purchases): a title
// bar with an export and a refresh action, a progress indicator while a load runs, the From/To
// row with "Clear Filter", the list of panels (or its empty text), and the export of the shown
// rows to a workbook in Downloads. Each report gives its texts, what it reads, what a panel
// shows and what its file holds.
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

    // The rows the list shows now, a panel's two header lines and its opened body.
    virtual int shownRows() const = 0;
    virtual QString panelTitle(int row) const = 0;
    virtual QString panelSubtitle(int row) const = 0;
    virtual QWidget *buildPanel(int row) = 0;
    // Recomputes the shown rows for days(); runs inside changeLists.
    virtual void refilter() = 0;
    // The refresh action (and the first load, queued behind the screen's first paint).
    virtual void reload() = 0;
    // The export action.
    virtual void exportShown() = 0;

    // The table of an opened panel's lines, in `body`: plain rows, nothing to select or edit, the
    // first column stretched and the others 140 px. It shows whole (the list around it scrolls),
    // `rows` rows high.
    static QTableView *linesTable(QWidget *body, QAbstractItemModel *model, const QString &name, const QString &label,
                                  int rows);

    // A load: `read` runs on a worker, and `filter` there too with the days as they were at its
    // start; the window thread then swaps the list and its shown positions in together, filtered
    // again if the days changed meanwhile. The list as last loaded stays until then, and after a
    // failure.
    template <typename List>
    void loadList(std::function<List(BackgroundJob &)> read,
                  std::function<std::vector<int>(const List &, const Days &)> filter, std::shared_ptr<const List> &list,
                  std::vector<int> &shown)
    {
        struct Loaded {
            std::shared_ptr<const List> list;
            std::vector<int> shown;
        };
        beginLoad();
        const Days at = m_days;
        m_loads->start<Loaded>(
            [read = std::move(read), filter, at](BackgroundJob &job) {
                Loaded loaded;
                loaded.list = std::make_shared<const List>(read(job));
                job.checkCancelled();
                loaded.shown = filter(*loaded.list, at);
                return loaded;
            },
            [this, filter, at, &list, &shown](Loaded loaded) {
                changeLists([&] {
                    list = std::move(loaded.list);
                    shown = at == m_days ? std::move(loaded.shown) : filter(*list, m_days);
                });
                loadSucceeded();
            },
            [this](const QString &error) { loadFailed(error); });
    }

    // Exports the shown rows to Downloads as baseName + the current milliseconds + ".xlsx":
    // refused while a load runs or after a failed one, one export at a time. `saved` is said when
    // the file is complete (empty: nothing). `work` owns what it writes.
    void exportToDownloads(const QString &baseName, const QString &saved, ReportExport::Work work);

private slots:
    void _applyFilter();
    void _pickFromDate();
    void _pickToDate();

private:
    class ListModel;

    // Changes what the list reads; the view is told around `change`.
    void changeLists(const std::function<void()> &change);
    void pickDay(DateBox *box, std::optional<QDate> &day, const QString &title);
    void beginLoad();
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
    int m_rows = 0;

    QStackedWidget *m_body;
    QWidget *m_progressPage;
    QWidget *m_contentPage;
    QStackedWidget *m_listStack;
    DateBox *m_from;
    DateBox *m_to;
    QToolButton *m_clear;
    PanelListView *m_list;
    QLabel *m_empty;
    ListModel *m_model;
    Background *m_loads;
    ExportProgress *m_exportProgress;
};
