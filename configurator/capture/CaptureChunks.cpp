/*
 * Cuts the text of a capture into chunks of whole lines, so that several chunks can be parsed at
 * once. Chunks come in two ways: Feed reads a device in order and carries a cut last line over to
 * the next chunk, while readBlock reads at an offset and marks the cut lines at both edges of its
 * block. A chunk is parsed apart only when canRunApart finds that its lines neither need nor
 * change state of other lines. parse then turns lines into items, and prepareFor hands their J1939
 * frames to a consumer. Feed's buffers circulate: next() gives one out, recycle() takes it back.
 */
#include "CaptureChunks.h"
#include "PositionedRead.h"

#include <QBuffer>
#include <QFileDevice>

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
    // Setting bit 0x20 folds case ('B' 0x42 becomes 'b' 0x62), so the full comparison runs only at
    // likely places.
    for (size_t i = 0; i + 4 <= n; ++i)
        if ((p[i] | 0x20) == 'b' && startsWithNoCase(p + i, 4, "base"))
            return true;
    return false;
}

} // namespace

// The format alone does not decide. In an ASC file relative times add up from line to line, and a
// "base" line changes how the lines after it read; a PEAK chunk holding any ';' is refused as
// well.
bool canRunApart(const Chunk &c)
{
    if (!formatReadsApart(c.format))
        return false;
    const char *p = c.data.data() + c.begin;
    const size_t n = c.size - c.begin;
    if (c.format == Format::PeakTrc1 || c.format == Format::PeakTrc2)
        return std::memchr(p, ';', n) == nullptr;
    if (c.format == Format::VectorAsc)
        return !c.asc.relative && !holdsBase(p, n);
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

// Needs canRunApart(c) and a '\n' at the end of the last line; text after the last '\n' is not
// parsed. Blank and ignored lines leave no item but still count: "a\n\nb\n" gives lines = 3 and,
// when both texts are frames, items with index 0 and 2.
void parse(Chunk &c)
{
    c.items.clear();
    c.buses.clear();
    c.lines = 0;
    int lastBus = -1;
    // The index of the bus a line names in the chunk's table, added when new.
    auto busIndex = [&](const char *p, int n) -> int {
        // The bus found last is tried first, which spares the search while one bus sends several
        // lines in a row.
        if (lastBus >= 0) {
            const BusName &b = c.buses[size_t(lastBus)];
            if (b.size == n && std::memcmp(c.data.data() + b.at, p, size_t(n)) == 0)
                return lastBus;
        }
        for (size_t i = 0; i < c.buses.size(); ++i) {
            const BusName &b = c.buses[i];
            if (b.size == n && std::memcmp(c.data.data() + b.at, p, size_t(n)) == 0)
                return lastBus = int(i);
        }
        // The table is full: the item then records where the name stands in the chunk. The limit
        // also bounds the linear search above.
        if (c.buses.size() >= size_t(kMaxChunkBuses))
            return Item::kBusBySpan;
        // Only the position of the name is kept, so c.data must stay unchanged for as long as the
        // names are used.
        c.buses.push_back(BusName{int32_t(p - c.data.data()), n});
        return lastBus = int(c.buses.size() - 1);
    };
    Tokens tk;
    AscState asc = c.asc; // no line of the chunk changes it (canRunApart)
    const char *base = c.data.data();
    const char *p = base + c.begin;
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
        // The start of this line was dropped as too long; what stands here is its tail, which must
        // not be read as a line of its own.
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
        // Such a line is passed over and not counted as unreadable. Lines indented by spaces still
        // go to the parser.
        if (*lineStart == '\t' && *q != '(' && c.format == Format::CandumpText)
            continue;
        it.kind = parseLine(c.format, q, e, &it.frame, tk, c.trc2, asc);
        if (it.kind == Line::Ignored)
            continue;
        if (it.kind == Line::Frame) {
            it.untimed = tk.untimed;
            if (tk.bus.n > 0) {
                it.bus = int16_t(busIndex(tk.bus.p, tk.bus.n));
                if (it.bus == Item::kBusBySpan) {
                    it.busAt = int32_t(tk.bus.p - base);
                    it.busSize = tk.bus.n;
                }
            }
        }
        c.items.push_back(it);
    }
    c.lines = index;
}

