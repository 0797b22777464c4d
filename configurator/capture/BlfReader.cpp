#include "BlfReader.h"

#include <QIODevice>
#include <zlib.h>

#include <cstring>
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

class Container;

// Bytes in, objects out: the objects of one stream, the file's top level or
// the content of its log containers one after another (an object may be
// split between two containers). At the top level, log containers are
// handed to a Container as their bytes come, never kept whole.
class ObjectStream
{
public:
    ObjectStream(const Events &ev, Container *containers, int64_t startOffset)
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
    Container *m_containers;
    std::vector<uint8_t> m_buf;
    int64_t m_base = 0;             // file offset of m_buf[0] (top level)
    uint64_t m_pass = 0;            // bytes of the current object still to come past the buffer
    Container *m_passTo = nullptr;  // where they go; nullptr: passed over
    int64_t m_passFrom = 0;         // offset of the object passed over
    bool m_lost = false;            // looking for the next object after garbage
};

// The content of one log container, stored or zlib-compressed, inflated
// into the inner stream.
class Container
{
public:
    explicit Container(const Events &ev) : m_ev(ev) {}
    ~Container() { end(); }
    void setInner(ObjectStream *inner) { m_inner = inner; }

    // A container whose object header (headerSize bytes) begins at offset.
    void begin(uint32_t size, uint16_t headerSize, int64_t offset)
    {
        end();
        m_offset = offset;
        m_left = size - headerSize;
        m_headerLeft = kContainerHeader;
        m_method = -1;
        m_bad = m_left < uint32_t(kContainerHeader);
        if (m_bad)
            m_ev.unreadable(offset);
    }
    // The container's bytes after its object header, in order.
    void push(const uint8_t *p, size_t n)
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
            m_ev.unreadable(m_offset);
    }
    void content(const uint8_t *p, size_t n)
    {
        m_inner->containerOffset = m_offset;
        if (m_method == 0) {
            m_inner->push(p, n);
            return;
        }
        uint8_t out[16384];
        m_z.next_in = const_cast<Bytef *>(p);
        m_z.avail_in = uInt(n);
        while (m_z.avail_in > 0 && !m_bad) {
            m_z.next_out = out;
            m_z.avail_out = sizeof out;
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            m_inner->push(out, sizeof out - m_z.avail_out);
            if (rc == Z_STREAM_END) {
                if (m_z.avail_in > 0) {
                    m_bad = true; // bytes after the compressed data
                    m_ev.unreadable(m_offset);
                }
                break;
            }
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && m_z.avail_in == 0)) {
                m_bad = true;
                m_ev.unreadable(m_offset);
                m_inner->discard(); // what came out of it so far is not to be trusted
            }
        }
    }

    const Events &m_ev;
    ObjectStream *m_inner = nullptr;
    uint8_t m_header[kContainerHeader] = {};
    int m_headerLeft = 0;
    uint32_t m_left = 0;
    int m_method = -1;
    bool m_bad = false;
    z_stream m_z{};
    bool m_zOpen = false;
    int64_t m_offset = 0;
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
    auto passOver = [&](uint32_t size, Container *to) {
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

} // namespace

bool isBlf(const char *head, int n) { return n >= 4 && std::memcmp(head, "LOGG", 4) == 0; }

Result read(QIODevice *dev, const Events &ev, int64_t *objects, QString *error)
{
    *objects = 0;
    std::vector<char> buf(static_cast<size_t>(kChunk));
    int64_t done = 0;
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
            if (got == 0 && dev->isSequential() && !dev->atEnd() && dev->waitForReadyRead(-1))
                continue;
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

    Container container(ev);
    ObjectStream inner(ev, nullptr, 0);
    container.setInner(&inner);
    ObjectStream outer(ev, &container, qMax<int64_t>(8, headerSize));
    for (;;) {
        // What was read so far counts, also when the read ends early.
        *objects = outer.objects + inner.objects;
        if (ev.stopped && ev.stopped())
            return Result::Stopped;
        const qint64 got = readSome(buf.data(), kChunk);
        if (got < 0)
            return Result::ReadError;
        if (got == 0)
            break;
        const uint8_t *p = reinterpret_cast<const uint8_t *>(buf.data());
        size_t n = size_t(got);
        if (skip > 0) {
            const size_t k = size_t(qMin<int64_t>(skip, int64_t(n)));
            skip -= int64_t(k);
            p += k;
            n -= k;
        }
        outer.push(p, n);
        if (ev.progress)
            ev.progress(done);
    }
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

} // namespace Blf
} // namespace Capture
