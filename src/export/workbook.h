#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <variant>

// A cell as the reports pass it: text (a shared string), integer or real (numeric cells).
using Cell = std::variant<QString, qint64, double>;
using CellRow = QList<Cell>;

class Sheet {
public:
    explicit Sheet(const QString &name)
        : m_name(name)
    {
    }
    const QString &name() const { return m_name; }
    // Writes into the row whose index equals rowCount(), from column 0 on. An empty list leaves a
    // blank row.
    void appendRow(const CellRow &cells) { m_rows.append(cells); }
    int rowCount() const { return int(m_rows.size()); }
    const QList<CellRow> &rows() const { return m_rows; }

private:
    QString m_name;
    QList<CellRow> m_rows;
};

// An ordered collection of sheets; a new workbook holds the empty default sheet "Sheet1".
class Workbook {
public:
    Workbook();
    QString defaultSheetName() const;
    // The sheet of that name (exact match), created empty and appended when missing. References
    // stay valid while further sheets are added.
    Sheet &sheet(const QString &name);
    // In workbook order.
    const std::deque<Sheet> &sheets() const { return m_sheets; }
    int sheetCount() const { return int(m_sheets.size()); }
    // The .xlsx file's bytes; throws std::runtime_error (with the writer's text) when it fails,
    // for example for a sheet name a spreadsheet cannot hold or more rows than a sheet has.
    QByteArray encode() const;

private:
    std::deque<Sheet> m_sheets;
};
