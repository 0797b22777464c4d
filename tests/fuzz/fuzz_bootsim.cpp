// needs: updater
// needs: bootsim
// The boot loader simulator's device on any run of frames (the input split
// at carriage returns, as the line delivers them), against a model of the
// protocol: a well-formed write in the writable memory stores its bytes and
// is acknowledged as the updater expects; a well-formed read answers the
// memory's bytes in a reply the updater's decoder accepts; anything else
// changes nothing and is answered negatively. Memory below 0x4000 never
// changes.
#include "BootDevice.h"
#include "BootProtocol.h"
#include "FuzzCommon.h"

#include <algorithm>
#include <cstring>

namespace {

long hexField(const std::vector<uint8_t> &f, size_t at, size_t n)
{
    if (at + n > f.size())
        return -1;
    long v = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = f[at + i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return -1;
    BootDevice device(Faults{}, 0xFF);
    std::vector<uint8_t> model(BootDevice::MemorySize, 0xFF);
    std::vector<uint8_t> frame;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\r') {
            frame.push_back(data[i]);
            continue;
        }
        const Exchange e = device.handle(frame);
        const QByteArray reply(reinterpret_cast<const char *>(e.reply.data()), int(e.reply.size()));

        const long sel = hexField(frame, 0, 2), addr = hexField(frame, 2, 6), code = hexField(frame, 8, 2),
                   len = hexField(frame, 10, 4);
        const bool header = sel == 0 && addr >= 0 && (code == 2 || code == 3) && len >= 1 && len <= 128;
        const bool inside = addr >= long(BootDevice::FirstAddress) && addr + len - 1 <= long(BootDevice::LastAddress);
        bool wellFormed = false;
        std::vector<uint8_t> bytes;
        if (header && code == 2 && frame.size() == size_t(16 + 2 * len)) {
            uint8_t x = 0;
            wellFormed = true;
            for (long k = 0; k < len && wellFormed; ++k) {
                const long b = hexField(frame, size_t(14 + 2 * k), 2);
                wellFormed = b >= 0;
                bytes.push_back(uint8_t(b));
                x ^= uint8_t(b);
            }
            wellFormed = wellFormed && hexField(frame, size_t(14 + 2 * len), 2) == x;
        } else if (header && code == 3) {
            wellFormed = frame.size() == 14;
        }

        if (wellFormed && inside && code == 2) {
            std::memcpy(model.data() + addr, bytes.data(), bytes.size());
            FUZZ_CHECK(BootProtocol::isPositiveAck(reply), "a good write was not acknowledged");
        } else if (wellFormed && inside && code == 3) {
            const auto decoded = BootProtocol::decodeBlockReply(reply);
            FUZZ_CHECK(decoded.valid && decoded.data.size() == len
                           && std::memcmp(decoded.data.constData(), model.data() + addr, size_t(len)) == 0,
                       "read of %ld bytes at 0x%lX answered wrongly", len, addr);
        } else {
            FUZZ_CHECK(!BootProtocol::isPositiveAck(reply) && !BootProtocol::decodeBlockReply(reply).valid,
                       "a bad or outside frame was answered positively");
        }
        if (addr >= 0 && addr < long(BootDevice::MemorySize)) {
            const size_t n = std::min<size_t>(size_t(BootDevice::MemorySize - addr), 256);
            FUZZ_CHECK(std::memcmp(device.memory().data() + addr, model.data() + addr, n) == 0,
                       "memory at 0x%lX differs from the model", addr);
        }
        frame.clear();
    }
    FUZZ_CHECK(device.memory() == model, "memory differs from the model");
    return 0;
}
