// Linux can-utils' candump: the log form (-l) and the text form.
#include "CaptureLines.h"

namespace Capture {
namespace Lines {

namespace {

// Linux can-utils' socketcan error flag in the identifier of an error frame.
constexpr uint32_t kCanErrFlag = 0x20000000;

// Sets the identifier from its text: up to 3 digits 11-bit, more 29-bit.
bool candumpId(const Span &s, CanFrame *f)
{
    uint32_t v = 0;
    if (!hexValue(s, 8, &v))
        return false;
    if (s.n <= 3) {
        if (v > 0x7FF)
            return false;
        f->extended = false;
    } else {
        if (v & kCanErrFlag) {
            f->error = true;
            v &= 0x1FFFFFFF;
        } else if (v > 0x1FFFFFFF) {
            return false;
        }
        f->extended = true;
    }
    f->id = v;
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// n digits at p as a number; false when they are not all digits.
bool fixedDigits(const char *p, const char *e, int n, int *value)
{
    if (e - p < n)
        return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(p[i]))
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// The fraction ".123456" at p (optional), in microseconds; p moves past it.
void fraction(const char *&p, const char *e, int64_t *us)
{
    int64_t frac = 0;
    int fd = 0;
    if (p < e && *p == '.') {
        ++p;
        while (p < e && isDigit(*p)) {
            if (fd < 6) {
                frac = frac * 10 + (*p - '0');
                ++fd;
            }
            ++p;
        }
    }
    for (; fd < 6; ++fd)
        frac *= 10;
    *us = frac;
}

// "(1700000000.123456)", and "(2023-11-14 22:13:20.123456)" of -tA (local
// time, taken as it stands: only differences matter) at p; *p moves past it.
// The short forms of -td and -tz ("(000.123456)") read as the first.
bool candumpTime(const char *&p, const char *e, int64_t *us)
{
    if (p == e || *p != '(')
        return false;
    ++p;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (e - p >= 19 && p[4] == '-' && fixedDigits(p, e, 4, &year) && fixedDigits(p + 5, e, 2, &month) && p[7] == '-'
        && fixedDigits(p + 8, e, 2, &day) && p[10] == ' ' && fixedDigits(p + 11, e, 2, &hour) && p[13] == ':'
        && fixedDigits(p + 14, e, 2, &minute) && p[16] == ':' && fixedDigits(p + 17, e, 2, &second)) {
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
            return false;
        p += 19;
        int64_t frac = 0;
        fraction(p, e, &frac);
        if (p == e || *p != ')')
            return false;
        ++p;
        const int64_t sec = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
        *us = sec * 1000000 + frac;
        return true;
    }
    int64_t sec = 0;
    int digits = 0;
    while (p < e && isDigit(*p)) {
        if (++digits > 12)
            return false;
        sec = sec * 10 + (*p++ - '0');
    }
    if (digits == 0)
        return false;
    int64_t frac = 0;
    fraction(p, e, &frac);
    if (p == e || *p != ')')
        return false;
    ++p;
    *us = sec * 1000000 + frac;
    return true;
}

} // namespace

// "(1700000000.123456) can0 18FEF100#0102030405060708", byte by byte: this
// is the hot path of large captures.
Line candumpLog(const char *p, const char *e, CanFrame *f, Tokens &tk)
{
    tk.bus = Span{};
    tk.untimed = false;
    if (!candumpTime(p, e, &f->timestampUs))
        return Line::Unreadable;
    if (p == e || !isBlank(*p))
        return Line::Unreadable;
    while (p < e && isBlank(*p))
        ++p;
    const char *iface = p;
    while (p < e && !isBlank(*p))
        ++p;
    if (p == iface || p == e)
        return Line::Unreadable;
    tk.bus = Span{iface, int(p - iface)};
    while (p < e && isBlank(*p))
        ++p;
    // Identifier up to '#'.
    uint32_t id = 0;
    int digits = 0;
    while (p < e && *p != '#') {
        const int d = hexDigit(*p);
        if (d < 0 || ++digits > 8)
            return Line::Unreadable;
        id = (id << 4) | uint32_t(d);
        ++p;
    }
    if (p == e || digits == 0)
        return Line::Unreadable;
    ++p; // '#'
    if (digits <= 3) {
        if (id > 0x7FF)
            return Line::Unreadable;
        f->extended = false;
    } else {
        if (id & kCanErrFlag) {
            f->error = true;
            id &= 0x1FFFFFFF;
        } else if (id > 0x1FFFFFFF) {
            return Line::Unreadable;
        }
        f->extended = true;
    }
    f->id = id;
    bool fd = false;
    if (p < e && *p == '#') {
        fd = true; // "##<flags><data>"
        ++p;
        if (p == e || hexDigit(*p) < 0)
            return Line::Unreadable;
        ++p;
        int n = 0;
        while (p < e && !isBlank(*p)) {
            if (hexDigit(*p) < 0 || ++n > 128)
                return Line::Unreadable;
            ++p;
        }
        if (n % 2)
            return Line::Unreadable;
    } else if (p < e && (*p == 'R' || *p == 'r')) {
        f->remote = true;
        ++p;
        if (p < e && isDigit(*p)) {
            f->dlc = uint8_t(*p - '0');
            if (f->dlc > 8)
                return Line::Unreadable;
            ++p;
        }
    } else {
        int n = 0;
        while (p < e && !isBlank(*p) && *p != '_') {
            if (p + 1 >= e || n == 8)
                return Line::Unreadable;
            const int hi = hexDigit(p[0]), lo = hexDigit(p[1]);
            if (hi < 0 || lo < 0)
                return Line::Unreadable;
            f->data[n++] = uint8_t((hi << 4) | lo);
            p += 2;
        }
        f->dlc = uint8_t(n);
        if (p < e && *p == '_') { // "_D": the raw DLC of an 8-byte frame
            ++p;
            if (p == e || hexDigit(*p) < 0 || n != 8)
                return Line::Unreadable;
            ++p;
        }
    }
    // Nothing more, or a direction flag " R" / " T".
    if (p < e) {
        if (!isBlank(*p))
            return Line::Unreadable;
        while (p < e && isBlank(*p))
            ++p;
        if (p < e) {
            if (*p != 'R' && *p != 'T')
                return Line::Unreadable;
            f->direction = *p == 'T' ? 1 : 0;
            ++p;
            while (p < e && isBlank(*p))
                ++p;
            if (p != e)
                return Line::Unreadable;
        }
    }
    return fd ? Line::Fd : Line::Frame;
}

// "(1700000000.123456)  can0  18FEF100   [8]  01 02 03 04 05 06 07 08", with
// the variants of -x (" RX - - "), -a (" '....'"), -8 ("{9}": the raw DLC),
// error frames, and without a timestamp (candump's default).
Line candumpText(const char *p, const char *e, CanFrame *f, Tokens &tk)
{
    const bool timed = p < e && *p == '(';
    if (timed) {
        if (!candumpTime(p, e, &f->timestampUs))
            return Line::Unreadable;
        if (p == e || !isBlank(*p))
            return Line::Unreadable;
    }
    tokenize(p, e, &tk);
    tk.untimed = !timed;
    if (tk.count > 0)
        tk.bus = tk[0];
    int i = 1; // after the interface
    if (tk.count > 4 && (tk[1].is("RX") || tk[1].is("TX")))
        i = 4;
    if (tk.count < i + 2)
        return Line::Unreadable;
    if (!candumpId(tk[i], f))
        return Line::Unreadable;
    const Span &len = tk[i + 1];
    uint32_t n = 0;
    if (len.n == 3 && len.p[0] == '{' && len.p[2] == '}') {
        // The raw DLC: 9 to 15 carry 8 bytes in classic CAN.
        if (!hexValue(Span{len.p + 1, 1}, 1, &n))
            return Line::Unreadable;
        n = n > 8 ? 8 : n;
    } else if (len.n < 3 || len.p[0] != '[' || len.p[len.n - 1] != ']') {
        return Line::Unreadable;
    } else {
        const Span inner{len.p + 1, len.n - 2};
        if (!decValue(inner, 2, &n))
            return Line::Unreadable;
        if (inner.n == 2)
            return n <= 64 ? Line::Fd : Line::Unreadable; // FD lengths are printed with two digits
    }
    if (n > 8)
        return Line::Unreadable;
    f->dlc = uint8_t(n);
    const int data = i + 2;
    if (tk.count == data + 2 && tk[data].is("remote") && tk[data + 1].is("request")) {
        f->remote = true;
        return Line::Frame;
    }
    if (!hexBytes(tk, data, int(n), f))
        return Line::Unreadable;
    const int rest = data + int(n);
    if (rest < tk.count && !(tk[rest].n > 0 && tk[rest].p[0] == '\'') && !(f->error && tk[rest].is("ERRORFRAME")))
        return Line::Unreadable;
    if (tk.overflow && !f->error)
        return Line::Unreadable;
    return Line::Frame;
}

} // namespace Lines
} // namespace Capture
