#include "BusAnalysis.h"
#include "J1939Id.h"
#include "TransportSessions.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Capture {

QString ScanRow::tenthMsText(int64_t tenths)
{
    const char *sign = tenths < 0 ? "-" : "";
    const int64_t a = tenths < 0 ? -tenths : tenths;
    return QStringLiteral("%1%2.%3").arg(QLatin1String(sign)).arg(a / 10).arg(a % 10);
}
QString ScanRow::medianText() const { return hasIntervals ? tenthMsText(medianTenthMs) : QString(); }
QString ScanRow::minText() const { return hasIntervals ? tenthMsText(minTenthMs) : QString(); }
QString ScanRow::maxText() const { return hasIntervals ? tenthMsText(maxTenthMs) : QString(); }
QString ScanRow::transportText() const
{
    if (viaBam && viaRtsCts)
        return QStringLiteral("BAM+RTS/CTS");
    if (viaBam)
        return QStringLiteral("BAM");
    if (viaRtsCts)
        return QStringLiteral("RTS/CTS");
    return QString();
}

namespace {

enum class Kind { Single, Bam, RtsCts };

Kind kindOf(TransportSessions::Kind k) { return k == TransportSessions::Kind::Bam ? Kind::Bam : Kind::RtsCts; }

// Tenths of a millisecond from microseconds, halves away from zero
// (intervals are never negative).
int64_t tenthsOf(int64_t us) { return (us + 50) / 100; }
int64_t tenthsOfMean(int64_t a, int64_t b) { return (a + b + 100) / 200; }

// Counts by key, open addressing: the per-frame lookups are the hot path
// of large captures. Key kEmpty is never stored.
template <typename Key, Key kEmpty>
class FlatCounter
{
public:
    // The slot of key, created with value 0 when new.
    // The value of key, 0 when absent; nothing is created.
    int64_t get(Key key) const
    {
        if (m_keys.empty())
            return 0;
        const size_t i = slot(key);
        return m_keys[i] == kEmpty ? 0 : m_values[i];
    }
    int64_t &operator[](Key key)
    {
        if ((m_used + 1) * 4 > m_keys.size() * 3)
            grow();
        size_t i = slot(key);
        if (m_keys[i] == kEmpty) {
            m_keys[i] = key;
            ++m_used;
        }
        return m_values[i];
    }
    template <typename F>
    void forEach(F f) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] != kEmpty)
                f(m_keys[i], m_values[i]);
    }
    size_t size() const { return m_used; }
    bool empty() const { return m_used == 0; }

private:
    size_t slot(Key key) const
    {
        const size_t mask = m_keys.size() - 1;
        size_t i = size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_keys[i] != kEmpty && m_keys[i] != key)
            i = (i + 1) & mask;
        return i;
    }
    void grow()
    {
        std::vector<Key> keys;
        std::vector<int64_t> values;
        keys.swap(m_keys);
        values.swap(m_values);
        const size_t n = keys.empty() ? 16 : keys.size() * 2;
        m_keys.assign(n, kEmpty);
        m_values.assign(n, 0);
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty) {
                const size_t j = slot(keys[i]);
                m_keys[j] = keys[i];
                m_values[j] = values[i];
            }
    }
    std::vector<Key> m_keys;
    std::vector<int64_t> m_values;
    size_t m_used = 0;
};

// Intervals kept per group, by value: at most kMaxIntervalValues distinct
// values. Up to that many distinct microsecond gaps (a periodic group with
// up to +-1 ms of jitter) the median is exact. Past it, gaps are counted in
// buckets of 2^shift microseconds, shift rising by one (neighbouring buckets
// merged) whenever the values would pass the bound again; the median is then
// the middle of its bucket, off by at most half a bucket (a bucket of 8 us
// for gaps spread over 16 ms), and the shortest and longest gaps stay exact.
// So a row costs at most 64 KB whatever the capture's length.
constexpr size_t kMaxIntervalValues = 2048;

struct Intervals {
    FlatCounter<int64_t, -1> counts; // bucket (gap >> shift) -> arrivals
    int shift = 0;

