#pragma once

#include "core/day_close.h"

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

class QPagedPaintDevice;
class QWidget;

// The day slip: the day close's figures on one 80 mm page as tall as its lines, written as text
// (never a picture) with the bill's fonts, for the PDF and for a printer alike.
namespace DaySlip {

using Lines = QList<dayclose::SlipLine>;

// The page in points: 80 mm wide, as tall as the lines (whole points).
QSizeF pageSize(const Lines &lines);
// The PDF bytes; throws std::runtime_error when a font cannot be loaded or the page not drawn.
QByteArray buildPdf(const Lines &lines);
// Draws the slip on a device whose page has been set to pageSize().
void paint(QPagedPaintDevice &device, const Lines &lines);
// Through the same print dialog (and printer choice) as the bill, as the job `jobName`. True
// when printed, false when the operator cancelled; throws std::runtime_error on failure.
bool print(QWidget *parent, const Lines &lines, const QString &jobName = QStringLiteral("Day Close"));

} // namespace DaySlip
