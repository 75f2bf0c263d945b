#pragma once

#include <QDate>
#include <QWidget>
#include <optional>
#include <utility>

class UploadHistoryModel;
class QLabel;
class QProgressBar;
class QListView;
class QPushButton;
class QStackedWidget;

// The production entries, newest first, optionally narrowed to a range of days.
class DailyProductUploadHistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit DailyProductUploadHistoryPage(QWidget *parent = nullptr);
    ~DailyProductUploadHistoryPage() override;

    // "yyyy-MM-dd HH:mm" of a stored ISO moment.
    static QString formatDate(const QString &iso);

    // True while the list is being read.
    bool isLoading() const;

private slots:
    void _fetchHistory();
    void _selectDateRange();

private:
    std::optional<std::pair<QDate, QDate>> m_range;

    QPushButton *m_filterButton;
    QLabel *m_fromLabel;
    QLabel *m_toLabel;
    QStackedWidget *m_listStack;
    QListView *m_list;
    QLabel *m_empty;
    UploadHistoryModel *m_model;
    QProgressBar *m_busy;
};
