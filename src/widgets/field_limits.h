#pragma once

#include <QValidator>

class QLineEdit;

// How many characters each kind of text field takes. The limits are explicit so that nothing
// typed is ever cut silently by a hidden default, and the field says so when one is reached.
// A character is a whole one as the reader sees it: an emoji counts once, not as the two UTF-16
// units it is stored in, and text is only ever cut between whole characters (see core/text_limit).
namespace FieldLimits {

constexpr int kName = 200;     // products, materials, suppliers, business names, places
constexpr int kPerson = 100;   // user names and full names
constexpr int kPassword = 128;
constexpr int kEmail = 254;
constexpr int kNumber = 32;    // quantities, prices, amounts, mobile numbers
constexpr int kText = 200;     // any other single line

// Limits `edit` to `characters` whole characters. Use this, never QLineEdit::setMaxLength alone:
// that counts UTF-16 units and cuts an emoji in half at the limit, which stores invalid text.
void apply(QLineEdit *edit, int characters);
// The limit `apply` set on `edit`, or -1.
int of(const QLineEdit *edit);

} // namespace FieldLimits

// The validator behind FieldLimits::apply: whatever is typed, pasted or set is cut to the limit
// between whole characters (the part just inserted goes, not what was there), and unpaired
// surrogates are dropped.
class CharacterLimit : public QValidator {
    Q_OBJECT
public:
    CharacterLimit(int characters, QObject *parent);

    int limit() const { return m_limit; }
    void setLimit(int characters) { m_limit = characters; }

    State validate(QString &input, int &pos) const override;

signals:
    // Something typed, pasted or set did not fit and was left out.
    void refused() const;

private:
    int m_limit;
};
