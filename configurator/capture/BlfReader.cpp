#include "BlfReader.h"

#include <QIODevice>
#include <QThreadPool>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace Capture {
namespace Blf {

namespace {

constexpr int kBaseHeader = 16;          // "LOBJ", header size, header version, object size, type
constexpr int kContainerHeader = 16;     // compression method, reserved, uncompressed size, reserved
constexpr uint32_t kMaxKeptObject = 1 << 16; // larger objects (none of the ones read) are passed over
constexpr int kChunk = 256 * 1024;
constexpr int64_t kMaxTimeUs = int64_t(1) << 60;

inline uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t u64(const uint8_t *p) { return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32); }

// Takes the bytes of the log containers of the top level, in order.
class ContainerTaker
{
public:
    virtual ~ContainerTaker() = default;
    // A container whose object header (headerSize bytes) begins at offset.
    virtual void begin(uint32_t size, uint16_t headerSize, int64_t offset) = 0;
    // The container's bytes after its object header, in order.
    virtual void push(const uint8_t *p, size_t n) = 0;
};

// Where a container's content goes: the inner object stream, and the
// faults told at the container.
class ContainerOutput
{
public:
    virtual ~ContainerOutput() = default;
    virtual void enter(int64_t containerOffset) = 0; // content of this container comes
    virtual bool content(const uint8_t *p, size_t n) = 0; // false: give the container up, unheard
    virtual void unreadable(int64_t offset) = 0;
    virtual void discard() = 0; // what the inner stream holds is not to be trusted
};

// Bytes in, objects out: the objects of one stream, the file's top level or
// the content of its log containers one after another (an object may be
// split between two containers). At the top level, log containers are
// handed to a Container as their bytes come, never kept whole.
class ObjectStream
{
public:
    ObjectStream(const Events &ev, ContainerTaker *containers, int64_t startOffset)
        : m_ev(ev), m_containers(containers), m_base(startOffset)
    {
    }

    int64_t objects = 0;
    int64_t containerOffset = 0; // inner stream: the offset its faults are reported at

    void push(const uint8_t *p, size_t n);
    // The stream has ended: an unfinished object is unreadable.
    void finish()
    {
        if (m_pass > 0 && !m_passTo) {
            m_ev.unreadable(m_passFrom);
        } else {
            bool allZero = true; // a cut container is told by its Container
            for (uint8_t b : m_buf)
                allZero = allZero && b == 0;
            if (!allZero)
                m_ev.unreadable(offsetAt(0));
        }
        discard();
    }
    // What is held belongs to a container that broke off: dropped unheard.
    void discard()
    {
        m_buf.clear();
        m_pass = 0;
        m_lost = false;
    }

private:
    int64_t offsetAt(size_t at) const { return m_containers ? m_base + int64_t(at) : containerOffset; }
    void parse();
    void countOversized(uint32_t type, int64_t offset)
    {
        switch (type) {
        case kCanMessage: case kCanMessage2: case kCanFdMessage: case kCanFdMessage64:
        case kCanError: case kCanErrorExt: case kCanFdError64:
            m_ev.unreadable(offset); // far larger than such an object is
            return;
        default:
            m_ev.other();
        }
    }
    void object(const uint8_t *o, uint32_t size, int64_t offset);

    const Events &m_ev;
    ContainerTaker *m_containers;
    std::vector<uint8_t> m_buf;
    int64_t m_base = 0;             // file offset of m_buf[0] (top level)
    uint64_t m_pass = 0;            // bytes of the current object still to come past the buffer
    ContainerTaker *m_passTo = nullptr; // where they go; nullptr: passed over
    int64_t m_passFrom = 0;         // offset of the object passed over
    bool m_lost = false;            // looking for the next object after garbage
};

// The content of one log container, stored or zlib-compressed, inflated
// into its output as its bytes come.
class Container : public ContainerTaker
{
public:
    explicit Container(ContainerOutput *out) : m_out(out) {}
    ~Container() override { end(); }

