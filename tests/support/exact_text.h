#pragma once

#include <QString>
#include <QVariant>
#include <charconv>

// The shortest text that reads back as exactly `value`: 0.30000000000000004 stays so. Comparing
// these texts checks a real without the tolerance QCOMPARE gives reals, and a failure shows the
// drift itself.
inline QString exactText(double value)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

inline QString exactText(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("NULL") : exactText(value.toDouble());
}
