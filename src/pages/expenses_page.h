#pragma once

#include "core/record.h"
#include "widgets/window_dialog.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>

class ExpenseDialog;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class RecordTableModel;

// The canteen's running costs, newest first: a search over type, person and reference number,
// and an add/edit dialog; the bin deletes a row at once.
class ExpensesPage : public QWidget {
    Q_OBJECT
public:
    explicit ExpensesPage(QWidget *parent = nullptr);
    ~ExpensesPage() override;

    enum Column { IdColumn, TypeColumn, ByColumn, AmountColumn, ReferenceColumn, DateColumn, ActionsColumn };

    QLineEdit *searchInput() const { return m_search; }
    QPushButton *addButton() const { return m_add; }
    QTableView *table() const { return m_table; }
    const Records &shownExpenses() const { return m_shown; }
    // The edit and delete buttons of the current row.
    QToolButton *editButton() const { return m_editRow; }
    QToolButton *deleteButton() const { return m_deleteRow; }
    // The open dialog, or null.
    ExpenseDialog *dialog() const { return m_dialog; }

    // Where the pencil and the bin sit inside an "Actions" cell.
    static QRect editButtonRect(const QRect &cell);
    static QRect deleteButtonRect(const QRect &cell);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void _loadExpenses();
    void _filterExpenses(const QString &text);
    void _showExpenseDialog(std::optional<Record> expense = std::nullopt);
    void _deleteExpense(qint64 id);
    void _saveExpense();
    void _pickExpenseDate();

private:
    void showRows(Records rows);
    void closeDialog();
    void placeRowActions();
    int currentRow() const;

    Records m_all;
    Records m_shown;
    QLineEdit *m_search;
    QPushButton *m_add;
    QTableView *m_table;
    RecordTableModel *m_model;
    QToolButton *m_editRow;
    QToolButton *m_deleteRow;

    QPointer<ExpenseDialog> m_dialog;
    std::optional<qint64> m_editing;
    QDate m_chosenDay;
};

// The expense dialog, drawn inside the window (see WindowDialog).
class ExpenseDialog : public WindowDialog {
    Q_OBJECT
public:
    ExpenseDialog(const QString &title, const QString &saveLabel, QWidget *window);

    QLineEdit *typeInput() const { return m_type; }
    QLineEdit *byInput() const { return m_by; }
    QLineEdit *amountInput() const { return m_amount; }
    QLineEdit *referenceInput() const { return m_reference; }
    QString dateLine() const;
    void setDateLine(const QString &text);
    QToolButton *calendarButton() const { return m_calendar; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *saveButton() const { return m_save; }

private:
    QLineEdit *m_type;
    QLineEdit *m_by;
    QLineEdit *m_amount;
    QLineEdit *m_reference;
    class QLabel *m_date;
    QToolButton *m_calendar;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