    void begin(uint32_t size, uint16_t headerSize, int64_t offset) override
    {
        end();
        m_offset = offset;
        m_left = size - headerSize;
        m_headerLeft = kContainerHeader;
        m_method = -1;
        m_bad = m_left < uint32_t(kContainerHeader);
        if (m_bad)
            m_out->unreadable(offset);
    }
    void push(const uint8_t *p, size_t n) override
    {
        while (n > 0 && m_left > 0) {
            if (m_headerLeft > 0 && !m_bad) {
                const size_t k = qMin(n, size_t(m_headerLeft));
                std::memcpy(m_header + (kContainerHeader - m_headerLeft), p, k);
                m_headerLeft -= int(k);
                m_left -= uint32_t(k);
                p += k;
                n -= k;
                if (m_headerLeft == 0)
                    start();
                continue;
            }
            const size_t k = qMin(n, size_t(m_left));
            m_left -= uint32_t(k);
            if (!m_bad)
                content(p, k);
            p += k;
            n -= k;
        }
    }
    bool unfinished() const { return m_left > 0; }
    int64_t offset() const { return m_offset; }
    void end()
    {
        if (m_zOpen) {
            inflateEnd(&m_z);
            m_zOpen = false;
        }
    }

private:
    void start()
    {
        m_method = u16(m_header);
        if (m_method == 2) {
            m_z = z_stream{};
            m_zOpen = inflateInit(&m_z) == Z_OK;
            m_bad = !m_zOpen;
        } else if (m_method != 0) {
            m_bad = true; // a compression this reader does not know
        }
        if (m_bad)
            m_out->unreadable(m_offset);
    }
    void content(const uint8_t *p, size_t n)
    {
        m_out->enter(m_offset);
        if (m_method == 0) {
            m_bad = !m_out->content(p, n);
            return;
        }
        uint8_t out[16384];
        m_z.next_in = const_cast<Bytef *>(p);
        m_z.avail_in = uInt(n);
        while (m_z.avail_in > 0 && !m_bad) {
            m_z.next_out = out;
            m_z.avail_out = sizeof out;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            if (!m_out->content(out, sizeof out - m_z.avail_out)) {
                m_bad = true;
                break;
            }
            if (rc == Z_STREAM_END) {
                if (m_z.avail_in > 0) {
                    m_bad = true; // bytes after the compressed data
                    m_out->unreadable(m_offset);
                }
                break;
            }
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && m_z.avail_in == 0)) {
                m_bad = true;
                m_out->unreadable(m_offset);
                m_out->discard(); // what came out of it so far is not to be trusted
            }
        }
    }

    ContainerOutput *m_out;
    uint8_t m_header[kContainerHeader] = {};
    int m_headerLeft = 0;
    uint32_t m_left = 0;
    int m_method = -1;
    bool m_bad = false;
    z_stream m_z{};
    bool m_zOpen = false;
    int64_t m_offset = 0;
};

// A container's content straight into the inner stream.
class DirectOutput : public ContainerOutput
{
public:
    DirectOutput(const Events &ev, ObjectStream *inner) : m_ev(ev), m_inner(inner) {}
    void enter(int64_t containerOffset) override { m_inner->containerOffset = containerOffset; }
    bool content(const uint8_t *p, size_t n) override
    {
        m_inner->push(p, n);
        return true;
    }
    void unreadable(int64_t offset) override { m_ev.unreadable(offset); }
    void discard() override { m_inner->discard(); }

private:
    const Events &m_ev;
    ObjectStream *m_inner;
};

void ObjectStream::push(const uint8_t *p, size_t n)
{
    while (n > 0) {
        if (m_pass > 0) {
            const size_t k = size_t(qMin<uint64_t>(m_pass, n));
            if (m_passTo)
                m_passTo->push(p, k);
            m_pass -= k;
            m_base += int64_t(k);
            p += k;
            n -= k;
            continue;
        }
        const size_t k = qMin(n, size_t(kChunk));
        m_buf.insert(m_buf.end(), p, p + k);
        p += k;
        n -= k;
        parse();
    }
}

