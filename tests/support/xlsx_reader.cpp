/*
 * Reads an .xlsx workbook back for tests. unzipAll stages the bytes in a temporary directory, runs
 * an external unpacker over them, and collects every unpacked file into a map keyed by its path
 * relative to the output folder. readBytes reads the shared-string table once. It then resolves
 * each sheet listed in xl/workbook.xml through the relationship part to its worksheet part, and
 * readCells turns that part's <c> elements into Cells whose text is looked up in the table. Sheet
 * and Book answer lookups by scanning their lists in order, and readFile, partOf and
 * firstSheetTexts wrap the same unpacking for a file path.
 */
#include "xlsx_reader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace xlsx {

namespace {

// The package's parts by name, unpacked by the helper program (see tests/CMakeLists.txt).
std::optional<QMap<QString, QByteArray>> unzipAll(const QByteArray &bytes, QString *error)
{
    // The temporary directory, with the staged package and every unpacked part, is removed when
    // dir goes out of scope, so the parts must be read into memory before returning.
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package.xlsx"));
    const QString folder = dir.filePath(QStringLiteral("parts"));
    QFile file(package);
    // An invalid temporary directory, a file that cannot be opened, or a short write (fewer bytes
    // written than given) all fail before the unpacker runs.
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("cannot stage the package");
        return std::nullopt;
    }
    // Closing flushes the package to disk before a separate process opens it.
    file.close();
    QProcess unzip;
    unzip.start(QStringLiteral(CANTEEN_XLSX_UNZIP), {package, folder});
    // Fails when the process has not finished within 30 seconds, crashes, or exits with a nonzero
    // code; the message joins the process's trimmed standard error with Qt's own error string.
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(unzip.readAllStandardError()).trimmed() + unzip.errorString();
        return std::nullopt;
    }
    QMap<QString, QByteArray> parts;
    // Hidden files are included so that dot-named parts such as _rels/.rels are collected too;
    // subdirectories are walked to reach parts under xl/.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile part(path);
        // One unreadable part abandons the whole read, without setting error.
        if (!part.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Keys are relative paths with forward slashes, such as "xl/workbook.xml", which is the
        // form readBytes looks parts up by.
        parts.insert(QDir(folder).relativeFilePath(path), part.readAll());
    }
    return parts;
}

// "AB12" -> row 11, column 27.
bool parseRef(const QString &ref, int *row, int *column)
{
    // Letters are read in base 26 with A as 1 and Z as 26, so there is no zero digit. For example,
    // "Z3" gives col 26 and r 3, which is stored as row 2 and column 25.
    int col = 0;
    int i = 0;
    while (i < ref.size() && ref.at(i).isLetter()) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    // Rejects a reference with no letters (col stays 0), with no digits or anything after them
    // (toInt fails), or with row 0.
    if (!ok || col == 0 || r < 1)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

// Text of an <si> or <is> element: its <t> children, also inside rich-text runs.
QString readStringItem(QXmlStreamReader &xml)
{
    // Remembers the element it was called on, so the loop stops at the matching end tag and leaves
    // the reader just after </si> or </is>.
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        // Each rich-text run holds its own <t>, so their texts are joined: runs "Mas" and "ala"
        // give "Masala".
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isStartElement() && (xml.name() == QLatin1String("rPh")))
            xml.skipCurrentElement(); // phonetic hints are not part of the text
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

// The position of each <si> in the part is the index that an "s" cell's value refers to. A missing
// or empty part gives an empty list. An XML error stops the loop and keeps the strings read so
// far.
QStringList readSharedStrings(const QByteArray &data)
{
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings << readStringItem(xml);
    }
    return strings;
}

QList<Cell> readCells(const QByteArray &data, const QStringList &shared, QString *error)
{
    QList<Cell> cells;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("c"))
            continue;
        Cell cell;
        // A <c> without an r attribute, or with one parseRef rejects, fails the whole sheet: an
        // empty list with error set.
        if (!parseRef(xml.attributes().value(QLatin1String("r")).toString(), &cell.row, &cell.column)) {
            if (error)
                *error = QStringLiteral("cell without a reference");
            return {};
        }
        cell.type = xml.attributes().value(QLatin1String("t")).toString();
        // Walks the cell's children up to its </c>, keeping only <v> and <is>; other children such
        // as a formula's <f> are passed over.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                cell.raw = xml.readElementText();
            else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                cell.text = readStringItem(xml);
            else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
        }
        if (cell.isSharedString()) {
            bool ok = false;
            const int index = cell.raw.toInt(&ok);
            // The index must be a whole number inside the table. For example, raw "5" with three
            // shared strings fails the sheet.
            if (!ok || index < 0 || index >= shared.size()) {
                if (error)
                    *error = QStringLiteral("bad shared string index %1").arg(cell.raw);
                return {};
            }
            cell.text = shared.at(index);
        } else if (cell.type != QLatin1String("inlineStr")) {
            cell.text = cell.raw;
        }
        cells << cell;
    }
    // A malformed part returns the cells read up to the error together with the message; readBytes
    // treats any message as failure.
    if (xml.hasError() && error)
        *error = xml.errorString();
    return cells;
}

} // namespace

