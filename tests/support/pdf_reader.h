#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reads a PDF the program wrote with independent readers: QtPdf for pages and poppler's
// command-line tools for text, word positions and fonts.
namespace PdfReader {

struct Pages {
    int count = 0;
    QSizeF firstSize; // points
};
Pages pages(const QByteArray &pdf);

// The text as laid out on the page, one entry per printed line: compatibility forms folded
// (ligatures become letters), runs of blanks collapsed, empty lines left out.
QStringList textLines(const QByteArray &pdf);

struct Word {
    QString text;
    QRectF box; // points, from the top-left corner of the page
};
QList<Word> words(const QByteArray &pdf);

struct Font {
    QString name;
    bool embedded = false;
};
QList<Font> fonts(const QByteArray &pdf);

} // namespace PdfReader
