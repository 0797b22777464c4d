#pragma once
#include "AddressClaims.h"
#include "CanFrame.h"
#include "TransportSessions.h"

// The address-claim table of a capture or a live bus, fed frame by frame:
// Address Claimed messages directly, Commanded Address messages (nine
// bytes, so by transport protocol) reassembled.
namespace Capture {

class NetworkNames
{
public:
    NetworkNames();
    void addFrame(const CanFrame &f);
    // The end of a capture, or a quiet live bus reaching nowUs.
    void expire(int64_t nowUs) { m_transport.sweep(nowUs, true); }
    void clear();
    const J1939::AddressClaims &claims() const { return m_claims; }
    // The time of the first frame taken, for times relative to it.
    int64_t firstUs() const { return m_firstUs; }
    bool any() const { return m_any; }

private:
    J1939::AddressClaims m_claims;
    TransportSessions m_transport{true};
    int64_t m_firstUs = 0;
    bool m_any = false;
};

} // namespace Capture
