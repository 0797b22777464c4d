#include "SignalCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace SignalCodec {

namespace {

constexpr uint64_t lowMask(int bits)
{
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

bool readable(const Dbc::Signal &s)
{
    return s.length >= 1 && s.length <= 64 && s.startBit >= 0;
}

// Sign-extended value of the low `length` bits.
int64_t signExtended(uint64_t raw, int length)
{
    if (length >= 64)
        return int64_t(raw);
    const uint64_t sign = uint64_t(1) << (length - 1);
    raw &= lowMask(length);
    return int64_t((raw ^ sign) - sign);
}

bool isFloatValue(const Dbc::Signal &s)
{
    return (s.valueType == Dbc::ValueType::Float && s.length == 32) ||
           (s.valueType == Dbc::ValueType::Double && s.length == 64);
}

// A millionth of a step: what a physical value may stray past the DBC
// range from the rounding of factor * raw + offset alone.
double rangeTolerance(const Dbc::Signal &s)
{
    return std::fabs(s.factor) * 1e-6;
}

} // namespace

const char *validityName(Validity v)
{
    switch (v) {
    case Validity::Valid: return "valid";
    case Validity::Missing: return "missing";
    case Validity::OtherMultiplex: return "other multiplex";
    case Validity::NotAvailable: return "not available";
    case Validity::Error: return "error";
    case Validity::OutOfRange: return "out of range";
    }
    return "";
}

QVector<int> bitPositions(const Dbc::Signal &s)
{
    QVector<int> positions;
    if (s.length <= 0 || s.startBit < 0)
        return positions;
    positions.reserve(s.length);
    if (s.byteOrder == Dbc::ByteOrder::Intel) {
        for (int i = 0; i < s.length; ++i)
            positions.append(s.startBit + i);
    } else {
        // From the most significant bit: down within a byte, then to bit 7
        // of the next byte.
        int pos = s.startBit;
        for (int i = 0; i < s.length; ++i) {
            positions.append(pos);
            pos = (pos % 8 == 0) ? pos + 15 : pos - 1;
        }
        std::reverse(positions.begin(), positions.end());
    }
    return positions;
}

// Both directions walk the bits a byte at a time, in the order
// bitPositions gives them, without building the list.
bool extractRaw(const Dbc::Signal &s, const uint8_t *bytes, int size, uint64_t *raw)
{
    *raw = 0;
    if (!readable(s))
        return false;
    uint64_t v = 0;
    int left = s.length;
    if (s.byteOrder == Dbc::ByteOrder::Intel) {
        int byte = s.startBit / 8, bit = s.startBit % 8, shift = 0;
        while (left > 0) {
            if (byte >= size)
                return false;
            const int n = std::min(8 - bit, left);
            v |= uint64_t((bytes[byte] >> bit) & lowMask(n)) << shift;
            shift += n;
            left -= n;
            ++byte;
            bit = 0;
        }
    } else {
        // Most significant bits first: the start bit and those below it,
        // then the next byte from bit 7 down.
        int byte = s.startBit / 8, top = s.startBit % 8;
        while (left > 0) {
            if (byte >= size)
                return false;
            const int n = std::min(top + 1, left);
            v = (v << n) | ((bytes[byte] >> (top + 1 - n)) & lowMask(n));
            left -= n;
            ++byte;
            top = 7;
        }
    }
    *raw = v;
    return true;
}

bool extractRaw(const Dbc::Signal &s, const QByteArray &bytes, uint64_t *raw)
{
    return extractRaw(s, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()), raw);
}

double rawAsNumber(const Dbc::Signal &s, uint64_t raw)
{
    if (s.length <= 0)
        return 0;
    raw &= lowMask(s.length);
    if (s.valueType == Dbc::ValueType::Float && s.length == 32) {
        const uint32_t bits = uint32_t(raw);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return double(f);
    }
    if (s.valueType == Dbc::ValueType::Double && s.length == 64) {
        double d;
        std::memcpy(&d, &raw, sizeof d);
        return d;
    }
    if (s.valueType == Dbc::ValueType::Signed)
        return double(signExtended(raw, std::min(s.length, 64)));
    return double(raw);
}

QString rawText(const Dbc::Signal &s, uint64_t raw)
{
    if (s.length <= 0)
        return QStringLiteral("0");
    raw &= lowMask(s.length);
    if (s.valueType == Dbc::ValueType::Signed)
        return QString::number(qint64(signExtended(raw, std::min(s.length, 64))));
    return QString::number(quint64(raw));
}

double physical(const Dbc::Signal &s, uint64_t raw)
{
    return s.factor * rawAsNumber(s, raw) + s.offset;
}

bool isNotAvailable(int length, uint64_t raw)
{
    // One bit has no room for a code: both values are data.
    if (length <= 1 || length > 64)
        return false;
    raw &= lowMask(length);
    switch (length) {
    case 8: return raw == 0xFF;
    case 16: return raw >= 0xFF00;
    case 32: return raw >= 0xFF000000u;
    default: return raw == lowMask(length);
    }
}