    void add(int64_t gap)
    {
        ++counts[gap >> shift];
        while (counts.size() > kMaxIntervalValues) {
            FlatCounter<int64_t, -1> coarser;
            counts.forEach([&](int64_t bucket, int64_t n) { coarser[bucket >> 1] += n; });
            counts = std::move(coarser);
            ++shift;
        }
    }
    bool empty() const { return counts.empty(); }
    // The gap a bucket stands for: its middle.
    int64_t valueOf(int64_t bucket) const
    {
        return (bucket << shift) + ((int64_t(1) << shift) - 1) / 2;
    }
};

struct Group {
    int length = 0;
    int announcedMax = 0;
    int64_t count = 0;
    int64_t incomplete = 0;
    int64_t unannounced = 0;
    int64_t lastUs = 0;
    bool bam = false, rtsCts = false;
    int64_t minUs = 0, maxUs = 0;
    Intervals intervals;
    bool changed = false; // listed in BusAnalysis::Impl::changed
};

// Data page, PGN, source address and bus; sorting the keys sorts the rows
// by them, in this order.
constexpr uint64_t groupKey(int dataPage, uint32_t pgn, int source, int channel)
{
    return (uint64_t(dataPage & 1) << 40) | (uint64_t(pgn & 0xFFFF) << 24) | (uint64_t(source & 0xFF) << 16)
        | uint64_t(uint16_t(channel + 1));
}
} // namespace

struct BusAnalysis::Impl {
    int64_t frames = 0;
    SkipCounts skipped;
    // Groups by key: an index into rows, so that the lookup stays small.
    FlatCounter<uint64_t, ~uint64_t(0)> groupIndex;
    std::vector<Group> groups;
    // Counts only: the scan needs no payloads.
    TransportSessions transport{false};
    int64_t otherMessages = 0;
    // Groups changed since the last takeChanged(), by position in groups.
    std::vector<uint32_t> changed;
    std::vector<uint64_t> keyOf; // by position in groups

    Impl()
    {
        transport.onCompleted([this](const TransportSessions::Transfer &x) {
            arrival(x.dataPage, x.pgn, x.source, x.channel, x.size, x.timestampUs, kindOf(x.kind));
        });
        transport.onFailed([this](const TransportSessions::Transfer &x) {
            Group *g = group(groupKey(x.dataPage, x.pgn, x.source, x.channel));
            if (!g)
                return;
            touch(*g);
            ++g->incomplete;
            g->announcedMax = std::max(g->announcedMax, x.size);
        });
        transport.onOrphan([this](const TransportSessions::Orphan &o) {
            if (!o.pgnKnown)
                return;
            const uint64_t key = groupKey(o.dataPage, o.pgn, o.source, o.channel);
            if (groupIndex.get(key) == 0)
                return; // only where a row exists
            Group *g = group(key);
            touch(*g);
            ++g->unannounced;
        });
    }

    // nullptr (and counted) for a new group beyond kMaxGroups.
    Group *group(uint64_t key)
    {
        if (groups.size() >= size_t(kMaxGroups) && groupIndex.get(key) == 0) {
            ++otherMessages;
            return nullptr;
        }
        int64_t &index = groupIndex[key]; // 0: new; else position + 1
        if (index == 0) {
            groups.emplace_back();
            keyOf.push_back(key);
            index = int64_t(groups.size());
        }
        return &groups[size_t(index - 1)];
    }

    void touch(Group &g)
    {
        if (g.changed)
            return;
        g.changed = true;
        changed.push_back(uint32_t(&g - groups.data()));
    }

    void arrival(int dataPage, uint32_t pgn, int source, int channel, int length, int64_t t, Kind kind)
    {
        Group *found = group(groupKey(dataPage, pgn, source, channel));
        if (!found)
            return;
        Group &g = *found;
        touch(g);
        if (g.count > 0) {
            const int64_t gap = std::max<int64_t>(0, t - g.lastUs);
            if (g.intervals.empty()) {
                g.minUs = g.maxUs = gap;
            } else {
                g.minUs = std::min(g.minUs, gap);
                g.maxUs = std::max(g.maxUs, gap);
            }
            g.intervals.add(gap);
        }
        g.lastUs = t;
        ++g.count;
        g.length = std::max(g.length, length);
        if (kind == Kind::Bam)
            g.bam = true;
        else if (kind == Kind::RtsCts)
            g.rtsCts = true;
    }

