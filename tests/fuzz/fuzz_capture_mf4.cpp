// long max_len: 262144
// MF4 files, read and analysed. The first byte picks how the rest is put:
// as the whole file; as a file of one of the forms loggers write (chosen by
// the next two bytes) with the rest as byte edits (offset, value); or as the
// records of an unfinalized file of such a form, whose last data block runs
// to the end.
#include "CaptureChecks.h"
#include "Mf4Fixture.h"

namespace {

Mf4Fixture::Options formOf(uint8_t a, uint8_t b)
{
    using O = Mf4Fixture::Options;
    O o;
    o.sorted = a & 1;
    switch ((a >> 1) & 3) {
    case 0: o.bytes = O::InRecord; break;
    case 1: o.bytes = O::Sd; break;
    case 2: o.bytes = O::VlsdGroup; break;
    default: o.bytes = O::VlsdGroup; o.vlsdAfter = false; break;
    }
    const int blocks = (a >> 3) & 7;
    o.blocks = blocks <= 5 ? O::Blocks(blocks) : O::Dt;
    o.dzBlocks = 2 + (b & 7); // DL of DZ: a few, to be inflated ahead on several threads
    o.time = O::Time((a >> 6) & 3);
    const int ids[4] = {1, 2, 4, 8};
    o.recordIdSize = ids[b & 3];
    o.perBusGroups = b & 4;
    o.dlcTable = b & 8;
    o.flat = b & 16;
    o.shortNames = b & 32;
    o.extraGroup = b & 64;
    o.finalized = !(b & 128) || blocks > 4;
    return o;
}

QVector<Mf4Fixture::Frame> someFrames()
{
    QVector<Mf4Fixture::Frame> v;
    const char *data[] = {"0102030405060708", "", "20140003FFCAFE00", "AA"};
    for (int i = 0; i < 8; ++i) {
        Mf4Fixture::Frame f;
        f.kind = i == 5 ? Mf4Fixture::Frame::Remote : i == 6 ? Mf4Fixture::Frame::Error : Mf4Fixture::Frame::Data;
        f.timeUs = 1000 * i;
        f.id = i == 2 ? 0x1CECFF00 : 0x18FEF100 + uint32_t(i);
        f.bus = 1 + i % 2;
        f.data = QByteArray::fromHex(data[i % 4]);
        f.dlc = f.data.size();
        v << f;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return -1;
    QByteArray input;
    const uint8_t a = size > 1 ? data[1] : 0, b = size > 2 ? data[2] : 0;
    const size_t rest = std::min<size_t>(size, 3);
    switch (data[0] % 3) {
    case 0:
        input = fuzzBytes(data + 1, size - 1);
        break;
    case 1: {
        input = Mf4Fixture::write(someFrames(), formOf(a, b));
        for (size_t i = rest; i + 2 < size; i += 3) {
            // The identification stays: a file that is no MF4 goes to the text readers' targets.
            const int at = 8 + int(((data[i] << 8) | data[i + 1]) % (input.size() - 8));
            input[at] = char(data[i + 2]);
        }
        break;
    }
    default: {
        Mf4Fixture::Options o = formOf(a, b);
        o.finalized = false;
        o.blocks = Mf4Fixture::Options::Dt;
        o.sorted = false;
        input = Mf4Fixture::write({}, o) + fuzzBytes(data + rest, size - rest);
        break;
    }
    }
    CaptureChecks::check(input, 1 + data[0] / 3 % 13);
    return 0;
}
