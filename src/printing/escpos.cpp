#include "printing/escpos.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace EscPos {

namespace {

constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
constexpr char LF = 0x0A;

// Code page 437, bytes 0x80 to 0xFF: the one every receipt printer has and starts in.
const char16_t kUpper437[] = u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
                             u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof(kUpper437) / sizeof(char16_t) == 129, "128 characters and the terminating zero");

QByteArray cmd(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out += char(b);
    return out;
}

enum class Align { Left = 0, Centre = 1, Right = 2 };

// Stored texts (names, places) may hold control characters; on the wire those would be commands,
// so each becomes a blank before anything is laid out.
QString printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    }
    return out;
}

QString padLeft(const QString &text, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString padRight(const QString &text, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

// Where a font the program ships is registered; the same faces the PDF bill uses.
QFont pictureFont(bool bold)
{
    QFont font(Receipt::registeredFamily(bold ? Receipt::FontFiles{}.bold : Receipt::FontFiles{}.regular));
    // Font A's cell is 12 x 24 dots: a text of that height sits among the printer's own lines.
    font.setPixelSize(18);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One piece of a picture line: `text` laid out between two character columns.
struct Cell {
    QString text;
    int fromColumn;
    int toColumn;
    Align align;
};

class Writer {
public:
    explicit Writer(const Options &options)
        : m_options(options)
        , m_columns(options.columns)
    {
        m_out += cmd({ESC, '@'});    // initialise: no mode left over from another program
        m_out += cmd({ESC, 't', 0}); // code page 437
    }

    int columns() const { return m_columns; }

    // One line of text, or a picture of it when the code page cannot show it; too long a line is
    // wrapped, never left for the printer to cut or wrap on its own.
    void line(const QString &raw, Align align, bool bold = false, bool tall = false)
    {
        const QString text = printable(raw).trimmed();
        if (!toCodePage(text)) {
            picture({Cell{text, 0, m_columns, align}}, bold);
            return;
        }
        for (const QString &piece : wrap(text, m_columns))
            textLine(piece, align, bold, tall);
    }

    // A line already laid out in columns (an item row): sent as it is when it can be.
    void laidOut(const QString &text, bool bold = false) { textLine(text, Align::Left, bold, false); }

    void textLine(const QString &text, Align align, bool bold, bool tall)
    {
        setAlign(align);
        setBold(bold);
        setTall(tall);
        m_out += *toCodePage(text);
        m_out += LF;
    }

    // Cells drawn with the program's own font as one picture, full width, printed as a raster
    // image; the printer's text modes do not apply to it.
    void picture(const QList<Cell> &cells, bool bold)
    {
        const int width = m_columns * kDotsPerColumn;
        const QFont font = pictureFont(bold);
        struct Laid {
            std::unique_ptr<QTextLayout> layout;
            double x;
        };
        std::vector<Laid> laid;
        double height = 0;
        for (const Cell &cell : cells) {
            const double x = cell.fromColumn * kDotsPerColumn;
            const double w = (cell.toColumn - cell.fromColumn) * kDotsPerColumn;
            auto layout = std::make_unique<QTextLayout>(cell.text, font);
            QTextOption option(cell.align == Align::Left     ? Qt::AlignLeft
                               : cell.align == Align::Centre ? Qt::AlignHCenter
                                                             : Qt::AlignRight);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout->setTextOption(option);
            double y = 0;
            layout->beginLayout();
            for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
                l.setLineWidth(w);
                l.setPosition(QPointF(0, y));
                y += l.height();
            }
            layout->endLayout();
            height = std::max(height, y);
            laid.push_back({std::move(layout), x});
        }
        const int rows = std::max(1, int(std::ceil(height)));
        QImage image(width, rows, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            for (const Laid &l : laid)
                l.layout->draw(&painter, QPointF(l.x, 0));
        }
        setAlign(Align::Left);
        const int rowBytes = width / 8;
        m_out += cmd({GS, 'v', '0', 0});
        m_out += char(rowBytes & 0xFF);
        m_out += char(rowBytes >> 8);
        m_out += char(rows & 0xFF);
        m_out += char(rows >> 8);
        for (int y = 0; y < rows; ++y) {
            const uchar *scan = image.constScanLine(y);
            for (int b = 0; b < rowBytes; ++b) {
                uchar bits = 0;
                for (int i = 0; i < 8; ++i) {
                    if (scan[b * 8 + i] < 128)
                        bits |= uchar(0x80 >> i);
                }
                m_out += char(bits);
            }
        }
    }

    void rule() { laidOut(QString(m_columns, QLatin1Char('-'))); }
    void blank() { m_out += LF; }

    QByteArray finish()
    {
        setAlign(Align::Left);
        setBold(false);
        setTall(false);
        m_out += cmd({ESC, 'd', char(std::clamp(m_options.feedLines, 0, 255))});
        if (m_options.cut)
            m_out += cmd({GS, 'V', 1}); // partial cut: the form every cutter model takes
        if (m_options.openDrawer) {
            const int on = pulseUnits(m_options.pulseOnMs);
            // The drawer needs its rest after the pulse; the command counts an off time shorter
            // than the on time as the on time, so it is never sent shorter.
            const int off = std::max(on, pulseUnits(m_options.pulseOffMs));
            m_out += cmd({ESC, 'p', char(m_options.drawerPin == 5 ? 1 : 0), char(on), char(off)});
        }
        return m_out;
    }

private:
    void setAlign(Align a)
    {
        if (a != m_align)
            m_out += cmd({ESC, 'a', char(a)});
        m_align = a;
    }
    void setBold(bool b)
    {
        if (b != m_bold)
            m_out += cmd({ESC, 'E', char(b ? 1 : 0)});
        m_bold = b;
    }
    void setTall(bool t)
    {
        if (t != m_tall)
            m_out += cmd({GS, '!', char(t ? 0x01 : 0x00)});
        m_tall = t;
    }

    Options m_options;
    int m_columns;
    QByteArray m_out;
    Align m_align = Align::Left;
    bool m_bold = false;
    bool m_tall = false;
};

// Item table columns in the PDF bill's shares (5 : 2 : 3 : 1), in whole characters.
struct Columns {
    int name, qty, amount, right;
};

Columns columnsOf(int total)
{
    Columns c;
    c.name = int(std::lround(total * 5 / 11.0));
    c.qty = int(std::lround(total * 2 / 11.0));
    c.amount = int(std::lround(total * 3 / 11.0));
    c.right = total - c.name - c.qty - c.amount;
    return c;
}

void itemRow(Writer &w, const QString &rawName, const QString &qty, const QString &amount, bool bold)
{
    const Columns c = columnsOf(w.columns());
    const QString name = printable(rawName).trimmed();
    // Qty and amount each keep a blank before them; numbers too long for their columns are
    // written together at the right instead, and the name gets what is left.
    QString numbers;
    const bool fits = qty.size() < c.qty && amount.size() < c.amount;
    if (fits)
        numbers = padLeft(qty, c.qty) + padLeft(amount, c.amount);
    else
        numbers = QLatin1Char(' ') + qty + QLatin1Char(' ') + amount;
    const int numbersEnd = w.columns() - c.right;
    const int nameWidth = numbersEnd - int(numbers.size());
    if (!toCodePage(name)) {
        QList<Cell> cells{Cell{name, 0, std::max(1, nameWidth - 1), Align::Left}};
        if (fits) {
            cells.append(Cell{qty, c.name, c.name + c.qty, Align::Right});
            cells.append(Cell{amount, c.name + c.qty, numbersEnd, Align::Right});
        } else {
            cells.append(
                Cell{numbers.trimmed(), std::max(0, numbersEnd - int(numbers.size())), numbersEnd, Align::Right});
        }
        w.picture(cells, bold);
        return;
    }
    if (nameWidth < 8) {
        // Numbers as wide as the paper: the name on its own lines above them.
        for (const QString &piece : wrap(name, w.columns()))
            w.laidOut(piece, bold);
        for (const QString &piece : wrap(numbers.trimmed(), numbersEnd))
            w.laidOut(padLeft(piece, numbersEnd), bold);
        return;
    }
    const QStringList pieces = wrap(name, nameWidth - 1);
    w.laidOut(padRight(pieces.first(), nameWidth) + numbers, bold);
    for (qsizetype i = 1; i < pieces.size(); ++i)
        w.laidOut(pieces[i], bold);
}

} // namespace

int columnsForPaper(int paperMm)
{
    return paperMm == 58 ? kColumns58mm : kColumns80mm;
}

std::optional<QByteArray> toCodePage(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7F) {
            out += char(u);
            continue;
        }
        const char16_t *end = kUpper437 + 128;
        const char16_t *at = std::find(kUpper437, end, u);
        if (u < 0xA0 || at == end)
            return std::nullopt;
        out += char(0x80 + (at - kUpper437));
    }
    return out;
}