// A number whose raw text does not parse, such as a cell with no <v>, gives an invalid QVariant.
// Every other type returns text, so a boolean cell comes back as its raw text.
QVariant Cell::value() const
{
    if (isNumber()) {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    return text;
}

// Counts rows up to the last used one, not the cells: a sheet whose only cell is at row 4 (from 0)
// has 5 rows.
int Sheet::rowCount() const
{
    int count = 0;
    for (const Cell &c : cells)
        count = qMax(count, c.row + 1);
    return count;
}

const Cell *Sheet::cell(int row, int column) const
{
    for (const Cell &c : cells) {
        if (c.row == row && c.column == column)
            return &c;
    }
    return nullptr;
}

// Rows without cells stay empty lists. Each row is padded with invalid values only up to its own
// last cell, so rows can differ in length. When two cells share a place, the later one in the list
// wins.
QList<QVariantList> Sheet::rows() const
{
    QList<QVariantList> out(rowCount());
    for (const Cell &c : cells) {
        QVariantList &row = out[c.row];
        while (row.size() <= c.column)
            row.append(QVariant());
        row[c.column] = c.value();
    }
    return out;
}

QStringList Book::sheetNames() const
{
    QStringList names;
    for (const Sheet &s : sheets)
        names << s.name;
    return names;
}

const Sheet *Book::sheet(const QString &name) const
{
    for (const Sheet &s : sheets) {
        if (s.name == name)
            return &s;
    }
    return nullptr;
}

std::optional<Book> readBytes(const QByteArray &bytes, QString *error)
{
    const auto parts = unzipAll(bytes, error);
    if (!parts)
        return std::nullopt;
    const QByteArray workbookXml = parts->value(QStringLiteral("xl/workbook.xml"));
    if (workbookXml.isEmpty()) {
        if (error)
            *error = QStringLiteral("no xl/workbook.xml");
        return std::nullopt;
    }

    // Relationship id -> part path.
    QMap<QString, QString> targets;
    // Without a relationship part, targets stays empty and every sheet then fails for want of a
    // part.
    QXmlStreamReader rels(parts->value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship")) {
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            // A target starting with '/' is taken from the package root, any other as relative to
            // xl/. For example, "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
            target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            targets.insert(rels.attributes().value(QLatin1String("Id")).toString(), target);
        }
    }

    Book book;
    // Read before any sheet, since every sheet's "s" cells index into this one table.
    book.sharedStrings = readSharedStrings(parts->value(QStringLiteral("xl/sharedStrings.xml")));
    QXmlStreamReader xml(workbookXml);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("sheet"))
            continue;
        Sheet sheet;
        sheet.name = xml.attributes().value(QLatin1String("name")).toString();
        QString rid;
        // The relationship id is the attribute named id with the prefix "r"; the prefix is
        // matched, not the namespace URI.
        for (const QXmlStreamAttribute &a : xml.attributes()) {
            if (a.name() == QLatin1String("id") && a.prefix() == QLatin1String("r"))
                rid = a.value().toString();
        }
        sheet.part = targets.value(rid);
        // Also catches a sheet with no r:id, whose empty id maps to an empty path.
        if (!parts->contains(sheet.part)) {
            if (error)
                *error = QStringLiteral("sheet %1 has no part").arg(sheet.name);
            return std::nullopt;
        }
        QString cellError;
        sheet.cells = readCells(parts->value(sheet.part), book.sharedStrings, &cellError);
        // The first sheet that fails to read abandons the whole book with its message.
        if (!cellError.isEmpty()) {
            if (error)
                *error = cellError;
            return std::nullopt;
        }
        book.sheets << sheet;
    }
    return book;
}

std::optional<Book> readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return readBytes(file.readAll(), error);
}

QByteArray partOf(const QString &path, const QString &part)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Unpacking errors are dropped: a missing file, a failed unpack and a missing part all give an
    // empty array.
    const auto parts = unzipAll(file.readAll(), nullptr);
    return parts ? parts->value(part) : QByteArray();
}

QList<QStringList> firstSheetTexts(const QString &path)
{
    QString error;
    const auto book = readFile(path, &error);
    // A book with no sheets also warns; error is then empty in the message.
    if (!book || book->sheets.isEmpty()) {
        qWarning("cannot read %s: %s", qPrintable(path), qPrintable(error));
        return {};
    }
    QList<QStringList> rows;
    // Numbers arrive as double QVariants and become text through QVariant::toString, and missing
    // cells become empty strings.
    for (const QVariantList &row : book->sheets.first().rows()) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << v.toString();
        rows << texts;
    }
    return rows;
}

} // namespace xlsx