void ObjectStream::parse()
{
    size_t at = 0;
    auto passOver = [&](uint32_t size, ContainerTaker *to) {
        const size_t have = m_buf.size() - at;
        if (have >= size) {
            at += size;
        } else {
            m_pass = size - have;
            m_passTo = to;
            m_passFrom = offsetAt(at);
            at = m_buf.size();
        }
    };
    while (m_pass == 0 && m_buf.size() - at >= size_t(kBaseHeader)) {
        const uint8_t *o = m_buf.data() + at;
        if (std::memcmp(o, "LOBJ", 4) != 0) {
            // Padding to the next 4-byte boundary, or garbage: look for the
            // next object, reporting garbage once.
            if (o[0] != 0 && !m_lost) {
                m_lost = true;
                m_ev.unreadable(offsetAt(at));
            }
            ++at;
            continue;
        }
        m_lost = false;
        const uint16_t headerSize = u16(o + 4);
        const uint32_t size = u32(o + 8);
        const uint32_t type = u32(o + 12);
        if (headerSize < kBaseHeader || size < headerSize) {
            m_ev.unreadable(offsetAt(at));
            m_lost = true;
            at += 4;
            continue;
        }
        if (type == kLogContainer && m_containers) {
            if (m_buf.size() - at < headerSize)
                break;
            m_containers->begin(size, headerSize, offsetAt(at));
            const size_t take = qMin<size_t>(size, m_buf.size() - at);
            m_containers->push(o + headerSize, take - headerSize);
            at += headerSize;
            passOver(uint32_t(size - headerSize), m_containers);
            continue;
        }
        if (size > kMaxKeptObject) {
            ++objects;
            countOversized(type, offsetAt(at));
            passOver(size, nullptr);
            continue;
        }
        if (m_buf.size() - at < size)
            break; // the rest comes with the next bytes
        ++objects;
        object(o, size, offsetAt(at));
        at += size;
    }
    m_buf.erase(m_buf.begin(), m_buf.begin() + ptrdiff_t(at));
    m_base += int64_t(at);
}

void ObjectStream::object(const uint8_t *o, uint32_t size, int64_t offset)
{
    const uint16_t headerSize = u16(o + 4);
    const uint16_t headerVersion = u16(o + 6);
    const uint32_t type = u32(o + 12);
    const bool readType = type == kCanMessage || type == kCanMessage2 || type == kCanFdMessage
        || type == kCanFdMessage64 || type == kCanError || type == kCanErrorExt || type == kCanFdError64;
    if (!readType) {
        m_ev.other();
        return;
    }
    // Both header versions hold the flags at 16 and the time at 24.
    if ((headerVersion != 1 && headerVersion != 2) || headerSize < 32) {
        m_ev.unreadable(offset);
        return;
    }
    CanFrame f;
    const uint32_t flags = u32(o + 16);
    const uint64_t raw = u64(o + 24);
    // Units of 10 us, else of 1 ns.
    uint64_t us = flags == 1 ? (raw > uint64_t(kMaxTimeUs) / 10 ? uint64_t(kMaxTimeUs) : raw * 10) : raw / 1000;
    f.timestampUs = int64_t(qMin(us, uint64_t(kMaxTimeUs)));
    const uint8_t *p = o + headerSize;
    const uint32_t n = size - headerSize;
    auto setId = [&](uint32_t id) {
        f.extended = (id & 0x80000000u) != 0;
        f.id = id & (f.extended ? 0x1FFFFFFFu : 0x7FFu);
    };
    switch (type) {
    case kCanMessage:
    case kCanMessage2: {
        // channel u16, flags u8, dlc u8, id u32, data[8]
        if (n < 16)
            return m_ev.unreadable(offset);
        f.remote = (p[2] & 0x80) != 0;
        f.direction = (p[2] & 0x01) ? 1 : 0; // bit 0: sent
        f.dlc = uint8_t(qMin(int(p[3] & 0x0F), 8)); // 9..15 mean 8 bytes in classic CAN
        setId(u32(p + 4));
        std::memcpy(f.data, p + 8, 8);
        m_ev.frame(f, u16(p));
        return;
    }
    case kCanFdMessage: {
        // channel u16, flags u8, dlc u8, id u32, frame length u32, bit
        // count u8, FD flags u8, valid bytes u8, reserved 5, data[64]
        if (n < 20)
            return m_ev.unreadable(offset);
        if (p[13] & 0x01) // EDL: a CAN FD frame
            return m_ev.fd();
        f.remote = (p[2] & 0x80) != 0;
        f.dlc = uint8_t(qMin(int(p[3] & 0x0F), 8));
        setId(u32(p + 4));
        const int have = int(n) - 20;
        if (!f.remote && have < f.dlc)
            return m_ev.unreadable(offset);
        if (!f.remote)
            std::memcpy(f.data, p + 20, f.dlc);
        m_ev.frame(f, u16(p));
        return;
    }
    case kCanFdMessage64: {
        // channel u8, dlc u8, valid bytes u8, tx count u8, id u32, frame
        // length u32, flags u32, bit rate settings u32 u32, time offsets
        // u32 u32, bit count u16, direction u8, extension offset u8, crc
        // u32, data[]
        if (n < 40)
            return m_ev.unreadable(offset);
        const uint32_t fdFlags = u32(p + 12);
        if (fdFlags & 0x1000) // EDL
            return m_ev.fd();
        f.remote = (fdFlags & 0x0010) != 0;
        f.dlc = uint8_t(qMin(int(p[1] & 0x0F), 8));
        setId(u32(p + 4));
        const int have = qMin(int(n) - 40, int(p[2]));
        if (!f.remote && have < f.dlc)
            return m_ev.unreadable(offset);
        if (!f.remote)
            std::memcpy(f.data, p + 40, f.dlc);
        m_ev.frame(f, p[0]);
        return;
    }
    default: // error frames: the channel is the first field of each
        if (n < 2)
            return m_ev.unreadable(offset);
        f.error = true;
        f.extended = true;
        m_ev.frame(f, type == kCanFdError64 ? p[0] : u16(p));
        return;
    }
}

