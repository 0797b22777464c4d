// Vector ASC.
#include "CaptureLines.h"

namespace Capture {
namespace Lines {

namespace {

bool ascTime(const Span &s, int64_t *us) { return scaledValue(s, 6, us); }

} // namespace

// A Vector ASC line.
namespace {

// "18FEF100x" (29 bits) or "123" (11 bits), hexadecimal or, after "base
// dec", decimal.
bool ascId(Span id, CanFrame *f, const AscState &st)
{
    f->extended = id.n > 1 && (id.p[id.n - 1] == 'x' || id.p[id.n - 1] == 'X');
    if (f->extended)
        --id.n;
    uint32_t v = 0;
    if (!(st.decimal ? decValue(id, 9, &v) : hexValue(id, 8, &v)))
        return false;
    if (v > (f->extended ? 0x1FFFFFFFu : 0x7FFu))
        return false;
    f->id = v;
    return true;
}

bool ascData(const Tokens &tk, int from, int n, CanFrame *f, const AscState &st)
{
    if (!st.decimal)
        return hexBytes(tk, from, n, f);
    if (tk.count < from + n)
        return false;
    for (int k = 0; k < n; ++k) {
        uint32_t b = 0;
        if (!decValue(tk[from + k], 3, &b) || b > 255)
            return false;
        f->data[k] = uint8_t(b);
    }
    return true;
}

constexpr uint32_t kFdEdl = 0x1000;    // a CAN FD frame
constexpr uint32_t kFdRemote = 0x0010; // a remote request (classic only)

// "<time> CANFD <channel> <dir> <id> [<name>] <brs> <esi> <dlc> <length>
// <data...> <duration> <bit count> <flags> <crc> ...": every frame of a CAN
// FD channel. The flags tell an FD frame (EDL) from a classic one and a
// remote request; a line without them is taken as FD, as before.
Line ascFdLine(CanFrame *f, const Tokens &tk, const AscState &st)
{
    if (!ascId(tk[4], f, st))
        return Line::Unreadable;
    int i = 5;
    auto bit = [](const Span &s) { return s.is("0") || s.is("1"); };
    if (i + 1 < tk.count && !(bit(tk[i]) && bit(tk[i + 1])))
        ++i; // the frame's symbolic name
    if (i + 3 >= tk.count || !bit(tk[i]) || !bit(tk[i + 1]))
        return Line::Unreadable;
    uint32_t dlc = 0, length = 0;
    if (!hexValue(tk[i + 2], 1, &dlc) || !decValue(tk[i + 3], 2, &length) || length > 64)
        return Line::Unreadable;
    const int data = i + 4;
    const int flagsAt = data + int(length) + 2;
    uint32_t flags = 0;
    if (flagsAt >= tk.count || !hexValue(tk[flagsAt], 8, &flags))
        return Line::Fd;
    if (flags & kFdEdl)
        return Line::Fd;
    f->remote = (flags & kFdRemote) != 0;
    f->dlc = uint8_t(dlc > 8 ? 8 : dlc);
    if (f->remote)
        return Line::Frame;
    if (int(length) < f->dlc || !ascData(tk, data, f->dlc, f, st))
        return Line::Unreadable;
    return Line::Frame;
}

} // namespace

Line ascLine(const char *p, const char *e, CanFrame *f, Tokens &tk, AscState &st, bool *strongMarker)
{
    tokenize(p, e, &tk);
    if (tk.count == 0)
        return Line::Ignored;
    int64_t t = 0;
    if (!ascTime(tk[0], &t)) {
        const Span &w = tk[0];
        if (w.n >= 2 && w.p[0] == '/' && w.p[1] == '/')
            return Line::Ignored;
        if (w.isNoCase("date") || w.isNoCase("begin") || w.isNoCase("end")) {
            if (strongMarker)
                *strongMarker = w.isNoCase("date") || (tk.count > 1 && tk[1].isNoCase("triggerblock"));
            return Line::Ignored;
        }
        if (w.isNoCase("base")) {
            if (tk.count > 1)
                st.decimal = tk[1].isNoCase("dec");
            for (int i = 2; i + 1 < tk.count; ++i)
                if (tk[i].isNoCase("timestamps"))
                    st.relative = tk[i + 1].isNoCase("relative");
            if (strongMarker)
                *strongMarker = true;
            return Line::Ignored;
        }
        if ((w.isNoCase("internal") || w.isNoCase("no")) && tk.count >= 3)
            return Line::Ignored; // "internal events logged"
        return Line::Unreadable;
    }
    if (st.relative) {
        // Saturating: differences of times stay within range.
        st.lastUs = t > kMaxTimeUs - st.lastUs ? kMaxTimeUs : st.lastUs + t;
        t = st.lastUs;
    }
    f->timestampUs = t;
    if (tk.count < 2)
        return Line::Ignored;
    if (tk[1].isNoCase("CANFD")) {
        if (tk.count > 2 && allDigits(tk[2]))
            tk.bus = tk[2];
        // "CANFD <channel> <dir> ErrorFrame ...": an error frame on a CAN FD channel.
        if (tk.count > 4 && allDigits(tk[2]) && tk[4].isNoCase("ErrorFrame")) {
            f->error = true;
            f->extended = true;
            return Line::Frame;
        }
        if (tk.count > 4 && allDigits(tk[2]) && (tk[3].is("Rx") || tk[3].is("Tx")))
            return ascFdLine(f, tk, st);
        for (int i = 2; i < tk.count; ++i)
            if (tk[i].is("Rx") || tk[i].is("Tx"))
                return Line::Fd;
        return Line::Ignored;
    }
    if (!allDigits(tk[1]))
        return Line::Ignored; // "Start of measurement", "SV: ...", "CAN 1 Status:..."
    tk.bus = tk[1];
    if (tk.count < 3)
        return Line::Ignored;
    if (tk[2].isNoCase("ErrorFrame")) {
        f->error = true;
        f->extended = true;
        return Line::Frame;
    }
    if (tk.count < 4 || !(tk[3].is("Rx") || tk[3].is("Tx")))
        return Line::Ignored; // statistics, status and other events of a channel
    f->direction = tk[3].is("Tx") ? 1 : 0;
    // A frame line from here on: what does not read is unreadable.
    if (!ascId(tk[2], f, st))
        return Line::Unreadable;
    if (tk.count < 5)
        return Line::Unreadable;
    if (tk[4].is("r")) {
        f->remote = true;
        if (tk.count > 5) {
            uint32_t n = 0;
            if (hexValue(tk[5], 1, &n) && n <= 8)
                f->dlc = uint8_t(n);
        }
        return Line::Frame;
    }
    if (!tk[4].is("d") || tk.count < 6)
        return Line::Unreadable;
    uint32_t n = 0;
    if (!hexValue(tk[5], 1, &n))
        return Line::Unreadable;
    f->dlc = uint8_t(n > 8 ? 8 : n); // a DLC of 9 to 15 carries 8 bytes
    if (!ascData(tk, 6, f->dlc, f, st))
        return Line::Unreadable;
    if (strongMarker)
        *strongMarker = true;
    return Line::Frame;
}

} // namespace Lines
} // namespace Capture
