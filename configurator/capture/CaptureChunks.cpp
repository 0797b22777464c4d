#include "CaptureChunks.h"

#include <cstring>

namespace Capture {
namespace Chunks {

using namespace Lines;

bool formatReadsApart(Format f)
{
    switch (f) {
    case Format::CandumpLog:
    case Format::CandumpText:
    case Format::PeakTrc1:
    case Format::PeakTrc2:
    case Format::VectorAsc:
        return true;
    case Format::VectorBlf:
    case Format::Mf4:
    case Format::Unknown:
        break;
    }
    return false;
}

namespace {

// "base" in any case anywhere: more than the lines that start with it, which
// only sends a few more chunks the ordered way.
bool holdsBase(const char *p, size_t n)
{
    for (size_t i = 0; i + 4 <= n; ++i)
        if ((p[i] | 0x20) == 'b' && startsWithNoCase(p + i, 4, "base"))
            return true;
    return false;
}

} // namespace

bool canRunApart(const Chunk &c)
{
    if (!formatReadsApart(c.format))
        return false;
    if (c.format == Format::PeakTrc1 || c.format == Format::PeakTrc2)
        return std::memchr(c.data.data(), ';', c.size) == nullptr;
    if (c.format == Format::VectorAsc)
        return !c.asc.relative && !holdsBase(c.data.data(), c.size);
    return true;
}

namespace {

Line parseLine(Format format, const char *p, const char *e, CanFrame *f, Tokens &tk, const Trc2State &trc2,
               AscState &asc)
{
    switch (format) {
    case Format::CandumpLog:
        return p == e ? Line::Ignored : candumpLog(p, e, f, tk);
    case Format::CandumpText:
        return p == e ? Line::Ignored : candumpText(p, e, f, tk);
    case Format::PeakTrc1:
        return trc1Line(p, e, f, tk);
    case Format::PeakTrc2:
        return trc2Line(p, e, f, tk, trc2);
    case Format::VectorAsc:
        return ascLine(p, e, f, tk, asc, nullptr);
    default:
        break;
    }
    return Line::Unreadable;
}

} // namespace

void parse(Chunk &c)
{
    c.items.clear();
    c.lines = 0;
    Tokens tk;
    AscState asc = c.asc; // no line of the chunk changes it (canRunApart)
    const char *base = c.data.data();
    const char *p = base;
    const char *end = base + c.size;
    int32_t index = 0;
    for (;; ++index) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl)
            break;
        const char *lineStart = p;
        p = nl + 1;
        Item it;
        it.index = index;
        if (index == 0 && c.overlongStart) {
            it.kind = Line::Unreadable;
            c.items.push_back(it);
            continue;
        }
        const char *e = nl;
        if (e > lineStart && e[-1] == '\r')
            --e;
        if (e - lineStart > CaptureReader::kMaxLineLength) {
            it.kind = Line::Unreadable;
            c.items.push_back(it);
            continue;
        }
        const char *q = lineStart;
        while (q < e && isBlank(*q))
            ++q;
        if (q == e)
            continue;
        if (*lineStart == '\t' && *q != '(' && c.format == Format::CandumpText)
            continue;
        it.kind = parseLine(c.format, q, e, &it.frame, tk, c.trc2, asc);
        if (it.kind == Line::Ignored)
            continue;
        if (it.kind == Line::Frame) {
            it.untimed = tk.untimed;
            if (tk.bus.n > 0) {
                it.busAt = int32_t(tk.bus.p - base);
                it.busSize = tk.bus.n;
            }
        }
        c.items.push_back(it);
    }
    c.lines = index;
}

} // namespace Chunks
} // namespace Capture
