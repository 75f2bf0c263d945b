#include "invoice_report.h"

#include "dates.h"
#include "numtext.h"

#include <algorithm>

namespace invoicereport {

namespace {
// Texts are packed into blocks of this many bytes; a block never grows, so nothing in it moves.
constexpr qsizetype kBlockBytes = 1 << 21;

// The part of a stored date that decides its day: everything before the first blank.
QByteArrayView dayPrefix(QByteArrayView date)
{
    const qsizetype blank = date.indexOf(' ');
    return blank < 0 ? date : date.first(blank);
}
} // namespace

void InvoiceList::clear()
{
    m_entries = {};
    m_blocks = {};
    m_lastPrefix.clear();
    m_lastDay = kNoDay;
    m_havePrefix = false;
}

quint32 InvoiceList::store(QByteArrayView a, QByteArrayView b, quint32 &block)
{
    const qsizetype needed = a.size() + b.size();
    if (m_blocks.empty() || m_blocks.back().size() + needed > m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlockBytes, needed));
    }
    QByteArray &target = m_blocks.back();
    block = quint32(m_blocks.size() - 1);
    const auto offset = quint32(target.size());
    target.append(a);
    target.append(b);
    return offset;
}

void InvoiceList::append(qint64 id, QByteArrayView invoiceNo, QByteArrayView date, double total, bool closed)
{
    // dayFromStored reads only the digits and slashes at the start, which all lie before the
    // first blank; equal prefixes therefore give equal days, and a day has hundreds of invoices.
    const QByteArrayView prefix = dayPrefix(date);
    if (!m_havePrefix || prefix != QByteArrayView(m_lastPrefix)) {
        m_lastPrefix = prefix.toByteArray();
        m_havePrefix = true;
        m_lastDay = kNoDay;
        if (const auto day = dates::dayFromStored(QString::fromUtf8(m_lastPrefix))) {
            // Days beyond the 32-bit range still compare as later than any bound the pickers allow.
            const qint64 jd = day->toJulianDay();
            m_lastDay = qint32(std::clamp<qint64>(jd, kNoDay + 1, std::numeric_limits<qint32>::max()));
        }
    }
    Entry e{};
    e.id = id;
    e.total = total;
    e.day = m_lastDay;
    e.noLength = quint32(invoiceNo.size());
    e.dateLength = quint32(date.size());
    e.offset = store(invoiceNo, date, e.block);
    e.closed = closed;
    m_entries.push_back(e);
}

void InvoiceList::append(qint64 id, QStringView invoiceNo, QStringView date, double total, bool closed)
{
    append(id, QByteArrayView(invoiceNo.toUtf8()), QByteArrayView(date.toUtf8()), total, closed);
}

QString InvoiceList::text(const Entry &e, quint32 from, quint32 length) const
{
    return QString::fromUtf8(m_blocks[e.block].constData() + from, length);
}

QString InvoiceList::invoiceNo(int i) const
{
    const Entry &e = m_entries[size_t(i)];
    return text(e, e.offset, e.noLength);
}

QString InvoiceList::date(int i) const
{
    const Entry &e = m_entries[size_t(i)];
    return text(e, e.offset + e.noLength, e.dateLength);
}

QByteArrayView InvoiceList::invoiceNoUtf8(int i) const
{
    const Entry &e = m_entries[size_t(i)];
    return QByteArrayView(m_blocks[e.block].constData() + e.offset, e.noLength);
}

QByteArrayView InvoiceList::dateUtf8(int i) const
{
    const Entry &e = m_entries[size_t(i)];
    return QByteArrayView(m_blocks[e.block].constData() + e.offset + e.noLength, e.dateLength);
}

std::optional<QDate> InvoiceList::day(int i) const
{
    const qint32 jd = m_entries[size_t(i)].day;
    if (jd == kNoDay)
        return std::nullopt;
    return QDate::fromJulianDay(jd);
}

bool passes(const InvoiceList &list, int i, const DayFilter &filter)
{
    if (list.isClosed(i) || !list.hasDate(i))
        return false;
    const auto day = list.day(i);
    if (!day)
        return !filter.from && !filter.to;
    if (filter.from && *day < *filter.from)
        return false;
    if (filter.to && *day > *filter.to)
        return false;
    return true;
}

std::vector<int> shownInvoices(const InvoiceList &list, const DayFilter &filter)
{
    // `passes` on the stored day numbers, without making a date per invoice.
    const bool bounded = filter.from || filter.to;
    const qint64 from = filter.from ? filter.from->toJulianDay() : std::numeric_limits<qint64>::min();
    const qint64 to = filter.to ? filter.to->toJulianDay() : std::numeric_limits<qint64>::max();
    std::vector<int> shown;
    // Room for all; pages that no position reaches are never touched.
    shown.reserve(list.m_entries.size());
    const InvoiceList::Entry *entries = list.m_entries.data();
    const int n = list.size();
    for (int i = 0; i < n; ++i) {
        const InvoiceList::Entry &e = entries[i];
        if (e.closed || e.dateLength == 0)
            continue;
        if (e.day == InvoiceList::kNoDay ? !bounded : (e.day >= from && e.day <= to))
            shown.push_back(i);
    }
    return shown;
}

QString panelTitle(const QString &invoiceNo, const QString &date)
{
    return QStringLiteral("Invoice: ") + invoiceNo + QStringLiteral("   |   Date: ") + date;
}

QString panelTotal(double total)
{
    return QStringLiteral("Total: ") + numtext::moneyTwo(total);
}

ReportRow exportHeader()
{
    return {QStringLiteral("Invoice No"), QStringLiteral("Date"), QStringLiteral("Total Amount"),
            QStringLiteral("Item"),       QStringLiteral("Qty"),  QStringLiteral("Price"),
            QStringLiteral("Amount")};
}

QList<ReportRow> exportRows(const QString &invoiceNo, const QString &date, double total,
                            const QList<InvoiceLine> &lines)
{
    if (lines.isEmpty())
        return {{invoiceNo, date, total, QStringLiteral("-"), qint64(0), qint64(0), qint64(0)}};
    QList<ReportRow> rows;
    rows.reserve(lines.size());
    for (const InvoiceLine &line : lines)
        rows.append({invoiceNo, date, total, line.productName, line.qty, line.price, line.amount});
    return rows;
}

} // namespace invoicereport
