#include "Csv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Csv {

QString field(const QString &text)
{
    bool quote = false;
    for (const QChar c : text)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString line(const QStringList &fields)
{
    QString out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        out += field(fields[i]);
    }
    return out + QLatin1Char('\n');
}

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0") : QStringLiteral("0");
    // The shortest digits that read back, from the scientific form "d.ddde±x".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    *r.ptr = 0;
    const char *p = buf;
    QString sign;
    if (*p == '-') {
        sign = QStringLiteral("-");
        ++p;
    }
    QString digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits += QLatin1Char(*p);
        ++p;
    }
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    if (exp < -4 || exp >= 16) {
        QString out = sign + digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        const int e = std::abs(exp);
        out += QLatin1String(exp < 0 ? "e-" : "e+");
        out += (e < 10 ? QStringLiteral("0") : QString()) + QString::number(e);
        return out;
    }
    if (exp < 0)
        return sign + QStringLiteral("0.") + QString(-exp - 1, QLatin1Char('0')) + digits;
    if (digits.size() <= exp + 1)
        return sign + digits + QString(exp + 1 - digits.size(), QLatin1Char('0'));
    return sign + digits.left(exp + 1) + QLatin1Char('.') + digits.mid(exp + 1);
}

} // namespace Csv
