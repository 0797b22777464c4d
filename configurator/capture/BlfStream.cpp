#include "BlfStream.h"

namespace Capture {
namespace Blf {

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

} // namespace Blf
} // namespace Capture
