#include "workbook_stream.h"

#include "core/numtext.h"
#include "platform/thread_locale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <xlsxwriter.h>

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

void check(lxw_error error, const QString &what)
{
    if (error != LXW_NO_ERROR)
        fail(what + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

// For cells: the place is named only when writing failed (a million rows write many cells).
void checkCell(lxw_error error, qint64 row, int column)
{
    if (error != LXW_NO_ERROR)
        check(error, QStringLiteral("Cell %1:%2").arg(row + 1).arg(column + 1));
}

std::atomic<qint64> g_rowLimit{0};

// The writer prints numbers with the C library, which follows the numeric locale: a decimal
// comma would break the file. This thread alone writes in the "C" locale while a stream is open,
// so the rest of the program is not disturbed.
thread_local int t_streams = 0;
thread_local ThreadCNumericLocale *t_locale = nullptr;

void enterCNumeric()
{
    if (t_streams++ == 0)
        t_locale = new ThreadCNumericLocale;
}

void leaveCNumeric()
{
    if (--t_streams == 0) {
        delete t_locale;
        t_locale = nullptr;
    }
}

} // namespace

WorkbookStream::WorkbookStream(const QString &path)
    : m_path(path)
    , m_tmpdir(QFile::encodeName(QDir::tempPath()))
{
    enterCNumeric();
    lxw_workbook_options options = {};
    // Each row goes to the file as soon as the next one starts.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_tmpdir.data();
    m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_book) {
        leaveCNumeric();
        fail(QStringLiteral("The workbook could not be created"));
    }
    useSheet(defaultSheetName());
}

WorkbookStream::~WorkbookStream()
{
    if (!m_finished) {
        lxw_workbook_free(m_book);
        QFile::remove(m_path);
    }
    leaveCNumeric();
}

void WorkbookStream::useSheet(const QString &name)
{
    if (m_sheet && name == m_sheetName)
        return;
    const QByteArray utf8 = name.toUtf8();
    if (lxw_worksheet *existing = workbook_get_worksheet_by_name(m_book, utf8.constData())) {
        Q_UNUSED(existing);
        fail(QStringLiteral("Sheet \"%1\" is finished").arg(name));
    }
    const lxw_error nameError = workbook_validate_sheet_name(m_book, utf8.constData());
    if (nameError != LXW_NO_ERROR)
        fail(QStringLiteral("Sheet name \"%1\": %2").arg(name, QString::fromUtf8(lxw_strerror(nameError))));
    m_sheet = workbook_add_worksheet(m_book, utf8.constData());
    if (!m_sheet)
        fail(QStringLiteral("Sheet name not allowed: ") + name);
    m_sheetName = name;
    m_row = 0;
}

qint64 WorkbookStream::rowLimit()
{
    const qint64 limit = g_rowLimit;
    return limit > 0 ? limit : kMaxRows;
}

void WorkbookStream::setRowLimitForTesting(qint64 rows)
{
    g_rowLimit = rows;
}

void WorkbookStream::checkRoom() const
{
    if (m_row >= rowLimit())
        fail(QStringLiteral("Too many rows in sheet ") + m_sheetName);
}

void WorkbookStream::text(int column, QByteArrayView utf8)
{
    checkRoom();
    m_buffer.assign(utf8.data(), size_t(utf8.size()));
    checkCell(worksheet_write_string(m_sheet, lxw_row_t(m_row), lxw_col_t(column), m_buffer.c_str(), nullptr), m_row,
              column);
}

void WorkbookStream::text_(int column, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    text(column, QByteArrayView(utf8));
}

void WorkbookStream::number(int column, double value)
{
    checkRoom();
    // A numeric cell cannot hold infinity or NaN; its plain text keeps the value readable.
    if (!std::isfinite(value)) {
        text_(column, numtext::plain(value));
        return;
    }
    checkCell(worksheet_write_number(m_sheet, lxw_row_t(m_row), lxw_col_t(column), value, nullptr), m_row, column);
}

void WorkbookStream::endRow()
{
    checkRoom();
    ++m_row;
}

void WorkbookStream::appendRow(const CellRow &cells)
{
    if (cells.size() > LXW_COL_MAX)
        fail(QStringLiteral("Too many columns in sheet ") + m_sheetName);
    for (qsizetype c = 0; c < cells.size(); ++c) {
        const Cell &cell = cells.at(c);
        if (const auto *t = std::get_if<QString>(&cell))
            text_(int(c), *t);
        else if (const auto *whole = std::get_if<qint64>(&cell))
            number(int(c), double(*whole));
        else
            number(int(c), std::get<double>(cell));
    }
    endRow();
}

void WorkbookStream::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    const lxw_error error = workbook_close(m_book);
    m_book = nullptr;
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_path);
        check(error, QStringLiteral("Writing the workbook"));
    }
}

namespace StreamedExport {

QString tooManyRowsMessage()
{
    const QLocale en(QLocale::English);
    return QStringLiteral("Failed: the export needs more than %1 rows, the most one sheet holds. "
                          "Narrow the days and export again.")
        .arg(en.toString(WorkbookStream::rowLimit()));
}

void write(const QString &path, const std::function<void(WorkbookStream &)> &fill)
{
    const QFileInfo target(path);
    // A name of its own beside the target, so that the final rename stays on one disk.
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                           + QStringLiteral(".XXXXXX.part"));
    if (!reserve.open())
        fail(reserve.errorString());
    const QString partial = reserve.fileName();
    reserve.close();
    {
        WorkbookStream stream(partial);
        fill(stream);
        stream.finish();
    }
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(partial.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), error);
    if (error) {
        QFile::remove(partial);
        fail(QString::fromStdString(error.message()));
    }
    // The reservation's own clean-up finds nothing left to remove.
}

} // namespace StreamedExport
