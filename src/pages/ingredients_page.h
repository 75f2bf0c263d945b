#pragma once

#include "core/ingredient_issue.h"
#include "core/record.h"
#include "database/document_key.h"

#include <QList>
#include <QString>
#include <QWidget>

class LabeledField;
class QLabel;
class QPushButton;
class QTableView;
class RecordTableModel;
class SuggestionField;

// The day's ingredient issue: lines are collected in a pending list on the screen and written
// together by "Final Submit", each lowering its material's stock; below, what the day has booked.
class IngredientsPage : public QWidget {
    Q_OBJECT
public:
    explicit IngredientsPage(QWidget *parent = nullptr);

    // "dd/MM/yyyy" of the day the screen was opened; every line is booked with it.
    const QString &screenDate() const { return m_screenDate; }
    const QList<ingredientissue::Line> &pending() const { return m_pending; }

    SuggestionField *ingredientField() const { return m_ingredient; }
    LabeledField *qtyField() const { return m_qty; }
    QLabel *unitLabel() const { return m_unit; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *proposeButton() const { return m_propose; }
    QWidget *pendingSection() const { return m_pendingSection; }
    QTableView *pendingTable() const { return m_pendingTable; }
    QTableView *savedTable() const { return m_savedTable; }

private slots:
    void _loadData();
    void _addPendingIngredient();
    void _finalSubmit();
    // Once the server is back: asks it whether the issue whose answer was lost is stored.
    void _askAfterLoss();
    void _proposeFromProduction();
    void _changePendingLine(int row);
    void _dropPendingLine(int row);

private:
    // The lines submitted under the key leave the list: they are stored.
    void takeSubmitted();
    void choose(const QString &name);
    void forgetChoice();
    void redraw();
    void setBusy(bool busy);

    const QString m_screenDate;
    Records m_materials;
    Records m_saved;
    QList<ingredientissue::Line> m_pending;
    QString m_chosenName;
    QString m_chosenUnit;
    bool m_busy = false;
    // The issue's own key, and how many of the pending lines it covers (the ones last submitted).
    DocumentKey::Held m_key;
    qsizetype m_keyLines = 0;

    SuggestionField *m_ingredient;
    LabeledField *m_qty;
    QLabel *m_unit;
    QPushButton *m_add;
    QPushButton *m_propose;
    QWidget *m_pendingSection;
    QTableView *m_pendingTable;
    RecordTableModel *m_pendingModel;
    QPushButton *m_submit;
    QTableView *m_savedTable;
    RecordTableModel *m_savedModel;
};
