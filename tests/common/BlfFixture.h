#pragma once
// BLF files made by the tests, from the format's layout: a file header, log
// containers, objects with headers of version 1 or 2, 4-byte alignment.
#include <QByteArray>
#include <zlib.h>

#include <cstdint>
#include <initializer_list>

namespace Blf {
inline void u16(QByteArray &b, uint32_t v) { b += char(v & 0xFF); b += char((v >> 8) & 0xFF); }
inline void u32(QByteArray &b, uint32_t v) { u16(b, v & 0xFFFF); u16(b, v >> 16); }
inline void u64(QByteArray &b, uint64_t v) { u32(b, uint32_t(v)); u32(b, uint32_t(v >> 32)); }

// timeFlags 1: units of 10 us; 2: nanoseconds.
inline QByteArray object(uint32_t type, const QByteArray &payload, uint64_t time, int version = 1, uint32_t timeFlags = 2)
{
    const int headerSize = version == 1 ? 32 : 40;
    QByteArray o("LOBJ");
    u16(o, uint32_t(headerSize));
    u16(o, uint32_t(version));
    u32(o, uint32_t(headerSize + payload.size()));
    u32(o, type);
    u32(o, timeFlags);
    u16(o, 0); // client index / time status and reserved
    u16(o, 0); // object version
    u64(o, time);
    if (version == 2)
        u64(o, 0);
    o += payload;
    while (o.size() % 4)
        o += '\0';
    return o;
}

inline QByteArray canMessage(int channel, uint32_t id, const QByteArray &data, bool remote = false, int dlc = -1)
{
    QByteArray p;
    u16(p, uint32_t(channel));
    p += char(remote ? 0x80 : 0x00);
    p += char(dlc < 0 ? data.size() : dlc);
    u32(p, id);
    p += data.leftJustified(8, '\0', true);
    return p;
}

inline QByteArray canFd(int channel, uint32_t id, const QByteArray &data, bool edl, int dlc = -1)
{
    QByteArray p;
    u16(p, uint32_t(channel));
    p += char(0);
    p += char(dlc < 0 ? data.size() : dlc);
    u32(p, id);
    u32(p, 0);  // frame length
    p += char(0); // bit count
    p += char(edl ? 0x01 : 0x00);
    p += char(data.size());
    p += QByteArray(5, '\0');
    p += data.leftJustified(64, '\0', true);
    return p;
}

inline QByteArray canFd64(int channel, uint32_t id, const QByteArray &data, uint32_t flags, int dlc = -1)
{
    QByteArray p;
    p += char(channel);
    p += char(dlc < 0 ? data.size() : dlc);
    p += char(data.size());
    p += char(0);
    u32(p, id);
    u32(p, 0);      // frame length
    u32(p, flags);  // EDL 0x1000, remote 0x0010
    u32(p, 0); u32(p, 0); u32(p, 0); u32(p, 0);
    u16(p, 0); p += char(0); p += char(0);
    u32(p, 0);      // crc
    p += data;
    return p;
}

// A log container of content, zlib-compressed at level or stored, padded
// to 4 bytes.
inline QByteArray container(const QByteArray &content, bool compress, int level = 6, bool pad = true)
{
    QByteArray data = content;
    if (compress) {
        uLongf n = compressBound(uLong(content.size()));
        data.resize(int(n));
        ::compress2(reinterpret_cast<Bytef *>(data.data()), &n, reinterpret_cast<const Bytef *>(content.constData()),
                    uLong(content.size()), level);
        data.truncate(int(n));
    }
    QByteArray o("LOBJ");
    u16(o, 16);
    u16(o, 1);
    u32(o, uint32_t(16 + 16 + data.size()));
    u32(o, 10);
    u16(o, compress ? 2 : 0);
    u16(o, 0);
    u32(o, 0);
    u32(o, uint32_t(content.size()));
    u32(o, 0);
    o += data;
    while (pad && o.size() % 4)
        o += '\0';
    return o;
}

inline QByteArray file(const QByteArray &body)
{
    QByteArray f("LOGG");
    u32(f, 144);
    f += QByteArray(144 - 8, '\0');
    return f + body;
}

inline QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b += char(x);
    return b;
}
} // namespace Blf

namespace Blf {

// What the BLF fuzz target makes of an input: its first byte picks how the
// rest is put (as the whole file, as the objects after a file header, as
// the content of one compressed log container, or from 0xC0 on as the
// content of many containers, compressed and stored in turn, cut every few
// bytes so that objects are split between them).
inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return QByteArray();
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] >= 0xC0) {
        const int every = 8 + (data[0] & 0x3F) * 13;
        QByteArray body;
        for (int at = 0, k = 0; at < rest.size(); at += every, ++k)
            body += container(rest.mid(at, every), k % 2 == 0, 1, false);
        return file(body);
    }
    switch (data[0] % 3) {
    case 0: return rest;
    case 1: return file(rest);
    default: return file(container(rest, true, 1, false));
    }
}

// The first byte of an input that fuzzInput reads as many containers of
// about `every` bytes each.
inline char manyContainers(int every) { return char(0xC0 + qBound(0, (every - 8) / 13, 0x3F)); }

} // namespace Blf
