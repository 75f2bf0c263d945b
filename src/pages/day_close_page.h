#pragma once

#include "core/day_close.h"

#include <QWidget>
#include <optional>

class Background;
class DateBox;
class ExportProgress;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class RecordTableModel;

// One day's figures as a card: today at first, an earlier day through the picker. "Close Day"
// stores them once as the day's close and prints its slip; a closed day shows the stored close,
// with the bills saved after it counted beside it. "X Print" prints the figures so far.
class DayClosePage : public QWidget {
    Q_OBJECT
public:
    explicit DayClosePage(QWidget *parent = nullptr);

    QDate day() const { return m_day; }
    // The day as last read, when a read has succeeded.
    const std::optional<dayclose::DayView> &shown() const { return m_shown; }
    bool loadPending() const;
    bool isExporting() const;

    DateBox *dayBox() const { return m_dayBox; }
    QPushButton *closeButton() const { return m_close; }
    QPushButton *printButton() const { return m_print; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *monthButton() const { return m_month; }
    QToolButton *refreshButton() const { return m_refresh; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *afterLabel() const { return m_after; }
    // The value label of a summary figure by its heading ("Bills", "Net", ...); null if none.
    QLabel *figure(const QString &heading) const;
    // The table of a section by its heading ("Products sold", ...); null if none.
    QTableView *section(const QString &heading) const;

private slots:
    void _loadDay();
    void _pickDay();
    void _closeDay();
    void _printSlip();
    void _exportDay();
    void _exportMonth();

private:
    QTableView *addSection(QGridLayout *grid, int row, int column, const QString &heading,
                           QList<std::pair<QString, QString>> columns);
    void showDay();
    // The figures the screen shows: the stored close for a closed day, else the day now.
    const dayclose::DayFigures *figures() const;
    void printLines(const std::optional<dayclose::Closed> &close, const QString &failurePrefix);

    QDate m_day;
    std::optional<dayclose::DayView> m_shown;
    bool m_closing = false;

    DateBox *m_dayBox;
    QPushButton *m_close;
    QPushButton *m_print;
    QToolButton *m_download;
    QToolButton *m_month;
    QToolButton *m_refresh;
    QLabel *m_status;
    QLabel *m_after;
    QList<std::pair<QString, QLabel *>> m_figures;
    QList<std::pair<QString, QTableView *>> m_sections;
    QWidget *m_counterBox = nullptr;
    Background *m_loads;
    ExportProgress *m_exportProgress;
};
