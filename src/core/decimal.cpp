#include "decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

using Limbs = std::vector<quint32>;

constexpr quint32 kBase = 1000000000u; // one limb holds nine decimal digits
constexpr quint32 kPow10[10] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, kBase};
// Powers of ten a real holds exactly, and the first whole number of 16 digits.
constexpr double kExactPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kBelowFifteenDigits = 1e15;

void trimTop(Limbs &a)
{
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

// a *= m, for m up to 10^9.
void multiplySmall(Limbs &a, quint32 m)
{
    quint64 carry = 0;
    for (quint32 &limb : a) {
        const quint64 v = quint64(limb) * m + carry;
        limb = quint32(v % kBase);
        carry = v / kBase;
    }
    while (carry != 0) {
        a.push_back(quint32(carry % kBase));
        carry /= kBase;
    }
}

// a /= m, for an m that divides a.
void divideExactSmall(Limbs &a, quint32 m)
{
    quint64 rest = 0;
    for (auto it = a.rbegin(); it != a.rend(); ++it) {
        const quint64 v = rest * kBase + *it;
        *it = quint32(v / m);
        rest = v % m;
    }
    trimTop(a);
}

// a *= 10^k, k >= 0.
void shiftUp(Limbs &a, int k)
{
    if (a.empty() || k == 0)
        return;
    a.insert(a.begin(), size_t(k / 9), 0u);
    if (k % 9 != 0)
        multiplySmall(a, kPow10[k % 9]);
}

int compareMagnitude(const Limbs &a, const Limbs &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

Limbs addMagnitude(const Limbs &a, const Limbs &b)
{
    const Limbs &longer = a.size() >= b.size() ? a : b;
    const Limbs &shorter = a.size() >= b.size() ? b : a;
    Limbs sum(longer.size() + 1, 0u);
    quint32 carry = 0;
    for (size_t i = 0; i < longer.size(); ++i) {
        quint32 v = longer[i] + carry + (i < shorter.size() ? shorter[i] : 0u);
        carry = v >= kBase ? 1u : 0u;
        sum[i] = carry != 0 ? v - kBase : v;
    }
    sum[longer.size()] = carry;
    trimTop(sum);
    return sum;
}

// a - b for a >= b.
Limbs subtractMagnitude(const Limbs &a, const Limbs &b)
{
    Limbs difference(a.size(), 0u);
    qint64 borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        qint64 v = qint64(a[i]) - borrow - (i < b.size() ? qint64(b[i]) : 0);
        borrow = v < 0 ? 1 : 0;
        difference[i] = quint32(v < 0 ? v + kBase : v);
    }
    trimTop(difference);
    return difference;
}

Limbs multiplyMagnitude(const Limbs &a, const Limbs &b)
{
    if (a.empty() || b.empty())
        return {};
    Limbs product(a.size() + b.size(), 0u);
    for (size_t i = 0; i < a.size(); ++i) {
        quint64 carry = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const quint64 v = product[i + j] + quint64(a[i]) * b[j] + carry;
            product[i + j] = quint32(v % kBase);
            carry = v / kBase;
        }
        product[i + b.size()] = quint32(carry);
    }
    trimTop(product);
    return product;
}

Limbs limbsOfDigits(std::string_view digits)
{
    Limbs limbs;
    limbs.reserve(digits.size() / 9 + 1);
    for (size_t end = digits.size(); end > 0;) {
        const size_t begin = end >= 9 ? end - 9 : 0;
        quint32 limb = 0;
        for (size_t i = begin; i < end; ++i)
            limb = limb * 10 + quint32(digits[i] - '0');
        limbs.push_back(limb);
        end = begin;
    }
    trimTop(limbs);
    return limbs;
}

// The digits and power of ten of a positive finite real in scientific text ("1.5e-07",
// "5e-324"): 15 and -8 for the first.
void readScientific(std::string_view text, std::string &digits, int &exponent)
{
    const size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e)) {
        if (c != '.')
            digits += c;
    }
    int power = 0;
    std::string_view rest = text.substr(e + 1);
    if (!rest.empty() && rest.front() == '+')
        rest.remove_prefix(1);
    std::from_chars(rest.data(), rest.data() + rest.size(), power);
    exponent = power - int(digits.size() - 1);
}