// The log containers inflated on worker threads. The reading thread takes
// each container's bytes whole, a worker inflates them into a list of what
// the container gave (its content and its faults, as a Container gives them
// to its output), and the reading thread replays the lists in file order
// into the inner stream, which joins objects split between containers. The
// top level's own events wait their turn behind the containers before
// them. At most 2 * jobs containers are in flight; a container too large
// to keep, or one that inflates to too much, is read as one thread reads
// it, after the ones before it.
class Parallel : public ContainerTaker
{
public:
    static constexpr uint32_t kMaxPacked = 1 << 20; // container bytes kept for a worker
    static constexpr size_t kMaxPlain = 4 << 20;    // inflated bytes a worker keeps
    static constexpr size_t kMaxLater = 4096;       // top-level events kept waiting

    Parallel(const Events &ev, ObjectStream *inner, int jobs)
        : m_ev(ev), m_inner(inner), m_direct(ev, inner), m_streamed(&m_direct), m_max(size_t(jobs) * 2)
    {
        m_pool.setMaxThreadCount(jobs);
        m_outer = ev;
        m_outer.frame = [this](CanFrame &f, int channel) {
            if (m_items.empty())
                return m_ev.frame(f, channel);
            later().push_back({Later::Frame, channel, 0, f});
        };
        m_outer.fd = [this] {
            if (m_items.empty())
                return m_ev.fd();
            later().push_back({Later::Fd, 0, 0, CanFrame()});
        };
        m_outer.other = [this] {
            if (m_items.empty())
                return m_ev.other();
            later().push_back({Later::Other, 0, 0, CanFrame()});
        };
        m_outer.unreadable = [this](int64_t offset) {
            if (m_items.empty())
                return m_ev.unreadable(offset);
            later().push_back({Later::Unreadable, 0, offset, CanFrame()});
        };
    }
    ~Parallel() override { stopWorkers(); }

    // The events the top level's stream is to be given.
    const Events &outerEvents() const { return m_outer; }

    void begin(uint32_t size, uint16_t headerSize, int64_t offset) override
    {
        if (m_collecting)
            submit(); // (its bytes have all come before the next object)
        m_streaming = false;
        m_lastOffset = offset;
        m_lastUnfinished = false;
        if (m_stopped)
            return;
        if (size - headerSize > kMaxPacked) {
            drain();
            m_streaming = true;
            m_streamed.begin(size, headerSize, offset);
            return;
        }
        std::unique_ptr<Item> job = spareItem();
        job->container = true;
        job->size = size;
        job->headerSize = headerSize;
        job->offset = offset;
        job->left = size - headerSize;
        m_collecting = job.get();
        m_items.push_back(std::move(job));
        if (m_collecting->left == 0)
            submit();
    }
    void push(const uint8_t *p, size_t n) override
    {
        if (m_streaming) {
            m_streamed.push(p, n);
            return;
        }
        if (!m_collecting || n == 0)
            return;
        Item &c = *m_collecting;
        c.packed.insert(c.packed.end(), p, p + n);
        c.pieces.push_back(uint32_t(c.packed.size()));
        if (c.packed.size() >= c.left)
            submit();
    }

