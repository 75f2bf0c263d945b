#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

// What the invoice report needs of every saved invoice, held compactly: a busy canteen has a
// million invoices after a few years, and a map per row would cost several hundred megabytes.
// Budget it serves: the whole program stays under 300 MiB with five years of invoices open in the
// report, and a one-month filter over them takes under 100 ms (days are read once, at load);
// bench/bench_invoice_report.cpp measures both on the generated five-year database.
namespace invoicereport {

struct DayFilter;

// The invoices as loaded (newest first), with their texts packed as UTF-8 into shared blocks.
class InvoiceList {
public:
    void clear();
    // `closed` is true for the exact status "close"; a null date is stored as empty.
    void append(qint64 id, QByteArrayView invoiceNoUtf8, QByteArrayView dateUtf8, double total, bool closed);
    void append(qint64 id, QStringView invoiceNo, QStringView date, double total, bool closed);

    int size() const { return int(m_entries.size()); }
    qint64 id(int i) const { return m_entries[size_t(i)].id; }
    QString invoiceNo(int i) const;
    QString date(int i) const;
    // The same as stored (UTF-8), valid while the list lives.
    QByteArrayView invoiceNoUtf8(int i) const;
    QByteArrayView dateUtf8(int i) const;
    bool hasDate(int i) const { return m_entries[size_t(i)].dateLength > 0; }
    double total(int i) const { return m_entries[size_t(i)].total; }
    bool isClosed(int i) const { return m_entries[size_t(i)].closed; }
    // The day read from the start of the date ("dd/MM/yyyy ..."); nothing when it does not read.
    std::optional<QDate> day(int i) const;

private:
    friend std::vector<int> shownInvoices(const InvoiceList &list, const DayFilter &filter);

    struct Entry {
        qint64 id;
        double total;
        qint32 day; // Julian day, or kNoDay
        quint32 block;
        quint32 offset; // invoice_no, then date, in one run of the block
        quint32 noLength;
        quint32 dateLength;
        bool closed;
    };
    static constexpr qint32 kNoDay = std::numeric_limits<qint32>::min();

    QString text(const Entry &e, quint32 from, quint32 length) const;
    quint32 store(QByteArrayView a, QByteArrayView b, quint32 &block);

    std::vector<Entry> m_entries;
    std::vector<QByteArray> m_blocks;
    // Consecutive invoices share their day: the last date prefix read and its day.
    QByteArray m_lastPrefix;
    qint32 m_lastDay = kNoDay;
    bool m_havePrefix = false;
};

// The report's filter: open invoices with a readable day inside the inclusive bounds.
struct DayFilter {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

// Whether one invoice is shown: not closed (only the exact status "close" closes), a non-empty
// date, and a day within the bounds. A date whose day cannot be read is shown only while no
// bound is set: it cannot be placed in a range, but it must not vanish from the report.
bool passes(const InvoiceList &list, int i, const DayFilter &filter);
// Positions in `list` of the shown invoices, in list order. The same rule as `passes`, in a few
// milliseconds for a million invoices (it runs on the window thread at each change of days).
std::vector<int> shownInvoices(const InvoiceList &list, const DayFilter &filter);

// Panel header texts.
QString panelTitle(const QString &invoiceNo, const QString &date);
QString panelTotal(double total);

// One line of an invoice as the export writes it.
struct InvoiceLine {
    QString productName;
    double qty = 0;
    double price = 0;
    double amount = 0;
};

// The same cell kinds the workbook takes: text, integer, real.
using ReportCell = std::variant<QString, qint64, double>;
using ReportRow = QList<ReportCell>;

ReportRow exportHeader();
// One row per line repeating the invoice's number, date and total; an invoice without lines
// gives one row with "-" and integer zeros.
QList<ReportRow> exportRows(const QString &invoiceNo, const QString &date, double total,
                            const QList<InvoiceLine> &lines);

} // namespace invoicereport
