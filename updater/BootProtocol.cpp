#include "BootProtocol.h"

namespace BootProtocol {

namespace {
const char HexDigits[] = "0123456789ABCDEF";

void appendHex(QByteArray &out, uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        out.append(HexDigits[(value >> (4 * i)) & 0xF]);
}

int upperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int anyCaseHexValue(char c)
{
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return upperHexValue(c);
}

void appendHeader(QByteArray &out, uint8_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    appendHex(out, sel, 2);
    appendHex(out, address & 0xFFFFFF, 6);
    appendHex(out, code, 2);
    appendHex(out, length, 4);
}
} // namespace

Region region(int index)
{
    return index == 0 ? FirmwareRegion : ProjectRegion;
}

QByteArray commandFrame(uint8_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    QByteArray out;
    out.reserve(CommandFrameSize);
    appendHeader(out, sel, address, code, length);
    out.append('\r');
    return out;
}

QByteArray dataFrame(uint8_t sel, uint32_t address, uint8_t code, const uint8_t *data, int length)
{
    QByteArray out;
    out.reserve(17 + 2 * length);
    appendHeader(out, sel, address, code, uint16_t(length));
    uint8_t sum = 0;
    for (int i = 0; i < length; ++i) {
        appendHex(out, data[i], 2);
        sum ^= data[i];
    }
    appendHex(out, sum, 2);
    out.append('\r');
    return out;
}

QByteArray ackBody(const QByteArray &received)
{
    qsizetype lead = 0;
    while (lead < received.size() && (received[lead] == '\r' || received[lead] == '\n'))
        ++lead;
    return received.mid(lead);
}

bool ackCanBeDecided(const QByteArray &received)
{
    return ackBody(received).size() >= AckDecisionSize;
}

bool isPositiveAck(const QByteArray &received)
{
    const QByteArray body = ackBody(received);
    return body.size() >= AckDecisionSize && body.mid(3, 4) == "O.K.";
}

BlockReply decodeBlockReply(const QByteArray &reply)
{
    BlockReply result;
    const int n = int(reply.size());
    if (n < 2)
        return result;
    int high = -1;
    uint8_t sum = 0;
    for (int i = 0; i < n - 2; ++i) {
        const int v = upperHexValue(reply[i]);
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            const uint8_t b = uint8_t(high << 4 | v);
            result.data.append(char(b));
            sum ^= b;
            high = -1;
        }
    }
    const int c1 = anyCaseHexValue(reply[n - 2]);
    const int c2 = anyCaseHexValue(reply[n - 1]);
    result.valid = c1 >= 0 && c2 >= 0 && uint8_t(c1 << 4 | c2) == sum && result.data.size() <= BlockSize;
    return result;
}

} // namespace BootProtocol