    // After a read from the device: progress is told as what was read is
    // handed on (each container's end, the bytes read by the last).
    void read(int64_t done)
    {
        deliverReady();
        if (m_items.empty()) {
            if (m_ev.progress)
                m_ev.progress(done);
        } else {
            m_items.back()->doneAfter = done;
        }
    }
    // The input ended or failed: the container being taken is inflated as
    // far as it came, and everything is handed on.
    void finish()
    {
        if (m_collecting)
            submit();
        drain();
    }
    // Whether the last container began had all its bytes.
    bool lastUnfinished() const
    {
        if (m_streaming)
            return m_streamed.unfinished();
        return m_lastOffset >= 0 && m_lastUnfinished;
    }
    int64_t lastOffset() const { return m_lastOffset; }
    bool stopped() const { return m_stopped; }
    // Hands on all that came before the container being taken.
    void handOn() { drain(); }
    void stopWorkers()
    {
        m_pool.clear();
        m_pool.waitForDone();
    }

private:
    // A top-level event held until the containers before it are handed on.
    struct Later {
        enum Kind : uint8_t { Frame, Fd, Other, Unreadable } kind;
        int channel;
        int64_t offset;
        CanFrame frame;
    };
    // What a container gave, in order: content (up to an end in plain),
    // a fault, or the inner stream's bytes dropped.
    struct Step {
        enum Kind : uint8_t { Content, Unreadable, Discard } kind;
        size_t end;
        int64_t offset;
    };
    struct Item {
        bool container = false;
        int64_t doneAfter = 0; // progress to tell once handed on
        // A container: its bytes after the object header, as they came.
        uint32_t size = 0;
        uint16_t headerSize = 0;
        int64_t offset = 0;
        uint32_t left = 0;
        std::vector<uint8_t> packed;
        std::vector<uint32_t> pieces; // ends of the pieces in packed
        // What the worker made of it.
        bool entered = false;
        bool tooLarge = false; // inflated to more than kMaxPlain: read again here
        std::vector<uint8_t> plain;
        std::vector<Step> steps;
        bool ready = false; // guarded by m_mutex
        // Otherwise top-level events.
        std::vector<Later> later;
    };

    // A container inflated into its item's plain and steps.
    class Recorder : public ContainerOutput
    {
    public:
        explicit Recorder(Item *item) : m_item(item) {}
        void enter(int64_t) override { m_item->entered = true; }
        bool content(const uint8_t *p, size_t n) override
        {
            if (n == 0)
                return true;
            if (m_item->plain.size() + n > kMaxPlain) {
                m_item->tooLarge = true;
                return false;
            }
            m_item->plain.insert(m_item->plain.end(), p, p + n);
            if (!m_item->steps.empty() && m_item->steps.back().kind == Step::Content)
                m_item->steps.back().end = m_item->plain.size();
            else
                m_item->steps.push_back({Step::Content, m_item->plain.size(), 0});
            return true;
        }
        void unreadable(int64_t offset) override { m_item->steps.push_back({Step::Unreadable, 0, offset}); }
        void discard() override { m_item->steps.push_back({Step::Discard, 0, 0}); }

    private:
        Item *m_item;
    };

    // Feeds an item's bytes to a container in the pieces they came in.
    static void run(const Item &c, ContainerOutput *out, bool *unfinished)
    {
        Container container(out);
        container.begin(c.size, c.headerSize, c.offset);
        size_t from = 0;
        for (uint32_t end : c.pieces) {
            container.push(c.packed.data() + from, end - from);
            from = end;
        }
        if (unfinished)
            *unfinished = container.unfinished();
    }

