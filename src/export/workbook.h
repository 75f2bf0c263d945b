#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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
    // Writes into the row whose index equals rowCount(), from column 0 on.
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
    // The sheet of that name, created empty and appended when missing.
    Sheet &sheet(const QString &name);
    const QList<Sheet> &sheets() const { return m_sheets; }
    // The .xlsx file's bytes; throws std::runtime_error when the writer fails.
    QByteArray encode() const;

private:
    QList<Sheet> m_sheets;
};