    void add(const CanFrame &f)
    {
        if (!skipped.count(f))
            return;
        ++frames;
        transport.sweep(f.timestampUs);
        const J1939::Identifier id = J1939::decode(f.id);
        if (!transport.take(f, id))
            arrival(id.dataPage, id.pgn, id.source, f.channel, f.dlc, f.timestampUs, Kind::Single);
    }
};

BusAnalysis::BusAnalysis() : d(new Impl) {}
BusAnalysis::~BusAnalysis() = default;

void BusAnalysis::addFrame(const CanFrame &frame) { d->add(frame); }

void BusAnalysis::expire(int64_t nowUs) { d->transport.sweep(nowUs, true); }

void BusAnalysis::finish() { d->transport.finish(); }

void BusAnalysis::clear() { d.reset(new Impl); }

namespace {
ScanRow rowOf(uint64_t key, const Group &g)
{
    ScanRow r;
    r.dataPage = int((key >> 40) & 1);
    r.pgn = uint32_t((key >> 24) & 0xFFFF);
    r.sourceAddress = int((key >> 16) & 0xFF);
    r.channel = int(uint16_t(key)) - 1;
    r.count = g.count;
    r.incomplete = g.incomplete;
    r.unannounced = g.unannounced;
    r.length = g.count > 0 ? g.length : g.announcedMax;
    r.viaBam = g.bam;
    r.viaRtsCts = g.rtsCts;
    if (g.count >= 2) {
        std::vector<std::pair<int64_t, int64_t>> values;
        g.intervals.counts.forEach([&](int64_t b, int64_t n) { values.emplace_back(g.intervals.valueOf(b), n); });
        std::sort(values.begin(), values.end());
        const int64_t n = g.count - 1;
        // The values at positions lo and hi (from 0) of the sorted intervals.
        const int64_t lo = (n - 1) / 2, hi = n / 2;
        int64_t seen = 0, atLo = 0, atHi = 0;
        bool haveLo = false;
        for (const auto &v : values) {
            seen += v.second;
            if (!haveLo && seen > lo) {
                atLo = v.first;
                haveLo = true;
            }
            if (seen > hi) {
                atHi = v.first;
                break;
            }
        }
        r.hasIntervals = true;
        // A bucket's middle may lie past the exact extremes.
        atLo = std::min(std::max(atLo, g.minUs), g.maxUs);
        atHi = std::min(std::max(atHi, g.minUs), g.maxUs);
        r.medianTenthMs = lo == hi ? tenthsOf(atLo) : tenthsOfMean(atLo, atHi);
        r.minTenthMs = tenthsOf(g.minUs);
        r.maxTenthMs = tenthsOf(g.maxUs);
    }
    return r;
}
} // namespace

QVector<ScanRow> BusAnalysis::results() const
{
    std::vector<std::pair<uint64_t, size_t>> keys;
    keys.reserve(d->groups.size());
    for (size_t i = 0; i < d->groups.size(); ++i)
        keys.emplace_back(d->keyOf[i], i);
    std::sort(keys.begin(), keys.end()); // data page, PGN, source address, bus
    QVector<ScanRow> rows;
    rows.reserve(int(keys.size()));
    for (const auto &entry : keys)
        rows.append(rowOf(entry.first, d->groups[entry.second]));
    return rows;
}

QVector<ScanRow> BusAnalysis::takeChanged()
{
    std::sort(d->changed.begin(), d->changed.end());
    QVector<ScanRow> rows;
    rows.reserve(int(d->changed.size()));
    for (uint32_t i : d->changed) {
        Group &g = d->groups[i];
        g.changed = false;
        rows.append(rowOf(d->keyOf[i], g));
    }
    d->changed.clear();
    return rows;
}

int64_t BusAnalysis::frames() const { return d->frames; }

int64_t BusAnalysis::otherGroupMessages() const { return d->otherMessages; }
const SkipCounts &BusAnalysis::skipped() const { return d->skipped; }
int BusAnalysis::openSessions() const { return d->transport.openSessions(); }
int64_t BusAnalysis::unannouncedPackets() const { return d->transport.orphanPackets(); }
int64_t BusAnalysis::droppedSessions() const { return d->transport.droppedSessions(); }

int64_t BusAnalysis::sweepSteps() const { return d->transport.sweepSteps(); }

int64_t BusAnalysis::intervalValues() const
{
    int64_t n = 0;
    for (const Group &g : d->groups)
        n += int64_t(g.intervals.counts.size());
    return n;
}

} // namespace Capture
