#pragma once

#include "core/record.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// The printed bill: one PDF page 80 mm wide and as tall as its content.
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

// The PDF bytes; throws std::runtime_error when a font cannot be loaded or the document not built.
// Needs a QGuiApplication (fonts are registered with the application's font database).
QByteArray buildPdf(const Data &data);
QByteArray buildPdf(const Data &data, const FontFiles &fonts);

// Money as the bill prints it: "₹" + whole rupees, the fraction dropped (30.75 gives ₹30).
QString wholeRupees(double amount);

} // namespace Receipt