bool isErrorIndicator(int length, uint64_t raw)
{
    if (length <= 0 || length > 64)
        return false;
    raw &= lowMask(length);
    switch (length) {
    case 2: return raw == 2;
    case 8: return raw == 0xFE;
    case 16: return raw >= 0xFE00 && raw <= 0xFEFF;
    case 32: return raw >= 0xFE000000u && raw <= 0xFEFFFFFFu;
    default: return false;
    }
}

bool hasRange(const Dbc::Signal &s)
{
    return s.maximum > s.minimum;
}

Validity validity(const Dbc::Message &m, const Dbc::Signal &s, const uint8_t *bytes, int size)
{
    uint64_t raw = 0;
    if (!extractRaw(s, bytes, size, &raw))
        return Validity::Missing;
    if (!s.multiplex.isEmpty() || !m.extendedMultiplex().isEmpty()) {
        bool cutShort = false;
        const auto value = [&](const Dbc::Signal &mux, uint64_t *v) {
            uint64_t selector = 0;
            if (!extractRaw(mux, bytes, size, &selector)) {
                cutShort = true;
                return false;
            }
            *v = mux.valueType == Dbc::ValueType::Signed ? uint64_t(signExtended(selector, mux.length)) : selector;
            return true;
        };
        if (!m.isSelected(s, value))
            return cutShort ? Validity::Missing : Validity::OtherMultiplex;
    }
    if (s.valueType == Dbc::ValueType::Unsigned) {
        if (isNotAvailable(s.length, raw))
            return Validity::NotAvailable;
        if (isErrorIndicator(s.length, raw))
            return Validity::Error;
    }
    if (hasRange(s)) {
        const double v = physical(s, raw);
        const double tol = rangeTolerance(s);
        if (!(v >= s.minimum - tol && v <= s.maximum + tol))
            return Validity::OutOfRange;
    }
    return Validity::Valid;
}

uint64_t rawFromPhysical(const Dbc::Signal &s, double value)
{
    if (s.length <= 0)
        return 0;
    if (std::isnan(value))
        return notAvailableRaw(s);
    if (hasRange(s))
        value = std::clamp(value, s.minimum, s.maximum);
    if (isFloatValue(s)) {
        const double number = s.factor != 0 ? (value - s.offset) / s.factor : 0;
        if (s.length == 32) {
            const float f = float(number);
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            return bits;
        }
        uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        return bits;
    }

    const int length = std::min(s.length, 64);
    const bool isSigned = s.valueType == Dbc::ValueType::Signed;
    // The raw bounds as exact doubles: -2^(n-1) .. 2^(n-1)-1 or 0 .. 2^n-1.
    const double lo = isSigned ? -std::ldexp(1.0, length - 1) : 0.0;
    const double hiExcl = isSigned ? std::ldexp(1.0, length - 1) : std::ldexp(1.0, length);

    double r = s.factor != 0 ? (value - s.offset) / s.factor : 0;
    r = std::round(r); // halves away from zero
    if (hasRange(s) && s.factor != 0) {
        // Whole steps inside the range, so that the value read back is in it.
        double a = (s.minimum - s.offset) / s.factor, b = (s.maximum - s.offset) / s.factor;
        if (a > b)
            std::swap(a, b);
        const double first = std::ceil(a - 1e-6), last = std::floor(b + 1e-6);
        if (first <= last)
            r = std::clamp(r, first, last);
    }
    if (!(r >= lo))
        r = lo;
    if (r >= hiExcl) {
        // The largest value the bits hold.
        return isSigned ? lowMask(length - 1) : lowMask(length);
    }
    if (isSigned)
        return uint64_t(int64_t(r)) & lowMask(length);
    return uint64_t(r);
}

uint64_t notAvailableRaw(const Dbc::Signal &s)
{
    return s.length <= 0 ? 0 : lowMask(s.length);
}

void insertRaw(const Dbc::Signal &s, uint64_t raw, uint8_t *bytes, int size)
{
    if (!readable(s))
        return;
    raw &= lowMask(s.length);
    int left = s.length;
    if (s.byteOrder == Dbc::ByteOrder::Intel) {
        int byte = s.startBit / 8, bit = s.startBit % 8;
        while (left > 0 && byte < size) {
            const int n = std::min(8 - bit, left);
            const uint8_t mask = uint8_t(lowMask(n) << bit);
            bytes[byte] = uint8_t((bytes[byte] & ~mask) | ((uint8_t(raw & lowMask(n)) << bit) & mask));
            raw >>= n;
            left -= n;
            ++byte;
            bit = 0;
        }
    } else {
        int byte = s.startBit / 8, top = s.startBit % 8;
        while (left > 0 && byte < size) {
            const int n = std::min(top + 1, left);
            const int low = top + 1 - n;
            const uint8_t mask = uint8_t(lowMask(n) << low);
            const uint8_t part = uint8_t((raw >> (left - n)) & lowMask(n));
            bytes[byte] = uint8_t((bytes[byte] & ~mask) | ((part << low) & mask));
            left -= n;
            ++byte;
            top = 7;
        }
    }
}

void insertRaw(const Dbc::Signal &s, uint64_t raw, QByteArray *bytes)
{
    insertRaw(s, raw, reinterpret_cast<uint8_t *>(bytes->data()), int(bytes->size()));
}

} // namespace SignalCodec
