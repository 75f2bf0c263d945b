#pragma once

#include "core/usage.h"

#include <QDate>
#include <QWidget>
#include <memory>
#include <optional>

class Background;
class DateBox;
class ExportProgress;
class LabeledField;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolButton;
class RecordTableModel;

// What the kitchen should have used beside what it was given, for a day or a range of days: per
// material the expected usage (production times recipe), the issued quantity (ingredient issue),
// their difference and the difference as a percentage of the expected, marked "Over" or "Under"
// beyond the manager's tolerance. Products made without a recipe are named below, so a short
// expected figure is never silent. Read on a worker; exported to a workbook in Downloads.
class UsageReportPage : public QWidget {
    Q_OBJECT
public:
    explicit UsageReportPage(QWidget *parent = nullptr);

    // The days shown (both included); today when the screen opens.
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    // Shows the days `from` to `to` (swapped when given the wrong way round) and reads them.
    void setDays(const QDate &from, const QDate &to);

    // The report as last read (null until a read has worked); true while a read runs.
    std::shared_ptr<const usage::Report> report() const { return m_report; }
    bool isLoading() const;
    bool isExporting() const;
    double tolerance() const { return m_tolerance; }

    QTableView *table() const { return m_table; }
    QLabel *withoutRecipeLabel() const { return m_withoutRecipe; }
    LabeledField *toleranceField() const { return m_toleranceField; }
    QToolButton *downloadButton() const { return m_download; }
    DateBox *fromBox() const { return m_fromBox; }
    DateBox *toBox() const { return m_toBox; }

private slots:
    void _loadData();
    void _applyTolerance();
    void _downloadExcel();

private:
    void rebuild();
    void showState();

    QDate m_from;
    QDate m_to;
    double m_tolerance = usage::kDefaultTolerance;
    // What the latest read brought, kept so that a new tolerance needs no new read.
    std::shared_ptr<const usage::Inputs> m_inputs;
    std::shared_ptr<const usage::Report> m_report;
    QString m_loadError;

    Background *m_loads;
    ExportProgress *m_exportProgress;
    QToolButton *m_download;
    QStackedWidget *m_body;
    QWidget *m_progressPage;
    QWidget *m_contentPage;
    DateBox *m_fromBox;
    DateBox *m_toBox;
    LabeledField *m_toleranceField;
    QTableView *m_table;
    RecordTableModel *m_model;
    QLabel *m_empty;
    QLabel *m_withoutRecipe;
};
