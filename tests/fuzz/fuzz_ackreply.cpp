// needs: updater
// The acknowledgement check of a block write: carriage returns and line
// feeds in front are the late end of an earlier reply and do not count;
// after them the reply is positive exactly when bytes 3 to 6 are "O.K.",
// whatever comes before or after, and anything shorter than seven bytes is
// negative and not yet decidable on its own.
#include "BootProtocol.h"
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The link takes at most 256 bytes as one acknowledgement; longer input
    // is still checked, the rule has no length limit of its own.
    if (size > 1024)
        return -1;
    const QByteArray reply = fuzzBytes(data, size);
    size_t lead = 0;
    while (lead < size && (data[lead] == '\r' || data[lead] == '\n'))
        ++lead;
    const uint8_t *body = data + lead;
    const size_t n = size - lead;
    const bool model = n >= 7 && body[3] == 'O' && body[4] == '.' && body[5] == 'K' && body[6] == '.';
    FUZZ_CHECK(BootProtocol::isPositiveAck(reply) == model, "ack of %d bytes (%d in front): model %d",
               int(size), int(lead), int(model));
    FUZZ_CHECK(BootProtocol::ackCanBeDecided(reply) == (n >= 7), "ack of %d bytes (%d in front) decidable?",
               int(size), int(lead));
    const QByteArray b = BootProtocol::ackBody(reply);
    FUZZ_CHECK(b == reply.mid(int(lead)), "body of %d bytes is not the reply after its %d in front", int(size),
               int(lead));
    // Taking the lead off twice changes nothing: the link takes it off as
    // bytes come in and the check takes it off again.
    FUZZ_CHECK(BootProtocol::ackBody(b) == b && BootProtocol::isPositiveAck(b) == model, "lead taken off twice");
    return 0;
}
