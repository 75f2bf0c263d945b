#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The strip a report shows while it writes a workbook: rows written of rows to write, and
// "Cancel". Hidden while no export runs.
class ExportProgress : public QWidget {
    Q_OBJECT
public:
    explicit ExportProgress(QWidget *parent = nullptr);

    // Shows the strip for a new export; the count is not known yet.
    void begin();
    void setProgress(qint64 written, qint64 total);
    // Hides the strip again.
    void end();

    QString text() const;

signals:
    void cancelRequested();

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};
