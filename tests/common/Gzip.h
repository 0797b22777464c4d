#pragma once
// gzip of bytes as the tests feed it to the readers: cut into members of
// at most memberSize bytes of content (one member by default), at a given
// compression level.
#include <QByteArray>
#include <zlib.h>

inline QByteArray gzipped(const QByteArray &bytes, int memberSize = 1 << 30, int level = 6)
{
    QByteArray out;
    for (int from = 0; from < bytes.size() || from == 0; from += memberSize) {
        z_stream z{};
        deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        const QByteArray part = bytes.mid(from, memberSize);
        QByteArray chunk(int(deflateBound(&z, uLong(part.size()))), '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.constData()));
        z.avail_in = uInt(part.size());
        z.next_out = reinterpret_cast<Bytef *>(chunk.data());
        z.avail_out = uInt(chunk.size());
        deflate(&z, Z_FINISH);
        chunk.truncate(int(z.total_out));
        deflateEnd(&z);
        out += chunk;
        if (bytes.isEmpty())
            break;
    }
    return out;
}
