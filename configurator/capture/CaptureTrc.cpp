// PEAK TRC, versions 1.x and 2.x.
#include "CaptureLines.h"

namespace Capture {
namespace Lines {

namespace {

// Identifier of a TRC line: more than 4 digits, or a value that does not
// fit 11 bits, is a 29-bit identifier.
bool trcId(const Span &s, CanFrame *f)
{
    uint32_t v = 0;
    if (!hexValue(s, 8, &v) || v > 0x1FFFFFFF)
        return false;
    f->id = v;
    f->extended = s.n > 4 || v > 0x7FF;
    return true;
}

bool isTrc1Type(const Span &s) { return s.is("Rx") || s.is("Tx") || s.is("Warng") || s.is("Error"); }

} // namespace

// PEAK TRC 1.x: "     1)      1059.9  Rx     18FEF100  8  01 02 ..."; 1.0
// without the type, 1.2 and 1.3 with a bus number and a reserved "-".
Line trc1Line(const char *p, const char *e, CanFrame *f, Tokens &tk)
{
    tokenize(p, e, &tk);
    if (tk.count == 0)
        return Line::Ignored;
    if (tk[0].p[0] == ';')
        return Line::Ignored;
    const Span &num = tk[0];
    if (num.n < 2 || num.p[num.n - 1] != ')' || !allDigits(Span{num.p, num.n - 1}))
        return Line::Unreadable;
    if (tk.count < 2 || !scaledValue(tk[1], 3, &f->timestampUs))
        return Line::Unreadable;
    int i = 2;
    if (i + 1 < tk.count && allDigits(tk[i]) && isTrc1Type(tk[i + 1]))
        tk.bus = tk[i++]; // 1.2 and 1.3
    if (i < tk.count && isTrc1Type(tk[i])) {
        if (tk[i].is("Warng"))
            return Line::Ignored;
        if (tk[i].is("Error")) {
            f->error = true;
            f->extended = true;
            return Line::Frame;
        }
        ++i;
    }
    // 1.0 has no type column: an error warning has the identifier FFFFFFFF
    // and an error frame the word ERROR before its data.
    if (i < tk.count && tk[i].is("FFFFFFFF"))
        return Line::Ignored;
    if (i >= tk.count || !trcId(tk[i], f))
        return Line::Unreadable;
    ++i;
    if (i < tk.count && tk[i].is("-"))
        ++i;
    uint32_t n = 0;
    if (i >= tk.count || !decValue(tk[i], 2, &n) || n > 8)
        return Line::Unreadable;
    f->dlc = uint8_t(n);
    ++i;
    if (i < tk.count && tk[i].is("ERROR")) {
        f->error = true;
        f->extended = true;
        return Line::Frame;
    }
    if (i < tk.count && tk[i].is("RTR")) {
        f->remote = true;
        return i + 1 == tk.count ? Line::Frame : Line::Unreadable;
    }
    if (tk.count != i + int(n) || !hexBytes(tk, i, int(n), f))
        return Line::Unreadable;
    return Line::Frame;
}

// PEAK TRC 2.x: "      1         1.000 DT 18FEF100 Rx 8  01 02 ...", its
// columns named by ";$COLUMNS=" (2.1 and later; 2.0 has a fixed order).
Line trc2Line(const char *p, const char *e, CanFrame *f, Tokens &tk, const Trc2State &st)
{
    tokenize(p, e, &tk);
    if (tk.count == 0)
        return Line::Ignored;
    if (tk[0].p[0] == ';')
        return Line::Ignored;
    const std::string &cols = st.columns;
    int typeAt = -1;
    for (size_t c = 0; c < cols.size(); ++c)
        if (cols[c] == 'T')
            typeAt = int(c);
    if (tk.count < 3 || !allDigits(tk[0]) || !scaledValue(tk[1], 3, &f->timestampUs))
        return Line::Unreadable;
    const Span type = typeAt >= 0 && typeAt < tk.count ? tk[typeAt] : Span{};
    const size_t busAt = cols.find('B');
    if (busAt != std::string::npos && int(busAt) < tk.count && allDigits(tk[int(busAt)]))
        tk.bus = tk[int(busAt)];
    if (type.is("ST") || type.is("EC") || type.is("EV"))
        return Line::Ignored;
    if (type.is("FD") || type.is("FB") || type.is("FE") || type.is("BI"))
        return Line::Fd;
    if (type.is("ER")) {
        f->error = true;
        f->extended = true;
        return Line::Frame;
    }
    if (!type.is("DT") && !type.is("RR"))
        return Line::Unreadable;
    f->remote = type.is("RR");
    int length = -1, dlc = -1;
    int i = 0;
    bool idSeen = false;
    for (char c : cols) {
        if (c == 'D') {
            const int n = length >= 0 ? length : dlc;
            if (n < 0 || n > 8)
                return Line::Unreadable;
            f->dlc = uint8_t(n);
            if (f->remote)
                return i == tk.count && idSeen ? Line::Frame : Line::Unreadable;
            if (tk.count != i + n || !hexBytes(tk, i, n, f))
                return Line::Unreadable;
            return idSeen ? Line::Frame : Line::Unreadable;
        }
        if (i >= tk.count)
            return Line::Unreadable;
        const Span &s = tk[i++];
        uint32_t v = 0;
        switch (c) {
        case 'I':
            if (!trcId(s, f))
                return Line::Unreadable;
            idSeen = true;
            break;
        case 'd':
            if (!s.is("Rx") && !s.is("Tx"))
                return Line::Unreadable;
            f->direction = s.is("Tx") ? 1 : 0;
            break;
        case 'L':
            if (!decValue(s, 2, &v))
                return Line::Unreadable;
            length = int(v);
            break;
        case 'l':
            if (!decValue(s, 2, &v))
                return Line::Unreadable;
            dlc = int(v);
            break;
        default: // N, O, T, B, R: read above or not needed
            break;
        }
    }
    // Columns without data (a remote request in a layout ending before D).
    if (f->remote && idSeen) {
        const int n = length >= 0 ? length : dlc;
        f->dlc = uint8_t(n >= 0 && n <= 8 ? n : 0);
        return i == tk.count ? Line::Frame : Line::Unreadable;
    }
    return Line::Unreadable;
}

} // namespace Lines
} // namespace Capture
