#pragma once

// How many characters each kind of text field takes. The limits are explicit so that nothing
// typed is ever cut silently by a hidden default, and the field says so when one is reached.
namespace FieldLimits {

constexpr int kName = 200;     // products, materials, suppliers, business names, places
constexpr int kPerson = 100;   // user names and full names
constexpr int kPassword = 128;
constexpr int kEmail = 254;
constexpr int kNumber = 32;    // quantities, prices, amounts, mobile numbers
constexpr int kText = 200;     // any other single line

} // namespace FieldLimits
