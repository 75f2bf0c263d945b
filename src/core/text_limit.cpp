/*
 * Counts code points, strips unpaired surrogates and cuts text between grapheme clusters.
 * cutToCharacters first cleans the text with validText, then counts it with characterCount, then
 * walks units to the code-point limit and steps back to a cluster boundary.
 */
#include "text_limit.h"

#include <QTextBoundaryFinder>

namespace textlimit {

int characterCount(QStringView text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString validText(const QString &text)
{
    if (text.isValidUtf16())
        return text;
    QString valid;
    valid.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            valid += c;
            valid += text[++i];
        } else if (!c.isSurrogate()) {
            valid += c;
        }
    }
    return valid;
}

QString cutToCharacters(const QString &text, int maxCharacters)
{
    const QString valid = validText(text);
    if (characterCount(valid) <= maxCharacters)
        return valid;
    if (maxCharacters <= 0)
        return QString();
    // The unit index just past `maxCharacters` code points: no cut may pass it.
    qsizetype limit = 0;
    // A surrogate pair here is always whole, so a high surrogate steps two units: for "a😀b" and a
    // limit of 2, 'a' adds 1 and the emoji adds 2, giving 3.
    for (int n = 0; n < maxCharacters && limit < valid.size(); ++n)
        limit += valid[limit].isHighSurrogate() ? 2 : 1;
    // The last cluster boundary at or before it.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, valid);
    clusters.setPosition(limit);
    qsizetype cut = clusters.isAtBoundary() ? limit : clusters.toPreviousBoundary();
    // toPreviousBoundary answers -1 when no boundary lies before, so the cut falls to an empty
    // start.
    if (cut < 0)
        cut = 0;
    return valid.left(cut);
}

} // namespace textlimit