QString money(double amount)
{
    QString text = Receipt::wholeRupees(amount);
    text.replace(QChar(0x20B9), QStringLiteral("Rs."));
    return text;
}

QStringList wrap(const QString &text, int width)
{
    QStringList lines;
    if (width < 1)
        return {text};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString current;
    for (QString word : words) {
        while (!word.isEmpty()) {
            const int room = current.isEmpty() ? width : width - int(current.size()) - 1;
            if (word.size() <= room) {
                current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
                word.clear();
            } else if (current.isEmpty()) {
                // A word wider than the line: as much as fits, the rest on the next.
                lines.append(word.left(width));
                word = word.mid(width);
            } else {
                lines.append(current);
                current.clear();
            }
        }
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines.append(current);
    return lines;
}

int pulseUnits(int ms)
{
    return std::clamp((ms + 1) / 2, 1, 255);
}

QByteArray bill(const Receipt::Data &data, const Options &options)
{
    Writer w(options);
    w.line(data.businessName, Align::Centre, true, true);
    if (!data.location.isEmpty())
        w.line(data.location, Align::Centre);
    w.line(QStringLiteral("Invoice"), Align::Centre);
    w.line(QStringLiteral("Invoice: ") + data.invoiceNo, Align::Left);
    w.line(QStringLiteral("Date: ") + data.dateText, Align::Left);
    w.rule();
    itemRow(w, QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Amt"), true);
    for (const Receipt::Line &line : data.lines)
        itemRow(w, line.productName, QString::number(line.qty), money(line.amount), false);
    w.rule();
    const QString total = money(data.total);
    const QString label = QStringLiteral("TOTAL");
    if (label.size() + 1 + total.size() <= w.columns())
        w.textLine(label + QString(w.columns() - label.size() - total.size(), QLatin1Char(' ')) + total, Align::Left,
                   true, false);
    else
        w.line(label + QLatin1Char(' ') + total, Align::Right, true);
    w.blank();
    w.line(QStringLiteral("Thank you! Visit again."), Align::Centre);
    return w.finish();
}

QByteArray testPage(const Options &options, const QString &connection)
{
    Writer w(options);
    w.line(QStringLiteral("Receipt printer test"), Align::Centre, true, true);
    w.line(connection, Align::Centre);
    w.line(QStringLiteral("Paper: %1 characters a line").arg(options.columns), Align::Left);
    QString ruler;
    for (int i = 1; i <= options.columns; ++i)
        ruler += QChar(u'0' + i % 10);
    // Every digit shows when nothing is cut at the right edge.
    w.laidOut(ruler);
    w.line(QStringLiteral("Code page 437: Café crème, £5, ½"), Align::Left);
    w.line(QStringLiteral("Picture line: समोसा"), Align::Left);
    w.line(options.cut ? QStringLiteral("Cut: after each bill") : QStringLiteral("Cut: off"), Align::Left);
    w.line(options.openDrawer ? QStringLiteral("Cash drawer: pin %1, %2 ms on, %3 ms off")
                                    .arg(options.drawerPin)
                                    .arg(pulseUnits(options.pulseOnMs) * 2)
                                    .arg(std::max(pulseUnits(options.pulseOnMs), pulseUnits(options.pulseOffMs)) * 2)
                              : QStringLiteral("Cash drawer: not opened"),
           Align::Left);
    return w.finish();
}

QByteArray daySlip(const QList<dayclose::SlipLine> &lines, const Options &options)
{
    Options slip = options;
    slip.openDrawer = false;
    Writer w(slip);
    // The code page has no rupee sign.
    const auto inRupees = [](QString text) { return text.replace(QChar(0x20B9), QStringLiteral("Rs.")); };
    for (const dayclose::SlipLine &line : lines) {
        switch (line.kind) {
        case dayclose::SlipLine::Heading: w.line(inRupees(line.left), Align::Centre, true); break;
        case dayclose::SlipLine::Note: w.line(inRupees(line.left), Align::Left); break;
        case dayclose::SlipLine::Rule: w.rule(); break;
        case dayclose::SlipLine::Pair: {
            const QString left = printable(inRupees(line.left)).trimmed();
            const QString right = printable(inRupees(line.right)).trimmed();
            if (right.isEmpty()) {
                w.line(left, Align::Left);
            } else if (toCodePage(left) && toCodePage(right) && left.size() + 1 + right.size() <= w.columns()) {
                w.textLine(left + QString(w.columns() - left.size() - right.size(), QLatin1Char(' ')) + right,
                           Align::Left, false, false);
            } else {
                w.line(left, Align::Left);
                w.line(right, Align::Right);
            }
            break;
        }
        }
    }
    return w.finish();
}

} // namespace EscPos
