#pragma once

#include <QString>
#include <QStringView>

// Length limits on text that count what a reader counts and never leave half a character behind.
// A character here is a Unicode code point (an emoji outside the basic plane is one, not the two
// UTF-16 units Qt stores it in); where text has to be cut it is cut between whole grapheme
// clusters, so an emoji keeps its skin-tone modifier, a flag both its halves and a letter its
// accents, or goes whole.
namespace textlimit {

// Code points in `text`; an unpaired surrogate counts as one.
int characterCount(QStringView text);

// `text` without unpaired surrogates: what is left encodes as valid UTF-8. Valid text comes back
// unchanged.
QString validText(const QString &text);

// The longest start of `text` of at most `maxCharacters` characters that ends between two
// grapheme clusters, without unpaired surrogates.
QString cutToCharacters(const QString &text, int maxCharacters);

} // namespace textlimit
