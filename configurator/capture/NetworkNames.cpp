#include "NetworkNames.h"
#include "J1939Id.h"

namespace Capture {

NetworkNames::NetworkNames()
{
    m_transport.onCompleted([this](const TransportSessions::Transfer &x) {
        if (x.dataPage == 0 && x.pgn == J1939::kPgnCommandedAddress && x.data)
            m_claims.commanded(x.channel, x.source, x.data, x.size, x.timestampUs);
    });
}

void NetworkNames::addFrame(const CanFrame &f)
{
    if (skipReason(f) != SkipReason::None)
        return;
    if (!m_any) {
        m_any = true;
        m_firstUs = f.timestampUs;
    }
    m_transport.sweep(f.timestampUs);
    const J1939::Identifier id = J1939::decode(f.id);
    if (m_transport.take(f, id))
        return;
    m_claims.takeFrame(f.channel, f.id, f.data, f.dlc, f.timestampUs);
}

void NetworkNames::clear()
{
    m_claims.clear();
    m_transport.clear();
    m_any = false;
    m_firstUs = 0;
}

} // namespace Capture
