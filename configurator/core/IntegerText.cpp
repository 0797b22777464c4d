#include "IntegerText.h"

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// bits: 32 or 64. Returns the value sign-extended into int64 for 32 bits.
std::optional<int64_t> parseBits(const QString &text, int bits)
{
    int i = 0;
    const int n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0')
               && (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;

    const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = hexDigit(text.at(i));
            if (d < 0 || (value >> (bits - 4)) != 0)
                return std::nullopt;
            value = (value << 4) | uint64_t(d);
        }
        value &= mask;
        // Two's-complement pattern of the field's width.
        int64_t v = bits == 32 ? int64_t(int32_t(uint32_t(value))) : int64_t(value);
        if (negative)
            v = bits == 32 ? int64_t(int32_t(0u - uint32_t(v))) : int64_t(0ull - uint64_t(v));
        return v;
    }

    // Decimal: the magnitude may reach 2^(bits-1) only for a negative number.
    const uint64_t limit = (1ull << (bits - 1)) - (negative ? 0 : 1);
    for (; i < n; ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        const uint64_t d = u - '0';
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    if (negative)
        return int64_t(0ull - value);
    return int64_t(value);
}

} // namespace

namespace IntegerText {

std::optional<int32_t> parse(const QString &text)
{
    const auto v = parseBits(text, 32);
    if (!v)
        return std::nullopt;
    return int32_t(*v);
}

std::optional<int64_t> parse64(const QString &text)
{
    return parseBits(text, 64);
}

QString invalidMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace IntegerText
