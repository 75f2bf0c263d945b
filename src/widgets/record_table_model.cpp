/*
 * Backs a read-only Qt table with a list of records and a list of column descriptions. Each cell's
 * text comes from its column's function applied to that row's record, and its alignment from the
 * same column. setRecords swaps the whole list inside a model reset, so attached views query every
 * row again rather than tracking inserts or removals.
 */
#include "record_table_model.h"

RecordTableModel::Column RecordTableModel::field(const QString &heading, const QString &name, Qt::Alignment alignment)
{
    // The lambda captures the field name by value, so the column stays usable after the caller's
    // string is gone.
    return {heading, [name](const Record &row) { return textOf(row, name); }, alignment};
}

RecordTableModel::RecordTableModel(QList<Column> columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
{
}

void RecordTableModel::setRecords(Records records)
{
    // The swap must sit between the begin and end calls, so that views never read rows using the
    // old count.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int RecordTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int RecordTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex &index, int role) const
{
    // This guards against indexes from a view that has not yet caught up with a reset.
    if (!index.isValid() || index.row() >= m_records.size() || index.column() >= m_columns.size())
        return {};
    const Column &column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    // A column built without a text function shows empty text instead of calling an empty
    // std::function.
    case Qt::AccessibleTextRole: return column.text ? column.text(m_records.at(index.row())) : QString();
    case Qt::TextAlignmentRole: return int(column.alignment);
    default: return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the column list fall back to the base class default.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: return m_columns.at(section).heading;
    case Qt::TextAlignmentRole: return int(m_columns.at(section).alignment);
    default: return {};
    }
}
