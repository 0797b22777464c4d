#include "GzipDevice.h"

#include <zlib.h>

#include <vector>

namespace Capture {

namespace {
constexpr int kInChunk = 64 * 1024;
}

struct GzipDevice::Impl {
    QIODevice *source = nullptr;
    z_stream z{};
    bool zOpen = false;
    std::vector<unsigned char> in = std::vector<unsigned char>(size_t(kInChunk));
    qint64 sourceRead = 0;
    bool sourceEnded = false;
    bool streamEnded = false; // the last member ended with the source
    bool failed = false;

    bool fill()
    {
        if (z.avail_in > 0 || sourceEnded)
            return true;
        for (;;) {
            const qint64 got = source->read(reinterpret_cast<char *>(in.data()), kInChunk);
            if (got > 0) {
                sourceRead += got;
                z.next_in = in.data();
                z.avail_in = uInt(got);
                return true;
            }
            if (got < 0 && !(source->isSequential() && source->atEnd()))
                return false;
            if (got == 0 && source->isSequential() && !source->atEnd() && source->waitForReadyRead(-1))
                continue;
            sourceEnded = true;
            return true;
        }
    }
};

GzipDevice::GzipDevice(QIODevice *source) : d(new Impl)
{
    d->source = source;
    // 16 + MAX_WBITS: the gzip wrapper, not zlib's.
    d->zOpen = inflateInit2(&d->z, 16 + MAX_WBITS) == Z_OK;
    open(QIODevice::ReadOnly);
}

GzipDevice::~GzipDevice()
{
    if (d->zOpen)
        inflateEnd(&d->z);
}

bool GzipDevice::isGzip(const QByteArray &head)
{
    return head.size() >= 2 && uchar(head[0]) == 0x1F && uchar(head[1]) == 0x8B;
}

// A failed stream is not at its end: the reader is to see the error.
bool GzipDevice::atEnd() const { return d->streamEnded && QIODevice::bytesAvailable() == 0; }

qint64 GzipDevice::bytesAvailable() const { return QIODevice::bytesAvailable(); }

qint64 GzipDevice::sourceBytesRead() const { return d->sourceRead; }

qint64 GzipDevice::readData(char *data, qint64 maxSize)
{
    Impl &im = *d;
    if (im.failed)
        return -1;
    if (!im.zOpen) {
        im.failed = true;
        setErrorString(QStringLiteral("the decompression could not start"));
        return -1;
    }
    if (im.streamEnded || maxSize <= 0)
        return 0;
    im.z.next_out = reinterpret_cast<Bytef *>(data);
    im.z.avail_out = uInt(qMin<qint64>(maxSize, 1 << 30));
    const uInt wanted = im.z.avail_out;
    while (im.z.avail_out == wanted) {
        if (!im.fill()) {
            im.failed = true;
            setErrorString(im.source->errorString());
            return -1;
        }
        if (im.z.avail_in == 0 && im.sourceEnded) {
            if (im.z.total_in == 0 && im.z.total_out == 0) { // between members, or after the last
                im.streamEnded = true;
                return 0;
            }
            im.failed = true;
            setErrorString(QStringLiteral("the compressed data end too early"));
            return -1;
        }
        const int rc = inflate(&im.z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // Another member may follow, or zero bytes up to the end (some
            // loggers pad the file to a block; gzip passes over them).
            inflateReset(&im.z);
            im.z.total_in = im.z.total_out = 0;
            bool padded = false;
            for (;;) {
                if (!im.fill()) {
                    im.failed = true;
                    setErrorString(im.source->errorString());
                    return -1;
                }
                if (im.z.avail_in == 0 && im.sourceEnded) {
                    im.streamEnded = true;
                    break;
                }
                if (im.z.next_in[0] != 0)
                    break;
                while (im.z.avail_in > 0 && im.z.next_in[0] == 0) {
                    ++im.z.next_in;
                    --im.z.avail_in;
                }
                padded = true;
            }
            if (im.streamEnded)
                break;
            if (padded) {
                im.failed = true;
                setErrorString(QStringLiteral("the compressed data are damaged (other bytes after the zeros that end them)"));
                return -1;
            }
            continue;
        }
        if (rc == Z_BUF_ERROR && im.z.avail_in == 0)
            continue; // needs more input
        if (rc != Z_OK) {
            im.failed = true;
            setErrorString(QStringLiteral("the compressed data are damaged (%1)")
                               .arg(QString::fromLatin1(im.z.msg ? im.z.msg : "inflate failed")));
            return -1;
        }
    }
    return qint64(wanted - im.z.avail_out);
}

} // namespace Capture
