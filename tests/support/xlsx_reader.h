#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// Reads an .xlsx package back independently of the writer: unzips it with QuaZip (in a helper
// program, see tests/CMakeLists.txt) and reads the workbook,
// relationship, sheet and shared-string parts with QXmlStreamReader.
namespace xlsx {

struct Cell {
    int row = 0;    // from 0
    int column = 0; // from 0
    QString type;   // the t attribute as stored: "s" (shared string), "inlineStr", "" or "n" (number), ...
    QString raw;    // the <v> text as stored (a shared-string index for "s")
    QString text;   // the resolved text for shared and inline strings, else raw

    bool isSharedString() const { return type == QLatin1String("s"); }
    // A text cell, stored as a shared string or inline (as a workbook written row by row has it).
    bool isText() const
    {
        return isSharedString() || type == QLatin1String("inlineStr") || type == QLatin1String("str");
    }
    bool isNumber() const { return type.isEmpty() || type == QLatin1String("n"); }
    // QString for text cells, double for numbers.
    QVariant value() const;
};

struct Sheet {
    QString name;
    QString part; // e.g. "xl/worksheets/sheet2.xml"
    QList<Cell> cells;

    bool isEmpty() const { return cells.isEmpty(); }
    // One more than the highest row holding a cell.
    int rowCount() const;
    const Cell *cell(int row, int column) const;
    // Each row's values from column 0 up to its last cell (missing cells as invalid QVariant).
    QList<QVariantList> rows() const;
};

struct Book {
    QList<Sheet> sheets;
    QStringList sharedStrings;

    QStringList sheetNames() const;
    const Sheet *sheet(const QString &name) const;
};

// The workbook in the file or bytes, or nothing (with `error` set) when it cannot be read.
std::optional<Book> readFile(const QString &path, QString *error = nullptr);
std::optional<Book> readBytes(const QByteArray &bytes, QString *error = nullptr);

// The first sheet's rows as texts (a number as its shortest text); empty, with a warning, when the
// file cannot be read.
QList<QStringList> firstSheetTexts(const QString &path);

// One part of the package, raw ("xl/workbook.xml"); empty when missing.
QByteArray partOf(const QString &path, const QString &part);

} // namespace xlsx
