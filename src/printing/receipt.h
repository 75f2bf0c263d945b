#pragma once

#include "core/record.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>
#include <stdexcept>

class QPagedPaintDevice;
class QWidget;

// The printed bill: one page 80 mm wide and as tall as its content, laid out by one piece of code
// for the PDF and for a printer alike.
namespace Receipt {

constexpr double kPageWidthPt = 226.7716535433071; // 80 mm
constexpr double kMarginLeftRightPt = 6;
constexpr double kMarginTopBottomPt = 8;

struct Line {
    QString productName;
    qint64 qty = 0;
    double amount = 0;
};

struct Data {
    QString businessName; // already resolved: "CANTEEN BILL" when there is no usable name
    QString location;     // empty: no location line
    QString invoiceNo;
    QString dateText;
    QList<Line> lines;
    double total = 0;
};

// Heading texts from the business profile (the first account), or the defaults when there is none.
QString businessNameFor(const std::optional<Record> &profile);
QString locationFor(const std::optional<Record> &profile);

// Where the two bill fonts are read from; the compiled-in assets unless a test points elsewhere.
struct FontFiles {
    QString regular = QStringLiteral(":/assets/fonts/NotoSans-Regular.ttf");
    QString bold = QStringLiteral(":/assets/fonts/NotoSans-Bold.ttf");
};

// The family of the font file at `path`, registered with the application once; throws
// std::runtime_error when it cannot be loaded.
QString registeredFamily(const QString &path);

// The PDF bytes; throws std::runtime_error when a font cannot be loaded or the document not built.
// Needs a QGuiApplication (fonts are registered with the application's font database).
QByteArray buildPdf(const Data &data);
QByteArray buildPdf(const Data &data, const FontFiles &fonts);

// Lays the bill out with the device's own metrics, gives the device a page exactly as wide and
// tall as the bill and paints it there as text and lines, never as a picture: a printer at any
// resolution gets the same vector page as the PDF. Throws std::runtime_error when a font cannot be
// loaded or the device cannot be painted on.
void paint(QPagedPaintDevice &device, const Data &data);
void paint(QPagedPaintDevice &device, const Data &data, const FontFiles &fonts);

// The bill's page in points (80 mm wide, as tall as its content).
QSizeF pageSize(const Data &data);

// Hands the bill to the system's print dialog under the job name "Document". True when printed,
// false only when the operator cancelled; throws std::runtime_error when the printer cannot be
// opened or the bill cannot be drawn.
bool print(QWidget *parent, const Data &data);

// Money as the bill prints it: "₹" + whole rupees, the fraction dropped (30.75 gives ₹30).
QString wholeRupees(double amount);

} // namespace Receipt
