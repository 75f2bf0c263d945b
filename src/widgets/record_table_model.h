#pragma once

#include "core/record.h"

#include <QAbstractTableModel>
#include <functional>

// A read-only table over a list of record rows. Each column says its heading, how a row shows in
// it and how that text is aligned; screens build their tables from these descriptions.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        std::function<QString(const Record &)> text;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    // A column showing one field's text as it is (empty when missing).
    static Column field(const QString &heading, const QString &name,
                        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

    explicit RecordTableModel(QList<Column> columns, QObject *parent = nullptr);

    void setRecords(Records records);
    const Records &records() const { return m_records; }
    const Record &record(int row) const { return m_records.at(row); }
    const QList<Column> &columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Column> m_columns;
    Records m_records;
};
