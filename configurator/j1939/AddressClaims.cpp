#include "AddressClaims.h"
#include "J1939Id.h"

#include <algorithm>

namespace J1939 {

AddressClaims::Entry *AddressClaims::entry(int channel, uint64_t name, int64_t tUs)
{
    const auto key = qMakePair(channel, quint64(name));
    auto it = m_index.constFind(key);
    if (it != m_index.constEnd())
        return &m_entries[it.value()];
    if (m_entries.size() >= kMaxEntries) {
        ++m_other;
        return nullptr;
    }
    Entry e;
    e.channel = channel;
    e.name = name;
    e.firstUs = tUs;
    m_index.insert(key, int(m_entries.size()));
    m_entries.append(e);
    return &m_entries.last();
}

void AddressClaims::release(const Entry &e)
{
    if (e.state != State::Claimed)
        return;
    auto it = m_holders.find(slot(e.channel, e.sourceAddress));
    if (it != m_holders.end() && it.value() == e.name)
        m_holders.erase(it);
}

void AddressClaims::claim(int channel, int source, const uint8_t data[8], int64_t tUs)
{
    const uint64_t name = nameFromBytes(data);
    Entry *e = entry(channel, name, tUs);
    if (!e)
        return;
    ++m_revision;
    ++e->claims;
    e->lastUs = tUs;
    release(*e); // a node may claim another address than before
    e->sourceAddress = source & 0xFF;
    if (e->sourceAddress == kNullAddress) {
        e->state = State::CannotClaim;
        return;
    }
    if (e->sourceAddress == 255) { // no node claims the global address
        e->state = State::CannotClaim;
        return;
    }
    const uint32_t at = slot(channel, e->sourceAddress);
    auto held = m_holders.constFind(at);
    if (held == m_holders.constEnd() || held.value() == name) {
        e->state = State::Claimed;
        m_holders.insert(at, name);
        return;
    }
    const uint64_t other = held.value();
    if (name < other) {
        // The lower NAME wins: the holder loses the address.
        auto it = m_index.constFind(qMakePair(channel, quint64(other)));
        if (it != m_index.constEnd()) {
            Entry &loser = m_entries[it.value()];
            loser.state = State::Lost;
            loser.lostTo = name;
        }
        e = &m_entries[m_index.value(qMakePair(channel, quint64(name)))];
        e->state = State::Claimed;
        m_holders.insert(at, name);
    } else {
        e->state = State::Lost;
        e->lostTo = other;
    }
}

void AddressClaims::commanded(int channel, int source, const uint8_t *data, int size, int64_t tUs)
{
    if (size < 9)
        return;
    Entry *e = entry(channel, nameFromBytes(data), tUs);
    if (!e)
        return;
    ++m_revision;
    e->commandedAddress = data[8];
    e->commandedBy = source & 0xFF;
    e->commandedUs = tUs;
    if (e->claims == 0) {
        // Known only from the command: not on the bus yet.
        e->firstUs = e->lastUs = tUs;
        e->state = State::CannotClaim;
        e->sourceAddress = kNullAddress;
    }
}

bool AddressClaims::takeFrame(int channel, uint32_t id29, const uint8_t *data, int dlc, int64_t tUs)
{
    const Identifier id = decode(id29);
    if (id.extendedDataPage || id.dataPage != 0 || id.pgn != kPgnAddressClaimed || dlc != 8)
        return false;
    claim(channel, id.source, data, tUs);
    return true;
}

void AddressClaims::clear()
{
    m_entries.clear();
    m_index.clear();
    m_holders.clear();
    m_other = 0;
    ++m_revision;
}

QVector<AddressClaims::Entry> AddressClaims::entries() const
{
    QVector<Entry> list = m_entries;
    std::sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) {
        if (a.channel != b.channel)
            return a.channel < b.channel;
        if (a.sourceAddress != b.sourceAddress)
            return a.sourceAddress < b.sourceAddress;
        return a.name < b.name;
    });
    return list;
}

bool AddressClaims::holder(int channel, int address, uint64_t *name) const
{
    auto it = m_holders.constFind(slot(channel, address));
    if (it == m_holders.constEnd())
        return false;
    if (name)
        *name = it.value();
    return true;
}

QString AddressClaims::stateText(const Entry &e)
{
    switch (e.state) {
    case State::Claimed: return QStringLiteral("claimed");
    case State::Lost: return QStringLiteral("lost to %1").arg(nameText(e.lostTo));
    case State::CannotClaim: return QStringLiteral("cannot claim");
    }
    return QString();
}

QString AddressClaims::csvHeader()
{
    return QStringLiteral("channel,source_address,name_hex,arbitrary_address_capable,industry_group,"
                          "vehicle_system_instance,vehicle_system,function,function_name,function_instance,"
                          "ecu_instance,manufacturer_code,identity_number,claims,first_s,last_s,state,"
                          "commanded_address");
}

namespace {
QString seconds(int64_t us)
{
    const char *sign = us < 0 ? "-" : "";
    const int64_t a = us < 0 ? -us : us;
    return QStringLiteral("%1%2.%3").arg(QLatin1String(sign)).arg(a / 1000000).arg(a % 1000000, 6, 10, QLatin1Char('0'));
}
} // namespace

QStringList AddressClaims::csvFields(const Entry &e, const QString &channelName, int64_t originUs)
{
    const Name n = Name::decode(e.name);
    return {channelName,
            QString::number(e.sourceAddress),
            nameText(e.name),
            QString::number(n.arbitraryAddressCapable ? 1 : 0),
            QString::number(n.industryGroup),
            QString::number(n.vehicleSystemInstance),
            QString::number(n.vehicleSystem),
            QString::number(n.function),
            functionName(n.function, n.industryGroup, n.vehicleSystem),
            QString::number(n.functionInstance),
            QString::number(n.ecuInstance),
            QString::number(n.manufacturerCode),
            QString::number(n.identityNumber),
            QString::number(e.claims),
            seconds(e.firstUs - originUs),
            seconds(e.lastUs - originUs),
            stateText(e),
            e.commandedAddress < 0 ? QString() : QString::number(e.commandedAddress)};
}

} // namespace J1939