// The channel of the frames handed on is an index into this chunk's own bus table, not one for the
// whole file. When a bus did not fit the table, whole becomes false, the consumer is not called
// and the counts stop midway, so they must not be used.
void prepareFor(Chunk &c, ChunkConsumer *consumer)
{
    c.j1939.clear();
    c.unreadableAt.clear();
    c.skipped = SkipCounts();
    c.untimed = 0;
    c.whole = true;
    for (const Item &it : c.items) {
        switch (it.kind) {
        case Line::Unreadable: c.unreadableAt.push_back(it.index); break;
        case Line::Fd: ++c.skipped.fd; break;
        case Line::Frame:
            if (it.bus == Item::kBusBySpan) {
                c.whole = false;
                return;
            }
            if (it.untimed)
                ++c.untimed;
            if (c.skipped.count(it.frame)) {
                c.j1939.push_back(it.frame);
                c.j1939.back().channel = it.bus;
            }
            break;
        case Line::Ignored: break;
        }
    }
    consumer->prepare(c.j1939, &c.work);
}

// c.data must have room for c.length bytes. The block may start and end inside a line: for
// "AB\nline1\nli" firstEnd is 2, begin 3 and size 9, so only "line1" is parsed here. begin and
// size are set only when got > 0 and firstEnd is not -1.
void readBlock(Chunk &c, void *handle, ChunkConsumer *consumer)
{
    c.parsed = false;
    c.items.clear();
    c.lines = 0;
    c.got = readAt(handle, c.offset, c.data.data(), c.length, &c.readError);
    if (c.got <= 0)
        return;
    const char *base = c.data.data();
    const char *first = static_cast<const char *>(std::memchr(base, '\n', size_t(c.got)));
    c.firstEnd = first ? first - base : -1;
    if (!first)
        return;
    // Ends without a bounds check because a '\n' is known to be in the block.
    const char *last = base + c.got;
    while (*--last != '\n') {
    }
    c.begin = size_t(first + 1 - base);
    c.size = size_t(last + 1 - base);
    c.overlongStart = false;
    if (c.begin == c.size || !canRunApart(c))
        return;
    parse(c);
    if (consumer)
        prepareFor(c, consumer);
    else
        c.whole = false;
    c.parsed = true;
}

// readOne uses these members without the lock, so this may only be called while nothing is being
// read. The carry must not exceed kMaxLineLength, the room spare() adds for it.
void Feed::resume(int64_t done, std::vector<char> carry, bool overlong)
{
    m_done = done;
    m_carry = std::move(carry);
    m_overlong = overlong;
}

// Other devices, such as sockets and processes, depend on the event handling of the thread they
// live in. Null gives false.
bool readsOnAnyThread(QIODevice *device)
{
    return qobject_cast<QFileDevice *>(device) || qobject_cast<QBuffer *>(device);
}

// At least two chunks, so that one can be filled while the caller holds the other. isSequential()
// is asked once here, which keeps next() off the device while the feed's thread reads from it.
Feed::Feed(QIODevice *src, size_t chunkBytes, size_t chunks, bool ownThread,
           std::function<int64_t(int64_t)> consumed)
    : m_src(src), m_chunkBytes(chunkBytes), m_maxChunks(chunks < 2 ? 2 : chunks), m_consumed(std::move(consumed)),
      m_sequential(src->isSequential())
{
    if (ownThread)
        m_thread = std::thread([this] { run(); });
}

Feed::~Feed()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

// Notifying under the lock prevents a lost wakeup: a waiter that tested m_stop just before it was
// set is already asleep when the lock is gained. A read under way is not interrupted.
void Feed::stop()
{
    m_stop.store(true, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

void Feed::recycle(std::unique_ptr<Chunk> c)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spare.push_back(std::move(c));
    m_changed.notify_all();
}

// Blocks while all m_maxChunks chunks are in use, which bounds the memory when parsing is slower
// than reading. Without an own thread the caller itself waits here, so it must not hold all of
// them when it calls next(), unless another thread recycles one.
std::unique_ptr<Chunk> Feed::spare()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
        return !m_spare.empty() || m_made < m_maxChunks || m_stop.load(std::memory_order_relaxed);
    });
    if (m_stop.load(std::memory_order_relaxed))
        return nullptr;
    if (!m_spare.empty()) {
        std::unique_ptr<Chunk> c = std::move(m_spare.back());
        m_spare.pop_back();
        return c;
    }
    // Counted under the lock, so the limit holds; the large allocation then runs without it.
    ++m_made;
    lock.unlock();
    auto c = std::make_unique<Chunk>();
    c->data.resize(m_chunkBytes + CaptureReader::kMaxLineLength + 1);
    return c;
}

