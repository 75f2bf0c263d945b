/*
 * Turns the day close's slip lines into one page exactly as tall as its content. The page goes out
 * as PDF bytes, is painted on a caller's paged device, or is printed through the print dialog or
 * straight to a receipt printer. On the page paths, layout comes first on a throwaway 7200 dpi PDF
 * writer: Sheet records each text block and rule, and layOut returns the height. Only then is the
 * page sized and painted, with the painter scaled to the target's resolution.
 */
#include "printing/day_slip.h"

#include "platform/print_dialog.h"
#include "printing/escpos.h"
#include "printing/receipt.h"
#include "printing/receipt_printer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace DaySlip {

namespace {

using dayclose::SlipLine;

// As fine as the bill's layout, so that a printer at any resolution gets the PDF's page.
constexpr int kResolutionDpi = 7200;
constexpr double kHeadingPt = 10;
constexpr double kBodyPt = 8;
constexpr double kRuleBandPt = 10;
constexpr double kLeftShare = 0.62; // of the inner width, for a pair's label

// Failures found here all leave as std::runtime_error carrying the message.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QFont fontOf(bool bold, double points)
{
    const Receipt::FontFiles files;
    QFont font(Receipt::registeredFamily(bold ? files.bold : files.regular));
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// A stored name inside the slip reads in its own direction without turning the line around.
QString isolated(const QString &text)
{
    // U+2068 (first strong isolate) and U+2069 (pop directional isolate) enclose the text.
    return QChar(0x2068) + text + QChar(0x2069);
}

// Collects text layouts and rules placed in points and draws them later. m_unit converts points to
// device units: at 7200 dpi, 7200 / 72 = 100 units a point.
class Sheet {
public:
    explicit Sheet(QPaintDevice *device)
        : m_device(device)
        , m_unit(device->logicalDpiY() / 72.0)
    {
    }
    // Lays text out in [x, x + width] from y (points); gives its height in points.
    double text(const QString &content, const QFont &font, double x, double y, double width, Qt::Alignment align)
    {
        auto layout = std::make_unique<QTextLayout>(content, font, m_device);
        QTextOption option(align);
        // The paragraph direction is fixed left to right, so alignment means the same whatever
        // script the text holds.
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        double height = 0;
        layout->beginLayout();
        // Each line gets the full width and is stacked under the last. The summed height is in
        // device units, so two 1100-unit lines give 2200 / 100 = 22 pt.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width * m_unit);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        layout->setPosition(QPointF(x, y) * m_unit);
        m_texts.push_back(std::move(layout));
        return height / m_unit;
    }
    void rule(double x, double y, double width) { m_rules.append(QRectF(x, y - 0.5, width, 1)); }
    void paint(QPainter &painter) const
    {
        for (const auto &layout : m_texts)
            layout->draw(&painter, QPointF());
        for (const QRectF &r : m_rules)
            painter.fillRect(QRectF(r.topLeft() * m_unit, r.size() * m_unit), Qt::black);
    }

private:
    QPaintDevice *m_device;
    double m_unit;
    std::vector<std::unique_ptr<QTextLayout>> m_texts;
    QList<QRectF> m_rules;
};

// Lays every line out; gives the page height in points (whole points).
double layOut(Sheet &sheet, const Lines &lines)
{
    const QFont heading = fontOf(true, kHeadingPt);
    const QFont body = fontOf(false, kBodyPt);
    const QFont strong = fontOf(true, kBodyPt);
    const double left = Receipt::kMarginLeftRightPt;
    const double width = Receipt::kPageWidthPt - 2 * left;
    double y = Receipt::kMarginTopBottomPt;
    for (const SlipLine &line : lines) {
        switch (line.kind) {
        case SlipLine::Heading: y += sheet.text(isolated(line.left), heading, left, y, width, Qt::AlignHCenter); break;
        case SlipLine::Note: y += sheet.text(line.left, body, left, y, width, Qt::AlignLeft); break;
        case SlipLine::Rule:
            // The rule sits in the middle of its 10-point band, at y + 5.
            sheet.rule(left, y + kRuleBandPt / 2, width);
            y += kRuleBandPt;
            break;
        case SlipLine::Pair: {
            const QFont &font = line.left == QLatin1String("NET") ? strong : body;
            // The label takes 62% of the inner width and the value the rest, right-aligned. When
            // either wraps, the row is as tall as the taller of the two.
            const double labelWidth = width * kLeftShare;
            const double a = sheet.text(isolated(line.left), font, left, y, labelWidth, Qt::AlignLeft);
            const double b =
                sheet.text(isolated(line.right), font, left + labelWidth, y, width - labelWidth, Qt::AlignRight);
            y += std::max(a, b);
            break;
        }
        }
    }
    // The bottom margin is added and the total rounded up, so 183.2 pt becomes 184.
    return std::ceil(y + Receipt::kMarginTopBottomPt);
}

QPageLayout pageOf(double height)
{
    // ExactMatch keeps the custom size as given; the margins are zero because layOut has already
    // placed them.
    return QPageLayout(
        QPageSize(QSizeF(Receipt::kPageWidthPt, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

void render(QPagedPaintDevice &device, const Lines &lines, bool mustTakePage)
{
    // Measuring always happens on a PDF writer into a discarded buffer, so the same lines give the
    // same breaks and height on every target.
    QBuffer unused;
    unused.open(QIODevice::WriteOnly);
    QPdfWriter metrics(&unused);
    metrics.setResolution(kResolutionDpi);
    Sheet sheet(&metrics);
    const double height = layOut(sheet, lines);
    // A refused page size throws only for the PDF; on a printer, drawing goes on with the page it
    // has.
    if (!device.setPageLayout(pageOf(height)) && mustTakePage)
        fail(QStringLiteral("Cannot set the slip's page size"));
    QPainter painter;
    if (!painter.begin(&device))
        fail(QStringLiteral("Cannot print the day slip"));
    // Maps 7200-dpi units to the device's own; on a 600 dpi printer each axis is scaled by 1/12.
    painter.scale(device.logicalDpiX() / double(kResolutionDpi), device.logicalDpiY() / double(kResolutionDpi));
    sheet.paint(painter);
    if (!painter.end())
        fail(QStringLiteral("Cannot print the day slip"));
}

} // namespace

QSizeF pageSize(const Lines &lines)
{
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(kResolutionDpi);
    Sheet sheet(&writer);
    return QSizeF(Receipt::kPageWidthPt, layOut(sheet, lines));
}

QByteArray buildPdf(const Lines &lines)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolutionDpi);
        writer.setCreator(QStringLiteral("Canteen"));
        render(writer, lines, true);
    }
    if (pdf.isEmpty())
        fail(QStringLiteral("Cannot build the day slip"));
    return pdf;
}

void paint(QPagedPaintDevice &device, const Lines &lines)
{
    render(device, lines, false);
}

bool print(QWidget *parent, const Lines &lines, const QString &jobName)
{
    // The slip follows the counter's printer choice, as the bill does.
    const ReceiptPrinter::Settings printer = ReceiptPrinter::load();
    // On a direct printer the slip goes out as ESC/POS bytes without a dialog, so the result is
    // always true; a reported problem throws instead.
    if (printer.direct) {
        if (const QString why = ReceiptPrinter::problem(printer); !why.isEmpty())
            fail(why);
        ReceiptPrinter::sendAside(EscPos::daySlip(lines, printer.options()), printer);
        return true;
    }
    PrintDialog::Job job;
    job.name = jobName;
    job.pagePoints = pageSize(lines);
    job.paint = [lines](QPagedPaintDevice &printer) { paint(printer, lines); };
    return PrintDialog::print(parent, job);
}

} // namespace DaySlip
