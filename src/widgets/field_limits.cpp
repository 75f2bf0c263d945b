#include "field_limits.h"

#include "core/text_limit.h"

#include <QLineEdit>

namespace FieldLimits {

void apply(QLineEdit *edit, int characters)
{
    if (auto *limit = qobject_cast<CharacterLimit *>(const_cast<QValidator *>(edit->validator())))
        limit->setLimit(characters);
    else
        edit->setValidator(new CharacterLimit(characters, edit));
    // Room for the longest text of that many characters; the validator holds the real limit.
    edit->setMaxLength(2 * characters);
    // Text set before the limit is cut as typed text would be.
    if (textlimit::characterCount(edit->text()) > characters || !edit->text().isValidUtf16())
        edit->setText(edit->text());
}

int of(const QLineEdit *edit)
{
    const auto *limit = qobject_cast<const CharacterLimit *>(edit->validator());
    return limit ? limit->limit() : -1;
}

} // namespace FieldLimits

CharacterLimit::CharacterLimit(int characters, QObject *parent)
    : QValidator(parent)
    , m_limit(characters)
{
}

QValidator::State CharacterLimit::validate(QString &input, int &pos) const
{
    if (textlimit::characterCount(input) <= m_limit && input.isValidUtf16())
        return Acceptable;
    // The cursor stands after what was just typed or pasted: that part gives way, and what stood
    // after it stays.
    const qsizetype cursor = qBound(qsizetype(0), qsizetype(pos), input.size());
    const QString tail = textlimit::validText(input.mid(cursor));
    const int room = qMax(0, m_limit - textlimit::characterCount(tail));
    const QString head = textlimit::cutToCharacters(input.left(cursor), room);
    const bool cut = textlimit::characterCount(head) + textlimit::characterCount(tail)
                     < textlimit::characterCount(textlimit::validText(input));
    input = head + textlimit::cutToCharacters(tail, m_limit - textlimit::characterCount(head));
    pos = int(head.size());
    if (cut)
        emit refused();
    return Acceptable;
}
