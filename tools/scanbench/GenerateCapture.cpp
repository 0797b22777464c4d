#include "GenerateCapture.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace ScanBench {

namespace {

constexpr int64_t kStartSeconds = 1700000000;

struct Writer {
    QFile *file;
    std::vector<char> buf;
    size_t used = 0;
    int64_t frames = 0;
    bool failed = false;
    explicit Writer(QFile *f) : file(f), buf(1 << 20) {}
    ~Writer() { flush(); }
    void flush()
    {
        if (used && file->write(buf.data(), qint64(used)) != qint64(used))
            failed = true;
        used = 0;
    }
    void frame(int64_t us, uint32_t id, const uint8_t *data, int channel = 0)
    {
        if (used + 64 > buf.size())
            flush();
        static const char hex[] = "0123456789ABCDEF";
        char *p = buf.data() + used;
        const int64_t sec = kStartSeconds + us / 1000000;
        int64_t frac = us % 1000000;
        *p++ = '(';
        char digits[16];
        int n = 0;
        for (int64_t s = sec; s; s /= 10)
            digits[n++] = char('0' + s % 10);
        while (n)
            *p++ = digits[--n];
        *p++ = '.';
        for (int i = 5; i >= 0; --i) {
            p[i] = char('0' + frac % 10);
            frac /= 10;
        }
        p += 6;
        std::memcpy(p, ") can", 5);
        p += 5;
        if (channel >= 100)
            *p++ = char('0' + channel / 100);
        if (channel >= 10)
            *p++ = char('0' + channel / 10 % 10);
        *p++ = char('0' + channel % 10);
        *p++ = ' ';
        for (int i = 7; i >= 0; --i)
            *p++ = hex[(id >> (4 * i)) & 0xF];
        *p++ = '#';
        for (int i = 0; i < 8; ++i) {
            *p++ = hex[data[i] >> 4];
            *p++ = hex[data[i] & 0xF];
        }
        *p++ = '\n';
        used = size_t(p - buf.data());
        ++frames;
    }
};

uint32_t lcg(uint32_t &s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// One bus minute after minute: a round of 200 periodic groups from eight
// sources (each comes every 104.8 ms, give or take the jitter), a BAM every
// 2000 slots and an RTS/CTS transfer every 5000.
} // namespace

int64_t generate(const QString &path, int minutes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot create ") + path;
        return -1;
    }
    Writer w(&f);
    const int64_t slotCount = int64_t(minutes) * 60 * 1000000 / kFrameUs;
    uint32_t seed = 12345;
    uint8_t data[8];
    for (int64_t k = 0; k < slotCount; ++k) {
        const int64_t t = k * kFrameUs + int64_t(lcg(seed) % 16);
        for (uint8_t &b : data)
            b = uint8_t(lcg(seed));
        uint32_t id;
        const int64_t bam = k % 2000, rts = k % 5000;
        const uint8_t bamSrc = kSources[(k / 2000) % 8];
        if (bam == 0) {
            const uint8_t cm[8] = {32, 20, 0, 3, 0xFF, 0xCA, 0xFE, 0};
            std::memcpy(data, cm, 8);
            id = 0x1CECFF00 | bamSrc;
        } else if (bam == 100 || bam == 200 || bam == 300) {
            data[0] = uint8_t(bam / 100);
            id = 0x1CEBFF00 | bamSrc;
        } else if (rts == 1000) {
            const uint8_t cm[8] = {16, 30, 0, 5, 0xFF, 0xEB, 0xFE, 0};
            std::memcpy(data, cm, 8);
            id = 0x1CECF921;
        } else if (rts == 1001) {
            const uint8_t cm[8] = {17, 5, 1, 0xFF, 0xFF, 0xEB, 0xFE, 0};
            std::memcpy(data, cm, 8);
            id = 0x1CEC21F9;
        } else if (rts >= 1002 && rts <= 1006) {
            data[0] = uint8_t(rts - 1001);
            id = 0x1CEBF921;
        } else if (rts == 1007) {
            const uint8_t cm[8] = {19, 30, 0, 5, 0xFF, 0xEB, 0xFE, 0};
            std::memcpy(data, cm, 8);
            id = 0x1CEC21F9;
        } else {
            const int m = int(k % 200);
            const uint32_t pgn = m < 100 ? 0xF000u + uint32_t(m) : 0xFF00u + uint32_t(m - 100);
            id = (uint32_t(m % 8) << 26) | (pgn << 8) | kSources[m % 8];
        }
        w.frame(t, id, data);
    }
    w.flush();
    if (w.failed) {
        *error = QStringLiteral("cannot write the capture: ") + f.errorString();
        return -1;
    }
    return w.frames;
}

int64_t generateBackAndForth(const QString &path, int64_t frames, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot create ") + path;
        return -1;
    }
    Writer w(&f);
    const int64_t t0 = 100000000; // 100 s into the capture
    for (int i = 0; i < 20000; ++i) {
        const uint8_t rts[8] = {16, 20, 0, 3, 0xFF, 0xEB, 0xFE, 0};
        w.frame(t0, 0x1CEC0000u | uint32_t((i / 250) << 8) | uint32_t(i % 250), rts);
    }
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int64_t k = 0; k < frames; ++k)
        w.frame(k % 2 ? t0 - 1000000 + k % 1000 : t0 + 1000 + k % 1000, 0x18FEEE00, data);
    w.flush();
    if (w.failed) {
        *error = QStringLiteral("cannot write the capture: ") + f.errorString();
        return -1;
    }
    return w.frames;
}

int64_t generateManySessions(const QString &path, int64_t sessions, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot create ") + path;
        return -1;
    }
    Writer w(&f);
    const uint8_t rts[8] = {16, 20, 0, 3, 0xFF, 0xEB, 0xFE, 0};
    for (int64_t i = 0; i < sessions; ++i)
        w.frame(i, 0x1CEC0000u | uint32_t(((i >> 8) & 0xFF) << 8) | uint32_t(i & 0xFF), rts, int((i >> 16) % 256));
    w.flush();
    if (w.failed) {
        *error = QStringLiteral("cannot write the capture: ") + f.errorString();
        return -1;
    }
    return w.frames;
}

int64_t generateDistinctGaps(const QString &path, int64_t frames, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot create ") + path;
        return -1;
    }
    Writer w(&f);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int64_t t = 0;
    for (int64_t k = 0; k < frames; ++k) {
        w.frame(t, 0x18FEEE00, data);
        t += 1000 + (k * 7919) % 999000;
    }
    w.flush();
    if (w.failed) {
        *error = QStringLiteral("cannot write the capture: ") + f.errorString();
        return -1;
    }
    return w.frames;
}

} // namespace ScanBench
