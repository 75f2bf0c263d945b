#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>
#include <string>
#include <variant>

struct lxw_workbook;
struct lxw_worksheet;

// A cell as the reports pass it: text (a text cell), integer or real (numeric cells).
using Cell = std::variant<QString, qint64, double>;
using CellRow = QList<Cell>;

// A workbook written row by row straight to its file, holding only the row being written: an
// export of years of invoices never has them all in memory. Sheets are written one after the
// other, each from its first row down. Text cells may be stored inline rather than as shared
// strings; readers take both. A new one holds the empty default sheet "Sheet1".
class WorkbookStream {
public:
    // The rows one sheet can hold, the header included.
    static constexpr qint64 kMaxRows = 1048576;
    // kMaxRows, unless a test lowered it to show a refusal without writing a million rows
    // (0 restores it).
    static qint64 rowLimit();
    static void setRowLimitForTesting(qint64 rows);

    // Starts the file at `path`; throws std::runtime_error when it cannot be made.
    explicit WorkbookStream(const QString &path);
    // An unfinished workbook is abandoned: its file is removed.
    ~WorkbookStream();
    WorkbookStream(const WorkbookStream &) = delete;
    WorkbookStream &operator=(const WorkbookStream &) = delete;

    QString defaultSheetName() const { return QStringLiteral("Sheet1"); }
    // Rows go to the sheet of that name from now on: the default sheet, or a new one appended
    // after the others. A sheet left behind cannot be written again.
    void useSheet(const QString &name);

    void appendRow(const CellRow &cells);
    // The next row cell by cell (for long exports: no conversion to QString on the way).
    void text(int column, QByteArrayView utf8);
    void text(int column, const QString &text) { text_(column, text); }
    void number(int column, double value);
    void endRow();

    // Rows written into the current sheet.
    qint64 rowCount() const { return m_row; }

    // Completes the file; throws std::runtime_error with the writer's text when it fails.
    void finish();

private:
    void text_(int column, const QString &text);
    void checkRoom() const;

    QString m_path;
    QByteArray m_tmpdir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    QString m_sheetName;
    qint64 m_row = 0;
    std::string m_buffer;
    bool m_finished = false;
};

namespace StreamedExport {

// The refusal shown for an export that would not fit in one sheet, naming the limit.
QString tooManyRowsMessage();

// Writes a workbook to exactly `path` through a temporary file beside it: `fill` writes the
// rows, and the temporary file replaces `path` only once complete. When `fill` throws (a
// cancel included) or the file cannot be finished, nothing is left behind and an earlier file
// of that name is untouched; the exception passes on.
void write(const QString &path, const std::function<void(WorkbookStream &)> &fill);

} // namespace StreamedExport