    std::unique_ptr<Item> spareItem()
    {
        std::unique_ptr<Item> it;
        if (m_spare.empty()) {
            it = std::make_unique<Item>();
        } else {
            it = std::move(m_spare.back());
            m_spare.pop_back();
        }
        it->container = false;
        it->doneAfter = 0;
        it->packed.clear();
        it->pieces.clear();
        it->entered = false;
        it->tooLarge = false;
        it->plain.clear();
        it->steps.clear();
        it->ready = false;
        it->later.clear();
        return it;
    }
    void recycle(std::unique_ptr<Item> it)
    {
        // Keeps the buffers of a few items of the usual size.
        if (m_spare.size() < m_max + 2 && it->plain.capacity() <= kMaxPlain / 4)
            m_spare.push_back(std::move(it));
    }

    std::vector<Later> &later()
    {
        if (m_items.back()->container) {
            m_items.push_back(spareItem());
            m_items.back()->ready = true;
        }
        std::vector<Later> &l = m_items.back()->later;
        if (l.size() >= kMaxLater) {
            drain(); // hands this list on too: it starts again empty
            m_items.push_back(spareItem());
            m_items.back()->ready = true;
            return m_items.back()->later;
        }
        return l;
    }

    void submit()
    {
        Item *c = m_collecting;
        m_collecting = nullptr;
        m_lastUnfinished = c->packed.size() < c->left;
        if (!m_lastUnfinished)
            c->doneAfter = c->offset + int64_t(c->size); // the file's bytes up to its end
        ++m_inflight;
        {
            // The item passes to the worker through this lock (the pool's own
            // hand-over is not one the thread checkers see).
            std::lock_guard<std::mutex> lock(m_mutex);
        }
        m_pool.start(QRunnable::create([this, c] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
            }
            Recorder rec(c);
            run(*c, &rec, nullptr);
            std::lock_guard<std::mutex> lock(m_mutex);
            c->ready = true;
            m_readyChanged.notify_all();
        }));
        while (m_inflight >= m_max && !m_stopped && deliverFront(true)) {
        }
        deliverReady();
    }

    void deliverReady()
    {
        while (deliverFront(false)) {
        }
    }
    void drain()
    {
        while (deliverFront(true)) {
        }
    }

    // Hands the first item on; wait: until its worker is done.
    bool deliverFront(bool wait)
    {
        if (m_items.empty() || m_items.front().get() == m_collecting || m_stopped)
            return false;
        Item &it = *m_items.front();
        if (it.container) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!it.ready) {
                if (!wait)
                    return false;
                m_readyChanged.wait(lock, [&] { return it.ready; });
            }
        }
        if (m_ev.stopped && m_ev.stopped()) {
            m_stopped = true;
            return false;
        }
        if (it.container) {
            --m_inflight;
            replay(it);
        } else {
            for (Later &l : it.later) {
                switch (l.kind) {
                case Later::Frame: m_ev.frame(l.frame, l.channel); break;
                case Later::Fd: m_ev.fd(); break;
                case Later::Other: m_ev.other(); break;
                case Later::Unreadable: m_ev.unreadable(l.offset); break;
                }
            }
        }
        const int64_t done = it.doneAfter;
        recycle(std::move(m_items.front()));
        m_items.pop_front();
        if (done > 0 && m_ev.progress)
            m_ev.progress(done);
        return true;
    }

    void replay(const Item &c)
    {
        if (c.tooLarge) {
            run(c, &m_direct, nullptr);
            return;
        }
        if (c.entered)
            m_inner->containerOffset = c.offset;
        size_t from = 0;
        for (const Step &s : c.steps) {
            switch (s.kind) {
            case Step::Content:
                m_inner->push(c.plain.data() + from, s.end - from);
                from = s.end;
                break;
            case Step::Unreadable: m_ev.unreadable(s.offset); break;
            case Step::Discard: m_inner->discard(); break;
            }
        }
    }

    const Events &m_ev;
    Events m_outer;
    ObjectStream *m_inner;
    DirectOutput m_direct;
    Container m_streamed; // a container too large to keep, read as it comes
    bool m_streaming = false;
    const size_t m_max;
    size_t m_inflight = 0;
    std::deque<std::unique_ptr<Item>> m_items;
    std::vector<std::unique_ptr<Item>> m_spare;
    Item *m_collecting = nullptr;
    int64_t m_lastOffset = -1;
    bool m_lastUnfinished = false;
    bool m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_readyChanged;
    QThreadPool m_pool;
};

} // namespace

