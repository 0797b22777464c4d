// long max_len: 131072
// Capture files inside gzip: the input is compressed here (so that the
// reader sees a sound stream of any content) and read as it inflates; the
// result must be the plain file's. The first byte cuts the stream into
// members and, at its top bit, damages one byte of it, which must end in a
// read error or a result, never in a crash.
#include "CaptureChecks.h"
#include "Gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 128 * 1024)
        return -1;
    const QByteArray plain = fuzzBytes(data + 2, size - 2);
    const int members = 1 + data[0] % 4;
    QByteArray packed;
    const int part = plain.size() / members + 1;
    for (int i = 0; i < members; ++i)
        packed += gzipped(plain.mid(i * part, part), 1 << 30, 1);
    if (data[0] & 0x80) {
        packed[data[1] % packed.size()] = char(packed[data[1] % packed.size()] ^ 0x5A);
        CaptureChecks::check(packed, 1 + data[1] % 13);
        return 0;
    }
    QBuffer a;
    a.setData(packed);
    a.open(QIODevice::ReadOnly);
    const CaptureChecks::Outcome z = CaptureChecks::scan(&a);
    QBuffer b;
    b.setData(plain);
    b.open(QIODevice::ReadOnly);
    const CaptureChecks::Outcome p = CaptureChecks::scan(&b);
    FUZZ_CHECK(z.result == p.result && z.format == p.format, "gzip reads another format");
    FUZZ_CHECK(z.stats.frames == p.stats.frames && z.stats.unreadable == p.stats.unreadable
                   && z.stats.firstUnreadable == p.stats.firstUnreadable && z.rows.size() == p.rows.size(),
               "gzip reads otherwise");
    for (int i = 0; i < p.rows.size(); ++i)
        FUZZ_CHECK(CaptureChecks::sameRow(z.rows[i], p.rows[i]), "gzip gives another row %d", i);
    CaptureChecks::check(packed, 1 + data[1] % 13);
    return 0;
}
