// needs: updater
// The acknowledgement check of a block write: positive exactly when bytes
// 3 to 6 are "O.K.", whatever comes before or after; anything shorter than
// seven bytes is negative.
#include "BootProtocol.h"
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The link takes at most 256 bytes as one acknowledgement; longer input
    // is still checked, the rule has no length limit of its own.
    if (size > 1024)
        return -1;
    const QByteArray reply = fuzzBytes(data, size);
    const bool model = size >= 7 && data[3] == 'O' && data[4] == '.' && data[5] == 'K' && data[6] == '.';
    FUZZ_CHECK(BootProtocol::isPositiveAck(reply) == model, "ack of %d bytes: model %d",
               int(size), int(model));
    return 0;
}