// The first 15 significant digits of a positive finite real, as digits and a power of ten. Near
// the largest real the 15 digits can round beyond it: there the shortest text that reads back as
// the same real is taken instead, so that no finite figure turns into infinity.
void fifteenDigits(double magnitude, std::string &digits, int &exponent)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    double back = 0;
    const auto read = std::from_chars(buf, res.ptr, back);
    if (read.ec != std::errc() || std::isinf(back))
        res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    readScientific(std::string_view(buf, size_t(res.ptr - buf)), digits, exponent);
}

// Unsigned 128-bit whole numbers, for sums of figures small enough to need no limbs.
__extension__ typedef unsigned __int128 Wide;
constexpr int kWideShift = 18;

Wide wideOf(const Limbs &a)
{
    Wide v = 0;
    for (size_t i = a.size(); i-- > 0;)
        v = v * kBase + a[i];
    return v;
}

Wide widePow10(int k)
{
    Wide v = 1;
    while (k-- > 0)
        v *= 10;
    return v;
}

Limbs limbsOfWide(Wide v)
{
    Limbs limbs;
    while (v != 0) {
        limbs.push_back(quint32(v % kBase));
        v /= kBase;
    }
    return limbs;
}

void align(const Limbs &a, int ea, const Limbs &b, int eb, Limbs &outA, Limbs &outB, int &exponent)
{
    exponent = std::min(ea, eb);
    outA = a;
    outB = b;
    shiftUp(outA, ea - exponent);
    shiftUp(outB, eb - exponent);
}

} // namespace

Decimal Decimal::fromDouble(double value)
{
    Decimal d;
    if (!std::isfinite(value)) {
        d.m_special = value;
        return d;
    }
    if (value == 0)
        return d;
    // Most stored figures are a whole number of some tenth power (12, 2.5, 0.125). When n / 10^k
    // reads back as exactly this real (n below 10^15), the real is the one nearest that decimal,
    // and its first 15 digits spell it: the same answer as below, without writing out the digits.
    const double magnitude = std::fabs(value);
    if (magnitude < kBelowFifteenDigits) {
        for (int k = 0; k < int(std::size(kExactPow10)); ++k) {
            const double scaled = magnitude * kExactPow10[k];
            if (scaled >= kBelowFifteenDigits)
                break;
            const double units = std::nearbyint(scaled);
            if (units / kExactPow10[k] == magnitude)
                return fromScaled(value < 0 ? -qint64(units) : qint64(units), -k);
        }
    }
    std::string spelled;
    fifteenDigits(std::fabs(value), spelled, d.m_exponent);
    d.m_magnitude = limbsOfDigits(spelled);
    d.m_negative = value < 0;
    d.normalise();
    return d;
}

Decimal Decimal::fromScaled(qint64 units, int exponent)
{
    Decimal d;
    // The magnitude as unsigned, also for the lowest qint64.
    quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    while (magnitude != 0) {
        d.m_magnitude.push_back(quint32(magnitude % kBase));
        magnitude /= kBase;
    }
    d.m_exponent = exponent;
    d.m_negative = units < 0;
    d.normalise();
    return d;
}

void Decimal::normalise()
{
    trimTop(m_magnitude);
    if (m_magnitude.empty()) {
        m_exponent = 0;
        m_negative = false;
        return;
    }
    // Trailing zeros move into the exponent: whole zero limbs, then zero digits.
    const auto firstNonZero = std::find_if(m_magnitude.begin(), m_magnitude.end(), [](quint32 l) { return l != 0; });
    const int zeroLimbs = int(firstNonZero - m_magnitude.begin());
    m_magnitude.erase(m_magnitude.begin(), firstNonZero);
    m_exponent += 9 * zeroLimbs;
    int zeroDigits = 0;
    while (m_magnitude.front() % kPow10[zeroDigits + 1] == 0)
        ++zeroDigits;
    if (zeroDigits > 0) {
        divideExactSmall(m_magnitude, kPow10[zeroDigits]);
        m_exponent += zeroDigits;
    }
}

std::string Decimal::digits() const
{
    if (m_magnitude.empty())
        return "0";
    std::string text = std::to_string(m_magnitude.back());
    char limb[16];
    for (size_t i = m_magnitude.size() - 1; i-- > 0;) {
        const auto res = std::to_chars(limb, limb + sizeof limb, m_magnitude[i]);
        text.append(size_t(9 - (res.ptr - limb)), '0');
        text.append(limb, res.ptr);
    }
    return text;
}

double Decimal::toDouble() const
{
    if (m_special)
        return *m_special;
    if (m_magnitude.empty())
        return 0.0;
    const std::string d = digits();
    const std::string text = d + 'e' + std::to_string(m_exponent);
    double value = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the largest real, or below the smallest: infinity or zero is the nearest.
        const long long leading = qint64(d.size()) - 1 + m_exponent;
        value = leading > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return m_negative ? -value : value;
}