// A chunk may come with size 0 when no line ended in it; its bytes then wait in m_carry. At
// State::End an unterminated last line is still in m_carry.
Feed::State Feed::readOne(std::unique_ptr<Chunk> *out, const std::function<void()> &beforeWait)
{
    for (;;) {
        if (m_stop.load(std::memory_order_relaxed))
            return State::Stopped;
        std::unique_ptr<Chunk> c = spare();
        if (!c)
            return State::Stopped;
        c->begin = 0;
        const size_t kept = m_carry.size();
        if (kept)
            std::memcpy(c->data.data(), m_carry.data(), kept);
        const qint64 got = m_src->read(c->data.data() + kept, qint64(m_chunkBytes));
        if (got <= 0) {
            recycle(std::move(c));
            if (got < 0) {
                if (m_src->isSequential() && m_src->atEnd())
                    return State::End; // a closed pipe ends this way
                m_error = m_src->errorString();
                return State::Error;
            }
            // Zero bytes mean the end for a file, but for a pipe only that nothing has arrived
            // yet.
            if (!m_src->isSequential() || m_src->atEnd())
                return State::End;
            if (beforeWait)
                beforeWait(); // what came so far is handed on before waiting for more
            if (!m_src->waitForReadyRead(-1))
                return State::End;
            continue;
        }
        m_done += got;
        char *start = c->data.data();
        const char *end = start + kept + size_t(got);
        const char *last = nullptr;
        for (const char *q = end; q > start;)
            if (*--q == '\n') {
                last = q;
                break;
            }
        const char *p = start;
        c->size = 0;
        c->overlongStart = false;
        if (last) {
            c->size = size_t(last + 1 - start);
            // The overlong line ends at the first '\n' of this chunk, so the mark passes to the
            // chunk and is cleared for what follows.
            c->overlongStart = m_overlong;
            m_overlong = false;
            p = last + 1;
        }
        size_t rest = size_t(end - p);
        // Dropping the rest keeps m_carry within kMaxLineLength however long a line grows;
        // m_overlong stays set until a '\n' arrives.
        if (m_overlong || rest > size_t(CaptureReader::kMaxLineLength)) {
            m_overlong = true;
            rest = 0;
        }
        m_carry.assign(p, p + rest);
        c->doneAfter = m_done;
        c->consumedAfter = m_consumed ? m_consumed(m_done) : m_done;
        *out = std::move(c);
        return State::Chunk;
    }
}

// Passes no beforeWait, because that callback belongs to the caller's thread, where next() runs
// it.
void Feed::run()
{
    State s;
    for (;;) {
        std::unique_ptr<Chunk> c;
        s = readOne(&c, {});
        if (s != State::Chunk)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.push_back(std::move(c));
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished = true;
    m_end = s;
    m_changed.notify_all();
}

// Queued chunks go out before the end state, so an error or the end is reported only after all
// that was read before it.
Feed::State Feed::next(std::unique_ptr<Chunk> *out, const std::function<void()> &beforeWait,
                       const std::function<void()> &idle)
{
    if (!m_thread.joinable())
        return readOne(out, beforeWait);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_ready.empty() && !m_finished) {
        // A pipe may keep us waiting: what came so far goes on first. A
        // file only needs the work done that is done.
        const std::function<void()> &f = m_sequential ? beforeWait : idle;
        if (f) {
            // Unlocked, so that the callback can call recycle(), which takes the same mutex, and
            // the reading thread can go on.
            lock.unlock();
            f();
            lock.lock();
        }
    }
    m_changed.wait(lock, [&] { return !m_ready.empty() || m_finished || m_stop.load(std::memory_order_relaxed); });
    if (!m_ready.empty()) {
        *out = std::move(m_ready.front());
        m_ready.pop_front();
        return State::Chunk;
    }
    if (m_finished)
        return m_end;
    return State::Stopped;
}

} // namespace Chunks
} // namespace Capture
