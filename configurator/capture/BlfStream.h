#pragma once
// The objects of a BLF file as a stream of bytes: the top level, and the
// content of its log containers (inflated as their bytes come). Private to
// the BLF reader (BlfReader.cpp, BlfParallel.cpp).
#include "BlfReader.h"

#include <QtGlobal>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace Capture {
namespace Blf {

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
// handed on as their bytes come: to a Container, which inflates them as
// they come, or to the workers (Parallel), which keep them whole.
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

} // namespace Blf
} // namespace Capture
