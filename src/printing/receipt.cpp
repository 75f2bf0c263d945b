#include "printing/receipt.h"

#include "core/numtext.h"
#include "platform/print_dialog.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <memory>
#include <vector>

namespace Receipt {

namespace {

const QString kDefaultBusinessName = QStringLiteral("CANTEEN BILL");

// Device units per point: fine enough that font metrics rounded to whole device pixels stay
// within a hundredth of a point.
constexpr int kResolutionDpi = 7200;

constexpr double kTitlePt = 12;
constexpr double kHeadingPt = 10;
constexpr double kBodyPt = 8;
constexpr double kGapAfterLabelPt = 4;
constexpr double kRuleBandPt = 16;
constexpr double kRuleThicknessPt = 1;
constexpr double kCellSpaceAbovePt = 2;
constexpr double kGapBeforeClosingPt = 8;

// Item table column shares (name, qty, amount, empty), in elevenths of the inner width.
constexpr double kColumnShares[] = {5, 2, 3, 1};
constexpr double kShareTotal = 11;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Registers a font file once per process and gives its family; the assets never change while the
// program runs, and registering the same bytes again would only pile up duplicate faces.
QString familyOf(const QString &path)
{
    static QHash<QString, QString> loaded;
    if (const auto it = loaded.constFind(path); it != loaded.cend())
        return *it;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        fail(QStringLiteral("Cannot load font %1: no application").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read font %1: %2").arg(path, file.errorString()));
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        fail(QStringLiteral("Cannot load font %1").arg(path));
    loaded.insert(path, families.first());
    return families.first();
}

QFont fontOf(const QString &family, double points, bool bold)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Unhinted metrics: the same layout whatever the platform's font engine prefers on screen.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Text laid out once for measuring and drawn from the same layout, so that what was measured is
// exactly what is painted.
struct Placed {
    QTextLayout *layout = nullptr;
    double height = 0; // points
};

class Sheet {
public:
    explicit Sheet(QPaintDevice *device)
        : m_device(device)
        , m_unit(device->logicalDpiY() / 72.0)
    {
    }

    // Lays `text` out within the band [x, x + width] with its top at y (all in points).
    Placed text(const QString &text, const QFont &font, double x, double y, double width, Qt::Alignment alignment)
    {
        QString content = text;
        content.replace(QLatin1Char('\n'), QChar::LineSeparator);
        auto layout = std::make_unique<QTextLayout>(content, font, m_device);
        QTextOption option(alignment);
        // The bill reads left to right; a stored text inside it takes its own direction (see
        // isolated), so "left" and "right" here are the page's.
        option.setTextDirection(Qt::LeftToRight);
        // A single long word must not run into the next column.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        double height = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width * m_unit);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        layout->setPosition(QPointF(x * m_unit, y * m_unit));
        m_texts.push_back(std::move(layout));
        return {m_texts.back().get(), height / m_unit};
    }

    void moveTo(const Placed &placed, double x, double y) { placed.layout->setPosition(QPointF(x, y) * m_unit); }

    // A black line `thickness` high centred on y.
    void rule(double x, double y, double width, double thickness)
    {
        m_rules.append(QRectF(x, y - thickness / 2, width, thickness));
    }

    void paint(QPainter &painter) const
    {
        for (const auto &layout : m_texts)
            layout->draw(&painter, QPointF());
        for (const QRectF &r : m_rules)
            painter.fillRect(QRectF(r.topLeft() * m_unit, r.size() * m_unit), Qt::black);
    }

    double unit() const { return m_unit; }

private:
    QPaintDevice *m_device;
    double m_unit;
    std::vector<std::unique_ptr<QTextLayout>> m_texts;
    QList<QRectF> m_rules;
};

struct Fonts {
    QFont title, heading, body;
};

// A stored text (a name, a place, an invoice number) as a directional isolate: it reads in the
// direction of its own first strong letter (an Arabic name right to left), and a direction
// override or embedding inside it ends with it, whether or not it was closed. Every block is laid
// out on its own as well, so nothing in one text can reach another.
QString isolated(const QString &text)
{
    static const QChar firstStrong(0x2068); // FIRST STRONG ISOLATE
    static const QChar pop(0x2069);         // POP DIRECTIONAL ISOLATE
    return firstStrong + text + pop;
}

// Lays the whole bill out on `sheet` and returns the page height in points.
double layOut(Sheet &sheet, const Data &data, const Fonts &fonts)
{
    const double left = kMarginLeftRightPt;
    const double width = kPageWidthPt - 2 * kMarginLeftRightPt;
    double y = kMarginTopBottomPt;

    const auto fullWidth = [&](const QString &text, const QFont &font, Qt::Alignment alignment) {
        y += sheet.text(text, font, left, y, width, alignment).height;
    };
    const auto ruleBand = [&] {
        sheet.rule(left, y + kRuleBandPt / 2, width, kRuleThicknessPt);
        y += kRuleBandPt;
    };

    fullWidth(isolated(data.businessName), fonts.title, Qt::AlignHCenter);
    if (!data.location.isEmpty())
        fullWidth(isolated(data.location), fonts.body, Qt::AlignHCenter);
    fullWidth(QStringLiteral("Invoice"), fonts.body, Qt::AlignHCenter);
    y += kGapAfterLabelPt;
    fullWidth(QStringLiteral("Invoice: ") + isolated(data.invoiceNo), fonts.body, Qt::AlignLeft);
    fullWidth(QStringLiteral("Date: ") + isolated(data.dateText), fonts.body, Qt::AlignLeft);
    ruleBand();

    // Item table: every row as tall as its tallest cell, cells aligned to the top.
    double columnX[4];
    double columnWidth[4];
    double x = left;
    for (int c = 0; c < 4; ++c) {
        columnX[c] = x;
        columnWidth[c] = width * kColumnShares[c] / kShareTotal;
        x += columnWidth[c];
    }
    const auto row = [&](const QStringList &cells, const QFont &font, double spaceAbove) {
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight};
        double height = 0;
        for (int c = 0; c < 3; ++c) {
            const Placed cell = sheet.text(cells[c], font, columnX[c], y + spaceAbove, columnWidth[c], alignments[c]);
            height = std::max(height, spaceAbove + cell.height);
        }
        y += height;
    };
    row({QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amt")}, fonts.heading, 0);
    for (const Line &line : data.lines)
        row({isolated(line.productName), QString::number(line.qty), wholeRupees(line.amount)}, fonts.body,
            kCellSpaceAbovePt);

    ruleBand();

    // Total row: both texts centred vertically in the row, spread to the two edges.
    const Placed label = sheet.text(QStringLiteral("TOTAL"), fonts.heading, left, y, width, Qt::AlignLeft);
    const Placed total = sheet.text(wholeRupees(data.total), fonts.heading, left, y, width, Qt::AlignRight);
    const double rowHeight = std::max(label.height, total.height);
    sheet.moveTo(label, left, y + (rowHeight - label.height) / 2);
    sheet.moveTo(total, left, y + (rowHeight - total.height) / 2);
    y += rowHeight;

    y += kGapBeforeClosingPt;
    fullWidth(QStringLiteral("Thank you! Visit again."), fonts.body, Qt::AlignHCenter);
    return y + kMarginTopBottomPt;
}

// Qt writes the page box in whole points, but the bill is 80 mm wide and exactly as tall as its
// content. The box is rewritten in place, padded to its old length so that every byte offset in
// the cross-reference table stays valid. Returns false when the box is not where it is expected.
bool setMediaBox(QByteArray &pdf, double width, double height)
{
    static const QByteArray key = QByteArrayLiteral("/MediaBox [");
    const qsizetype start = pdf.indexOf(key);
    if (start < 0 || pdf.indexOf(key, start + 1) >= 0)
        return false;
    const qsizetype from = start + key.size();
    const qsizetype end = pdf.indexOf(']', from);
    if (end < 0)
        return false;
    QByteArray box = "0 0 " + QByteArray::number(width, 'f', 6) + ' ' + QByteArray::number(height, 'f', 6);
    if (box.size() > end - from)
        return false;
    box.append(QByteArray(end - from - box.size(), ' '));
    pdf.replace(from, end - from, box);
    return true;
}

Fonts loadFonts(const FontFiles &files)
{
    const QString regular = familyOf(files.regular);
    const QString bold = familyOf(files.bold);
    return {fontOf(bold, kTitlePt, true), fontOf(bold, kHeadingPt, true), fontOf(regular, kBodyPt, false)};
}

// Lays the bill out, sets `device`'s page and paints it there; returns the page height in points.
// The layout is always measured at the PDF's fine resolution and scaled onto the device, so a
// printer at any resolution gets exactly the PDF's page. `exactPdfBox`: the page box is rewritten
// afterwards to the exact height (see setMediaBox), so the content is placed for that box rather
// than Qt's whole-point one.
double render(QPagedPaintDevice &device, const Data &data, const Fonts &fonts, bool exactPdfBox,
              const QString &failure)
{
    // Measure first: the page is as tall as what is laid out on it. A writer that never paints
    // serves as the measuring device.
    QBuffer unused;
    unused.open(QIODevice::WriteOnly);
    QPdfWriter metrics(&unused);
    metrics.setResolution(kResolutionDpi);
    Sheet sheet(&metrics);
    const double height = layOut(sheet, data, fonts);

    // Margins are part of the layout, so the page itself has none.
    const QPageLayout page(
        QPageSize(QSizeF(kPageWidthPt, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    // A printer that refuses a page of its own size keeps its paper; the bill is drawn from its
    // top-left corner all the same.
    if (!device.setPageLayout(page) && exactPdfBox)
        fail(QStringLiteral("Cannot set the bill's page size"));

    QPainter painter;
    if (!painter.begin(&device))
        fail(failure);
    painter.scale(device.logicalDpiX() / double(kResolutionDpi), device.logicalDpiY() / double(kResolutionDpi));
    if (exactPdfBox) {
        // Qt places the content from the top of its whole-point page; shift it so that it sits
        // from the top of the exact page that setMediaBox writes.
        const double wholePointHeight = device.pageLayout().fullRectPoints().height();
        painter.translate(0, (wholePointHeight - height) * sheet.unit());
    }
    sheet.paint(painter);
    if (!painter.end())
        fail(failure);
    return height;
}

} // namespace

QString registeredFamily(const QString &path)
{
    return familyOf(path);
}

QString businessNameFor(const std::optional<Record> &profile)
{
    if (profile) {
        const QString name = textOf(*profile, QStringLiteral("business_name"));
        if (!name.trimmed().isEmpty())
            return name;
    }
    return kDefaultBusinessName;
}

QString locationFor(const std::optional<Record> &profile)
{
    return profile ? textOf(*profile, QStringLiteral("location")) : QString();
}

QString wholeRupees(double amount)
{
    // Amounts are products and sums of binary fractions (0.29 x 100 is 28.999999999999996): a
    // whole amount must not lose a rupee to that noise, so a hair's breadth from a whole number
    // counts as that number. Genuine fractions, even .99, are dropped.
    const double nearest = std::round(amount);
    const bool isWhole = std::abs(amount - nearest) <= 1e-9 * std::max(1.0, std::abs(amount));
    const double whole = (isWhole ? nearest : std::trunc(amount)) + 0.0; // + 0.0 turns -0 into 0
    return numtext::money(QString::number(whole, 'f', 0));
}

QByteArray buildPdf(const Data &data)
{
    return buildPdf(data, FontFiles{});
}

QByteArray buildPdf(const Data &data, const FontFiles &files)
{
    const Fonts fonts = loadFonts(files);
    QByteArray pdf;
    double height = 0;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolutionDpi);
        writer.setCreator(QStringLiteral("Canteen"));
        height = render(writer, data, fonts, true, QStringLiteral("Cannot build the bill document"));
    }
    if (pdf.isEmpty())
        fail(QStringLiteral("Cannot build the bill document"));
    // Should the box ever not be found, Qt's own stays: under a point off and still printable.
    setMediaBox(pdf, kPageWidthPt, height);
    return pdf;
}

void paint(QPagedPaintDevice &device, const Data &data)
{
    paint(device, data, FontFiles{});
}

void paint(QPagedPaintDevice &device, const Data &data, const FontFiles &files)
{
    render(device, data, loadFonts(files), false, QStringLiteral("Cannot print the bill"));
}

QSizeF pageSize(const Data &data)
{
    const Fonts fonts = loadFonts(FontFiles{});
    // Measured as the PDF is laid out; no page is written.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    writer.setResolution(kResolutionDpi);
    Sheet sheet(&writer);
    return QSizeF(kPageWidthPt, layOut(sheet, data, fonts));
}

bool print(QWidget *parent, const Data &data)
{
    PrintDialog::Job job;
    job.name = QStringLiteral("Document");
    job.pagePoints = pageSize(data);
    job.paint = [data](QPagedPaintDevice &printer) { paint(printer, data); };
    return PrintDialog::print(parent, job);
}

} // namespace Receipt
