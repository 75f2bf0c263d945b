/*
 * Hands a PDF held in memory to outside readers and turns their reports into plain values for
 * tests. Each entry point first writes the bytes to a file in a fresh temporary folder, because
 * QtPdf and the poppler tools take a path. That folder goes away with the TempPdf object when the
 * call returns. Page facts come from QPdfDocument, while lines, word boxes and fonts are parsed
 * from the standard output of pdftotext and pdffonts. If writing, loading or running fails, the
 * caller gets an empty result and a warning, not an exception.
 */
#include "pdf_reader.h"

#include <QDebug>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace PdfReader {

namespace {

// The document in a file of its own, for readers that take a path.
class TempPdf {
public:
    // m_dir is declared before m_path, so the temporary folder already exists when filePath()
    // builds the path inside it. Swapping the two fields would use a folder that has not been made
    // yet.
    explicit TempPdf(const QByteArray &pdf)
        : m_path(m_dir.filePath(QStringLiteral("doc.pdf")))
    {
        QFile file(m_path);
        // A short write counts as a failure: m_ok holds only when every byte of the array reached
        // the file.
        m_ok = file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size();
        if (!m_ok)
            qWarning() << "cannot write" << m_path;
    }
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
};

// Runs a poppler tool on the document (named "{pdf}" in the arguments) and gives its standard output.
QString run(const QString &program, QStringList arguments, const QByteArray &pdf)
{
    // The file lives until this function returns, which is after waitForFinished(), so the tool
    // never sees it vanish while it reads.
    const TempPdf file(pdf);
    if (!file.ok())
        return {};
    arguments.replaceInStrings(QStringLiteral("{pdf}"), file.path());
    QProcess process;
    process.start(program, arguments);
    // A hung tool is given 30 seconds. A timeout, a crash or a nonzero exit code all give an empty
    // string, so callers parse nothing.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << "failed:" << process.errorString() << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

Pages pages(const QByteArray &pdf)
{
    const TempPdf file(pdf);
    if (!file.ok())
        return {};
    QPdfDocument document;
    if (document.load(file.path()) != QPdfDocument::Error::None) {
        qWarning() << "QPdfDocument cannot read the document";
        return {};
    }
    // An empty document gives count 0 and an invalid QSizeF, so page 0 is never asked for.
    return {document.pageCount(), document.pageCount() > 0 ? document.pagePointSize(0) : QSizeF()};
}

QStringList textLines(const QByteArray &pdf)
{
    QStringList lines;
    // -layout keeps each printed line on a line of its own in the output. The final "-" sends the
    // text to standard output, where run() collects it.
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                              QStringLiteral("{pdf}"), QStringLiteral("-")},
                             pdf);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Example: "  Total   12 " becomes "Total 12". A line holding only blanks or a form feed
        // becomes empty and is dropped.
        const QString simple = line.normalized(QString::NormalizationForm_KC).simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines;
}

QList<Word> words(const QByteArray &pdf)
{
    // Matches each word element of the -bbox output. The four attributes must come in this order,
    // and the text group stops at the first '<'.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> result;
    const QString xhtml =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
    for (auto it = word.globalMatch(xhtml); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        QString text = m.captured(5);
        // Only these four entity forms are turned back, so a word written as "A&amp;B" is returned
        // as "A&B".
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        // The box is built from (xMin, yMin) to (xMax, yMax) exactly as the tool wrote them.
        result.append({text.normalized(QString::NormalizationForm_KC), QRectF(topLeft, bottomRight)});
    }
    return result;
}

QList<Font> fonts(const QByteArray &pdf)
{
    // name, type (may hold blanks), encoding, emb, sub, uni, object number, generation
    static const QRegularExpression row(
        QStringLiteral(R"(^(\S+)\s.*\s(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"));
    QList<Font> result;
    // Any line that does not end in three yes/no columns and two numbers, such as a heading, fails
    // the pattern and is skipped.
    const QString table = run(QStringLiteral("pdffonts"), {QStringLiteral("{pdf}")}, pdf);
    for (const QString &line : table.split(QLatin1Char('\n'))) {
        const auto m = row.match(line);
        // Capture 2 is the first yes/no column, the emb one, and it alone sets embedded. The sub
        // and uni columns are matched but not kept.
        if (m.hasMatch())
            result.append({m.captured(1), m.captured(2) == QLatin1String("yes")});
    }
    return result;
}

} // namespace PdfReader
