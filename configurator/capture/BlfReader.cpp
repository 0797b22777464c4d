#include "BlfReader.h"
#include "BlfParallel.h"
#include "BlfStream.h"

#include <QIODevice>

#include <cstring>
#include <functional>
#include <vector>

namespace Capture {
namespace Blf {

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
