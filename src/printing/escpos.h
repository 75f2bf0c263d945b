#pragma once

#include "core/day_close.h"
#include "printing/receipt.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The bill as commands for a thermal receipt printer: text in the printer's own font, laid out in
// character columns, with a picture only for a line the code page cannot show.
namespace EscPos {

// Characters per line in font A (12 dots a character) and the printable width in dots.
constexpr int kColumns80mm = 48;
constexpr int kColumns58mm = 32;
constexpr int kDotsPerColumn = 12;

struct Options {
    int columns = kColumns80mm;
    // Lines fed after the bill so that its end clears the tear bar and the cutter.
    int feedLines = 4;
    bool cut = true;
    bool openDrawer = false;
    int drawerPin = 2; // 2 or 5
    int pulseOnMs = 25;
    int pulseOffMs = 250;
};

// Columns for a paper width in millimetres (80 or 58).
int columnsForPaper(int paperMm);

// The bill: heading, number, date, item table, total and thanks line, then feed, cut and drawer
// pulse as `options` say. Needs a QGuiApplication when a line has to be drawn as a picture.
QByteArray bill(const Receipt::Data &data, const Options &options);

// A page that shows the width, the code page and a picture line, then feeds, cuts and pulses the
// drawer as set, so that the operator sees all of it once.
QByteArray testPage(const Options &options, const QString &connection);

// The day slip as text: headings centred, each figure right-aligned beside its label (on a line
// of its own when both do not fit), rules, notes; money as "Rs." with its paise. Then feed and
// cut as set; the drawer is a bill's business and is not opened.
QByteArray daySlip(const QList<dayclose::SlipLine> &lines, const Options &options);

// `text` in code page 437, or nothing when a character of it is not there.
std::optional<QByteArray> toCodePage(const QString &text);

// Money on the receipt printer: the code page has no rupee sign, so "Rs." + whole rupees.
QString money(double amount);

// `text` broken into lines of at most `width` characters, at blanks where it can, inside a word
// where it must.
QStringList wrap(const QString &text, int width);

// The drawer pulse times in the command's 2 ms units, rounded up so that a pulse is never shorter
// than asked (a pulse too short leaves the drawer shut).
int pulseUnits(int ms);

} // namespace EscPos