bool isBlf(const char *head, int n) { return n >= 4 && std::memcmp(head, "LOGG", 4) == 0; }

Result read(QIODevice *dev, const Events &ev, int64_t *objects, QString *error)
{
    *objects = 0;
    std::vector<char> buf(static_cast<size_t>(kChunk));
    int64_t done = 0;
    std::function<void()> beforeWait; // what is done before waiting for a pipe
    auto readSome = [&](char *to, qint64 max) -> qint64 {
        for (;;) {
            const qint64 got = dev->read(to, max);
            if (got > 0) {
                done += got;
                return got;
            }
            if (got < 0 && !(dev->isSequential() && dev->atEnd())) {
                *error = dev->errorString();
                return -1;
            }
            if (got == 0 && dev->isSequential() && !dev->atEnd()) {
                if (beforeWait)
                    beforeWait();
                if (dev->waitForReadyRead(-1))
                    continue;
            }
            return 0;
        }
    };

    // The file header: "LOGG", its size, then what is not needed here. A
    // file cut inside it is a BLF file with nothing readable.
    char head[8];
    int have = 0;
    while (have < 8) {
        const qint64 got = readSome(head + have, 8 - have);
        if (got < 0)
            return Result::ReadError;
        if (got == 0)
            break;
        have += int(got);
    }
    if (!isBlf(head, have))
        return Result::NotBlf;
    if (have < 8) {
        ev.unreadable(0);
        return Result::Done;
    }
    const uint32_t headerSize = u32(reinterpret_cast<const uint8_t *>(head) + 4);
    if (headerSize < 8)
        ev.unreadable(4);
    int64_t skip = headerSize > 8 ? int64_t(headerSize) - 8 : 0;

    ObjectStream inner(ev, nullptr, 0);
    const int64_t start = qMax<int64_t>(8, headerSize);
    // Hands what is read to the top level's stream until the end, a stop or
    // a failed read.
    auto readAll = [&](ObjectStream &outer, const std::function<void()> &afterRead) -> Result {
        for (;;) {
            // What was read so far counts, also when the read ends early.
            *objects = outer.objects + inner.objects;
            if (ev.stopped && ev.stopped())
                return Result::Stopped;
            const qint64 got = readSome(buf.data(), kChunk);
            if (got < 0)
                return Result::ReadError;
            if (got == 0)
                return Result::Done;
            const uint8_t *p = reinterpret_cast<const uint8_t *>(buf.data());
            size_t n = size_t(got);
            if (skip > 0) {
                const size_t k = size_t(qMin<int64_t>(skip, int64_t(n)));
                skip -= int64_t(k);
                p += k;
                n -= k;
            }
            outer.push(p, n);
            afterRead();
        }
    };

    if (ev.jobs <= 1) {
        DirectOutput direct(ev, &inner);
        Container container(&direct);
        ObjectStream outer(ev, &container, start);
        const Result r = readAll(outer, [&] {
            if (ev.progress)
                ev.progress(done);
        });
        if (r != Result::Done)
            return r;
        outer.finish();
        if (container.unfinished()) {
            ev.unreadable(container.offset());
            inner.discard();
        } else {
            inner.finish();
        }
        *objects = outer.objects + inner.objects;
        return Result::Done;
    }

    Parallel parallel(ev, &inner, ev.jobs);
    ObjectStream outer(parallel.outerEvents(), &parallel, start);
    beforeWait = [&] { parallel.handOn(); }; // what came so far is handed on before waiting for more
    const Result r = readAll(outer, [&] { parallel.read(done); });
    if (r == Result::Stopped || parallel.stopped()) {
        parallel.stopWorkers();
        return Result::Stopped;
    }
    if (r == Result::ReadError) {
        parallel.finish(); // what was read is handed on, as one thread does before the fault
        *objects = outer.objects + inner.objects;
        return r;
    }
    outer.finish();
    parallel.finish();
    if (parallel.stopped())
        return Result::Stopped;
    if (parallel.lastUnfinished()) {
        ev.unreadable(parallel.lastOffset());
        inner.discard();
    } else {
        inner.finish();
    }
    *objects = outer.objects + inner.objects;
    return Result::Done;
}

} // namespace Blf
} // namespace Capture
