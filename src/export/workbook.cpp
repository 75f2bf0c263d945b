/*
 * Holds sheets of typed cells in memory and turns them into the bytes of an .xlsx file. sheet()
 * finds a sheet by exact name or appends one, so "Sheet1" stays first and the others follow in
 * creation order. encode() writes each sheet with libxlsxwriter into a file inside a fresh
 * temporary folder, then reads that file back. Its failures are thrown as std::runtime_error
 * naming the step, and the writer is freed before the exception leaves.
 */
#include "workbook.h"

#include "core/numtext.h"
#include "platform/thread_locale.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <stdexcept>
#include <xlsxwriter.h>

namespace {

const QString kDefaultSheet = QStringLiteral("Sheet1");

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// The writer prints numbers with the C library's formatting, which follows the numeric locale; a
// decimal-comma locale would write "2,5" and break the file. The encoding thread alone writes in
// the "C" locale for the duration of one encode; other threads are not disturbed.
void check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        fail(what + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

void writeCell(lxw_worksheet *ws, lxw_row_t row, lxw_col_t col, const Cell &cell)
{
    // Named 1-based, as a spreadsheet shows it: row 0, column 2 gives "Cell 1:3".
    const QString where = QStringLiteral("Cell %1:%2").arg(row + 1).arg(col + 1);
    if (const auto *text = std::get_if<QString>(&cell)) {
        check(worksheet_write_string(ws, row, col, text->toUtf8().constData(), nullptr), where);
    } else if (const auto *whole = std::get_if<qint64>(&cell)) {
        // Integers are stored as doubles, so a magnitude above 2^53 is rounded to the nearest
        // representable value.
        check(worksheet_write_number(ws, row, col, double(*whole), nullptr), where);
    } else {
        const double real = std::get<double>(cell);
        // A numeric cell cannot hold infinity or NaN; its plain text keeps the value readable.
        if (std::isfinite(real))
            check(worksheet_write_number(ws, row, col, real, nullptr), where);
        else
            check(worksheet_write_string(ws, row, col, numtext::plain(real).toUtf8().constData(), nullptr), where);
    }
}

} // namespace

Workbook::Workbook()
{
    // The deque is therefore never empty, which defaultSheetName's front() relies on.
    m_sheets.emplace_back(kDefaultSheet);
}

QString Workbook::defaultSheetName() const
{
    return m_sheets.front().name();
}

Sheet &Workbook::sheet(const QString &name)
{
    // A linear search with a case-sensitive match, so "Sales" and "sales" are two sheets.
    for (Sheet &s : m_sheets) {
        if (s.name() == name)
            return s;
    }
    return m_sheets.emplace_back(name);
}

QByteArray Workbook::encode() const
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("No temporary folder: ") + dir.errorString());
    const QString path = dir.filePath(QStringLiteral("workbook.xlsx"));
    const QByteArray nativePath = QFile::encodeName(path);
    // Not const because the options take a char pointer; the buffer lives to the end of encode,
    // longer than wb.
    QByteArray tmpdir = QFile::encodeName(dir.path());

    // Lives until encode returns, so workbook_close, where the file is assembled, also runs under
    // it.
    const ThreadCNumericLocale cLocale;
    lxw_workbook_options options = {};
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(nativePath.constData(), &options);
    if (!wb)
        fail(QStringLiteral("The workbook could not be created"));

    try {
        for (const Sheet &sheet : m_sheets) {
            const QByteArray name = sheet.name().toUtf8();
            // Checked first: the writer would also print its own complaint to the console.
            const lxw_error nameError = workbook_validate_sheet_name(wb, name.constData());
            if (nameError != LXW_NO_ERROR)
                fail(QStringLiteral("Sheet name \"%1\": %2")
                         .arg(sheet.name(), QString::fromUtf8(lxw_strerror(nameError))));
            lxw_worksheet *ws = workbook_add_worksheet(wb, name.constData());
            if (!ws)
                fail(QStringLiteral("Sheet name not allowed: ") + sheet.name());
            const QList<CellRow> &rows = sheet.rows();
            for (qsizetype r = 0; r < rows.size(); ++r) {
                // Checked before r is narrowed to lxw_row_t; an index equal to LXW_ROW_MAX is
                // already refused.
                if (r >= LXW_ROW_MAX)
                    fail(QStringLiteral("Too many rows in sheet ") + sheet.name());
                const CellRow &cells = rows.at(r);
                for (qsizetype c = 0; c < cells.size(); ++c) {
                    if (c >= LXW_COL_MAX)
                        fail(QStringLiteral("Too many columns in sheet ") + sheet.name());
                    writeCell(ws, lxw_row_t(r), lxw_col_t(c), cells.at(c));
                }
            }
        }
    } catch (...) {
        // The workbook is freed without being closed, so no finished file is produced, and the
        // original exception goes on unchanged.
        lxw_workbook_free(wb);
        throw;
    }
    // Closing both writes the file and frees wb, so a failure here throws with nothing left to
    // free.
    check(workbook_close(wb), QStringLiteral("Writing the workbook"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    return file.readAll();
}
