// needs: updater
// The block reply decoder of a block read, against a model written from the
// rule: upper-case hex digits before the last two bytes are data (anything
// else skipped), paired high nibble first, an odd last digit dropped; the
// last two bytes are the checksum in either case; valid only when the XOR of
// the data matches it and there are at most 128 data bytes.
//
// The first input byte picks a mode:
//   even: the rest is a raw reply as the line delivered it;
//   odd:  the rest (at most 128 bytes) is a block; the data frame the link
//         would send for it is built, and its digits and checksum must
//         decode to the same block; then one data digit is changed to
//         another hex digit, which must make the reply invalid.
#include "BootProtocol.h"
#include "FuzzCommon.h"

namespace {

int upperDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int anyDigit(uint8_t c)
{
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : upperDigit(c);
}

struct Model {
    bool valid = false;
    QByteArray data;
};

Model model(const QByteArray &r)
{
    Model m;
    if (r.size() < 2)
        return m;
    QByteArray digits;
    for (int i = 0; i < r.size() - 2; ++i)
        if (upperDigit(uint8_t(r[i])) >= 0)
            digits.append(r[i]);
    if (digits.size() % 2)
        digits.chop(1);
    uint8_t x = 0;
    for (int i = 0; i < digits.size(); i += 2) {
        const uint8_t b = uint8_t(upperDigit(uint8_t(digits[i])) * 16 + upperDigit(uint8_t(digits[i + 1])));
        m.data.append(char(b));
        x ^= b;
    }
    const int h = anyDigit(uint8_t(r[r.size() - 2])), l = anyDigit(uint8_t(r[r.size() - 1]));
    m.valid = h >= 0 && l >= 0 && uint8_t(h * 16 + l) == x && m.data.size() <= 128;
    return m;
}

void checkRaw(const QByteArray &reply)
{
    const auto got = BootProtocol::decodeBlockReply(reply);
    const Model want = model(reply);
    FUZZ_CHECK(got.valid == want.valid, "reply of %d bytes: valid %d, model %d", int(reply.size()),
               int(got.valid), int(want.valid));
    if (got.valid) {
        FUZZ_CHECK(got.data == want.data, "decoded bytes differ from the model");
        FUZZ_CHECK(got.data.size() <= BootProtocol::BlockSize, "block of %d bytes accepted",
                   int(got.data.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1024)
        return -1;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode % 2 == 0) {
        checkRaw(fuzzBytes(data, size));
        return 0;
    }

    const int n = int(size < 128 ? size : 128);
    const QByteArray frame = BootProtocol::dataFrame(0, 0x24000, BootProtocol::CodeWrite, data, n);
    FUZZ_CHECK(frame.size() == 17 + 2 * n && frame.endsWith('\r'), "frame of %d bytes for %d", int(frame.size()), n);
    for (int i = 0; i < frame.size() - 1; ++i)
        FUZZ_CHECK(upperDigit(uint8_t(frame[i])) >= 0, "frame byte %d is not an upper-case digit", i);
    // What a device sends back for a read is the same digits and checksum.
    QByteArray reply = frame.mid(14, 2 * n + 2);
    const auto got = BootProtocol::decodeBlockReply(reply);
    FUZZ_CHECK(got.valid && got.data == fuzzBytes(data, size_t(n)), "a well-formed reply of %d bytes refused", n);
    checkRaw(reply);
    if (n > 0) {
        // Position from the mode byte and, past the block, one more byte.
        const int extra = size > size_t(n) ? (data[n] & 1) * 128 : 0;
        const int at = (int(mode / 2) + extra) % (2 * n);
        const int d = upperDigit(uint8_t(reply[at]));
        reply[at] = "0123456789ABCDEF"[(d + 1 + (mode >> 4) % 15) % 16]; // never d itself
        FUZZ_CHECK(!BootProtocol::decodeBlockReply(reply).valid, "a reply with digit %d changed accepted", at);
        checkRaw(reply);
    }
    return 0;
}