QString Decimal::toString() const
{
    if (m_special)
        return QString::number(*m_special);
    std::string d = digits();
    std::string text;
    if (m_exponent >= 0) {
        text = d == "0" ? d : d + std::string(size_t(m_exponent), '0');
    } else {
        const long long point = qint64(d.size()) + m_exponent; // digits before the point
        if (point > 0)
            text = d.substr(0, size_t(point)) + '.' + d.substr(size_t(point));
        else
            text = "0." + std::string(size_t(-point), '0') + d;
    }
    if (m_negative)
        text.insert(text.begin(), '-');
    return QString::fromStdString(text);
}

Decimal Decimal::operator-() const
{
    Decimal d = *this;
    if (d.m_special)
        d.m_special = -*d.m_special;
    else if (!d.m_magnitude.empty())
        d.m_negative = !d.m_negative;
    return d;
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    Decimal sum;
    if (a.m_special || b.m_special) {
        sum.m_special = a.toDouble() + b.toDouble();
        return sum;
    }
    if (a.m_magnitude.empty())
        return b;
    if (b.m_magnitude.empty())
        return a;
    // Figures below 10^18 (nearly every stock and money figure) add as two whole numbers of the
    // finer power of ten, in 128 bits: well inside them, since each is below 10^36 once aligned.
    const int low = std::min(a.m_exponent, b.m_exponent);
    if (a.m_magnitude.size() <= 2 && b.m_magnitude.size() <= 2 && a.m_exponent - low <= kWideShift
        && b.m_exponent - low <= kWideShift) {
        const Wide x = wideOf(a.m_magnitude) * widePow10(a.m_exponent - low);
        const Wide y = wideOf(b.m_magnitude) * widePow10(b.m_exponent - low);
        if (a.m_negative == b.m_negative) {
            sum.m_magnitude = limbsOfWide(x + y);
            sum.m_negative = a.m_negative;
        } else {
            sum.m_magnitude = limbsOfWide(x >= y ? x - y : y - x);
            sum.m_negative = x >= y ? a.m_negative : b.m_negative;
        }
        sum.m_exponent = low;
        sum.normalise();
        return sum;
    }
    Limbs x;
    Limbs y;
    align(a.m_magnitude, a.m_exponent, b.m_magnitude, b.m_exponent, x, y, sum.m_exponent);
    if (a.m_negative == b.m_negative) {
        sum.m_magnitude = addMagnitude(x, y);
        sum.m_negative = a.m_negative;
    } else if (compareMagnitude(x, y) >= 0) {
        sum.m_magnitude = subtractMagnitude(x, y);
        sum.m_negative = a.m_negative;
    } else {
        sum.m_magnitude = subtractMagnitude(y, x);
        sum.m_negative = b.m_negative;
    }
    sum.normalise();
    return sum;
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + -b;
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    Decimal product;
    if (a.m_special || b.m_special) {
        product.m_special = a.toDouble() * b.toDouble();
        return product;
    }
    // Two figures below 10^18 multiply within 128 bits.
    if (a.m_magnitude.size() <= 2 && b.m_magnitude.size() <= 2)
        product.m_magnitude = limbsOfWide(wideOf(a.m_magnitude) * wideOf(b.m_magnitude));
    else
        product.m_magnitude = multiplyMagnitude(a.m_magnitude, b.m_magnitude);
    product.m_exponent = a.m_exponent + b.m_exponent;
    product.m_negative = a.m_negative != b.m_negative;
    product.normalise();
    return product;
}

std::partial_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.m_special || b.m_special)
        return a.toDouble() <=> b.toDouble();
    const auto sign = [](const Decimal &d) { return d.m_magnitude.empty() ? 0 : (d.m_negative ? -1 : 1); };
    const int sa = sign(a);
    const int sb = sign(b);
    if (sa != sb || sa == 0)
        return sa <=> sb;
    Limbs x;
    Limbs y;
    int exponent = 0;
    align(a.m_magnitude, a.m_exponent, b.m_magnitude, b.m_exponent, x, y, exponent);
    const int magnitude = compareMagnitude(x, y);
    return (sa < 0 ? -magnitude : magnitude) <=> 0;
}

double meantValue(double value)
{
    if (!std::isfinite(value) || value == 0)
        return value;
    return Decimal::fromDouble(value).toDouble();
}
