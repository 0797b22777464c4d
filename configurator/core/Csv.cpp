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

char *writeNumber(char *out, char *last, double value)
{
    auto put = [&](const char *text) {
        while (*text && out < last)
            *out++ = *text++;
        return out;
    };
    if (std::isnan(value))
        return put("nan");
    if (std::isinf(value))
        return put(value < 0 ? "-inf" : "inf");
    if (value == 0)
        return put(std::signbit(value) ? "-0" : "0");
    // The shortest digits that read back, from the scientific form "d.ddde±x".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific);
    *r.ptr = 0;
    const char *p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[32];
    int n = 0;
    while (*p && *p != 'e') {
        if (*p != '.' && n < int(sizeof digits))
            digits[n++] = *p;
        ++p;
    }
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    auto putChar = [&](char c) {
        if (out < last)
            *out++ = c;
    };
    if (negative)
        putChar('-');
    if (exp < -4 || exp >= 16) {
        putChar(digits[0]);
        if (n > 1) {
            putChar('.');
            for (int i = 1; i < n; ++i)
                putChar(digits[i]);
        }
        const int e = std::abs(exp);
        put(exp < 0 ? "e-" : "e+");
        if (e < 10)
            putChar('0');
        const auto er = std::to_chars(out, last, e);
        return er.ptr;
    }
    if (exp < 0) {
        put("0.");
        for (int i = 0; i < -exp - 1; ++i)
            putChar('0');
        for (int i = 0; i < n; ++i)
            putChar(digits[i]);
        return out;
    }
    for (int i = 0; i <= exp || i < n; ++i) {
        if (i == exp + 1)
            putChar('.');
        putChar(i < n ? digits[i] : '0');
    }
    return out;
}

QString number(double value)
{
    char buf[40];
    return QString::fromLatin1(buf, int(writeNumber(buf, buf + sizeof buf, value) - buf));
}

} // namespace Csv
