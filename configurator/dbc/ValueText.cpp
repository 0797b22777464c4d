#include "ValueText.h"
#include "Csv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ValueText {

namespace {

// Decimals of the shortest text that reads back as x: 0.125 has 3, 1e-07
// has 7, 250 has 0.
int decimalsOfNumber(double x)
{
    if (x == 0 || !std::isfinite(x))
        return 0;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::scientific);
    *r.ptr = 0;
    const char *e = std::strchr(buf, 'e');
    if (!e)
        return 0;
    int digits = 0;
    for (const char *p = buf; p < e; ++p)
        if (*p != '.')
            ++digits;
    // Trailing zeros of the digits hold no resolution.
    for (const char *p = e - 1; p > buf && (*p == '0' || *p == '.'); --p)
        if (*p == '0')
            --digits;
    return std::max(0, digits - 1 - std::atoi(e + 1));
}

} // namespace

int decimalsOf(double factor, double offset)
{
    if (!std::isfinite(factor) || !std::isfinite(offset))
        return -1;
    const int d = std::max(decimalsOfNumber(factor), decimalsOfNumber(offset));
    return d > kMaxDecimals ? -1 : d;
}

int decimals(const Dbc::Signal &s)
{
    if (s.valueType == Dbc::ValueType::Float || s.valueType == Dbc::ValueType::Double)
        return -1;
    return decimalsOf(s.factor, s.offset);
}

char *write(char *first, char *last, double value, int decimals)
{
    if (decimals < 0 || !std::isfinite(value) || std::fabs(value) >= 1e16)
        return Csv::writeNumber(first, last, value);
    const auto r = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return Csv::writeNumber(first, last, value);
    char *end = r.ptr;
    if (decimals > 0) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    // A value that rounds to zero from below is no "-0".
    if (end - first == 2 && first[0] == '-' && first[1] == '0') {
        first[0] = '0';
        end = first + 1;
    }
    return end;
}

QString text(double value, int decimals)
{
    char buf[kMaxChars];
    return QString::fromLatin1(buf, int(write(buf, buf + sizeof buf, value, decimals) - buf));
}

} // namespace ValueText
