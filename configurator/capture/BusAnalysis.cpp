#include "BusAnalysis.h"
#include "J1939Id.h"
#include "TransportSessions.h"

#include <algorithm>
#include <functional>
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
    // Empty, keeping the table's size for reuse.
    void clear()
    {
        if (m_used == 0)
            return;
        std::fill(m_keys.begin(), m_keys.end(), kEmpty);
        std::fill(m_values.begin(), m_values.end(), 0);
        m_used = 0;
    }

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
        while (counts.size() > kMaxIntervalValues)
            coarsen();
    }
    bool empty() const { return counts.empty(); }
    // Adds the gaps other counted. The buckets end as if the gaps had come
    // one by one in any order: the finest shift that keeps them within the
    // bound, as add() keeps it.
    void merge(const Intervals &other)
    {
        while (shift < other.shift)
            coarsen();
        other.counts.forEach([&](int64_t bucket, int64_t n) {
            counts[bucket >> (shift - other.shift)] += n;
            while (counts.size() > kMaxIntervalValues)
                coarsen();
        });
    }
    void coarsen()
    {
        FlatCounter<int64_t, -1> coarser;
        counts.forEach([&](int64_t bucket, int64_t n) { coarser[bucket >> 1] += n; });
        counts = std::move(coarser);
        ++shift;
    }
    void clear()
    {
        counts.clear();
        shift = 0;
    }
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
// What a worker makes of a chunk's frames: the groups' single-frame
// arrivals summed up, and where the transport frames are, so that the
// ordered side only follows the transfers and adds the sums.
struct Digest : ChunkConsumer::Work {
    static constexpr uint32_t kTransport = ~uint32_t(0);
    struct Single {
        uint64_t key = 0;   // channel: the chunk's own bus index
        uint32_t first = 0; // frame of its first arrival
        int64_t count = 0;
        int64_t firstUs = 0, lastUs = 0;
        int length = 0;
        int64_t minUs = 0, maxUs = 0; // of the gaps inside the chunk (count >= 2)
        Intervals intervals;
    };
    std::vector<Single> singles; // in the order first seen
    size_t used = 0;             // singles in use (the rest kept for reuse)
    FlatCounter<uint64_t, ~uint64_t(0)> index; // key -> position in singles + 1
    std::vector<uint32_t> transport; // frames that are TP.CM / TP.DT
    // Frames whose time is before the one of the frame before: between two,
    // the times never fall, so the next due sweep is found by halving.
    std::vector<uint32_t> backwards;
    std::vector<uint32_t> singleOf;  // each frame's position in singles, or kTransport

    void make(const std::vector<CanFrame> &frames)
    {
        index.clear();
        transport.clear();
        backwards.clear();
        singleOf.resize(frames.size());
        used = 0;
        for (size_t j = 0; j < frames.size(); ++j) {
            const CanFrame &f = frames[j];
            if (j > 0 && f.timestampUs < frames[j - 1].timestampUs)
                backwards.push_back(uint32_t(j));
            const J1939::Identifier id = J1939::decode(f.id);
            if (id.dataPage == 0 && (id.pf == 0xEC || id.pf == 0xEB)) {
                transport.push_back(uint32_t(j));
                singleOf[j] = kTransport;
                continue;
            }
            int64_t &at = index[groupKey(id.dataPage, id.pgn, id.source, f.channel)];
            if (at == 0) {
                if (used == singles.size())
                    singles.emplace_back();
                Single &n = singles[used];
                n.key = groupKey(id.dataPage, id.pgn, id.source, f.channel);
                n.first = uint32_t(j);
                n.count = 0;
                n.length = 0;
                n.intervals.clear();
                at = int64_t(++used);
            }
            Single &g = singles[size_t(at - 1)];
            singleOf[j] = uint32_t(at - 1);
            if (g.count > 0) {
                const int64_t gap = std::max<int64_t>(0, f.timestampUs - g.lastUs);
                if (g.count == 1) {
                    g.minUs = g.maxUs = gap;
                } else {
                    g.minUs = std::min(g.minUs, gap);
                    g.maxUs = std::max(g.maxUs, gap);
                }
                g.intervals.add(gap);
            } else {
                g.firstUs = f.timestampUs;
            }
            g.lastUs = f.timestampUs;
            ++g.count;
            g.length = std::max(g.length, int(f.dlc));
        }
    }
};

// The channel of a key from the chunk's bus index to the reader's.
uint64_t mappedKey(uint64_t key, const std::vector<int> &busMap)
{
    const int local = int(uint16_t(key)) - 1;
    const int channel = local < 0 ? -1 : busMap[size_t(local)];
    return (key & ~uint64_t(0xFFFF)) | uint64_t(uint16_t(channel + 1));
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

    // What the transfers gave while a chunk is taken whole: applied in
    // frame order together with the chunk's single frames.
    struct Event {
        enum Type : uint8_t { Completed, Failed, Orphaned } type;
        Kind kind;
        int size;
        uint32_t at; // frame of the chunk
        uint64_t key;
        int64_t t;
    };
    bool recording = false;
    uint32_t recordAt = 0;
    std::vector<Event> events;

    Impl()
    {
        transport.onCompleted([this](const TransportSessions::Transfer &x) {
            const uint64_t key = groupKey(x.dataPage, x.pgn, x.source, x.channel);
            if (recording)
                events.push_back(Event{Event::Completed, kindOf(x.kind), x.size, recordAt, key, x.timestampUs});
            else
                arrival(key, x.size, x.timestampUs, kindOf(x.kind));
        });
        transport.onFailed([this](const TransportSessions::Transfer &x) {
            const uint64_t key = groupKey(x.dataPage, x.pgn, x.source, x.channel);
            if (recording)
                events.push_back(Event{Event::Failed, Kind::Single, x.size, recordAt, key, 0});
            else
                failed(key, x.size);
        });
        transport.onOrphan([this](const TransportSessions::Orphan &o) {
            if (!o.pgnKnown)
                return;
            const uint64_t key = groupKey(o.dataPage, o.pgn, o.source, o.channel);
            if (recording)
                events.push_back(Event{Event::Orphaned, Kind::Single, 0, recordAt, key, 0});
            else
                orphaned(key);
        });
    }

    void failed(uint64_t key, int size)
    {
        Group *g = group(key);
        if (!g)
            return;
        touch(*g);
        ++g->incomplete;
        g->announcedMax = std::max(g->announcedMax, size);
    }
    void orphaned(uint64_t key)
    {
        if (groupIndex.get(key) == 0)
            return; // only where a row exists
        Group *g = group(key);
        touch(*g);
        ++g->unannounced;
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

    static void gapTo(Group &g, int64_t t)
    {
        const int64_t gap = std::max<int64_t>(0, t - g.lastUs);
        if (g.intervals.empty()) {
            g.minUs = g.maxUs = gap;
        } else {
            g.minUs = std::min(g.minUs, gap);
            g.maxUs = std::max(g.maxUs, gap);
        }
        g.intervals.add(gap);
    }
    static void arrive(Group &g, int length, int64_t t, Kind kind)
    {
        if (g.count > 0)
            gapTo(g, t);
        g.lastUs = t;
        ++g.count;
        g.length = std::max(g.length, length);
        if (kind == Kind::Bam)
            g.bam = true;
        else if (kind == Kind::RtsCts)
            g.rtsCts = true;
    }

    void arrival(uint64_t key, int length, int64_t t, Kind kind)
    {
        Group *found = group(key);
        if (!found)
            return;
        touch(*found);
        arrive(*found, length, t, kind);
    }

    void add(const CanFrame &f)
    {
        if (!skipped.count(f))
            return;
        ++frames;
        transport.sweep(f.timestampUs);
        const J1939::Identifier id = J1939::decode(f.id);
        if (!transport.take(f, id))
            arrival(groupKey(id.dataPage, id.pgn, id.source, f.channel), f.dlc, f.timestampUs, Kind::Single);
    }

    // A chunk's frames (all J1939), as add() one by one would take them.
    void take(const std::vector<CanFrame> &fs, const Digest &dg, const std::vector<int> &busMap)
    {
        frames += int64_t(fs.size());
        // The transfers first, with the sweeps every frame makes (which
        // do something only while sessions are open).
        events.clear();
        recording = true;
        uint32_t next = 0;
        size_t back = 0; // next entry of dg.backwards
        // The sweeps of the frames before end: only the due ones run. From
        // a frame that is not due, times rise until the next backward step,
        // so the first due one before it is found by halving.
        auto sweepTo = [&](uint32_t end) {
            while (next < end && transport.openSessions() > 0) {
                const int64_t t = fs[next].timestampUs;
                if (transport.sweepDue(t)) {
                    recordAt = next;
                    transport.sweep(t);
                    ++next;
                    continue;
                }
                while (back < dg.backwards.size() && dg.backwards[back] <= next)
                    ++back;
                const uint32_t rise = std::min(end, back < dg.backwards.size() ? dg.backwards[back] : end);
                const int64_t due = transport.lastSweepUs() + TransportSessions::kSweepEveryUs;
                next = uint32_t(std::lower_bound(fs.begin() + next + 1, fs.begin() + rise, due,
                                                 [](const CanFrame &f, int64_t v) { return f.timestampUs < v; })
                                - fs.begin());
            }
            next = std::max(next, end);
        };
        for (uint32_t j : dg.transport) {
            sweepTo(j);
            CanFrame f = fs[j];
            f.channel = int16_t(f.channel < 0 ? -1 : busMap[size_t(f.channel)]);
            recordAt = j;
            transport.sweep(f.timestampUs);
            transport.take(f, J1939::decode(f.id));
            next = j + 1;
        }
        sweepTo(uint32_t(fs.size()));
        recording = false;

        // Then groups made and counted in frame order: the events at a
        // frame come before its own arrival (a sweep runs first). A group
        // with a transfer completed among its single frames in this chunk
        // is followed frame by frame afterwards.
        mixed.clear();
        for (const Event &x : events)
            if (x.type == Event::Completed)
                mixed.push_back(x.key);
        if (!mixed.empty()) {
            std::sort(mixed.begin(), mixed.end());
            std::vector<uint64_t> both;
            for (size_t i = 0; i < dg.used; ++i) {
                const uint64_t key = mappedKey(dg.singles[i].key, busMap);
                if (std::binary_search(mixed.begin(), mixed.end(), key))
                    both.push_back(key);
            }
            std::sort(both.begin(), both.end());
            mixed.swap(both);
        }
        auto isMixed = [&](uint64_t key) { return !mixed.empty() && std::binary_search(mixed.begin(), mixed.end(), key); };
        replay.clear();
        size_t e = 0;
        for (size_t i = 0; i <= dg.used; ++i) {
            const uint32_t at = i < dg.used ? dg.singles[i].first : ~uint32_t(0);
            for (; e < events.size() && events[e].at <= at; ++e) {
                const Event &x = events[e];
                switch (x.type) {
                case Event::Completed:
                    if (!isMixed(x.key)) {
                        arrival(x.key, x.size, x.t, x.kind);
                    } else if (Group *g = group(x.key)) {
                        touch(*g); // counted when its group is followed below
                    }
                    break;
                case Event::Failed: failed(x.key, x.size); break;
                case Event::Orphaned: orphaned(x.key); break;
                }
            }
            if (i == dg.used)
                break;
            const Digest::Single &sg = dg.singles[i];
            const uint64_t key = mappedKey(sg.key, busMap);
            Group *g = group(key);
            if (!g) {
                otherMessages += sg.count - 1; // group() counted one
                continue;
            }
            touch(*g);
            if (isMixed(key)) {
                replay.push_back({uint32_t(g - groups.data()), uint32_t(i)});
                continue;
            }
            if (g->count > 0)
                gapTo(*g, sg.firstUs);
            if (sg.count >= 2) {
                if (g->intervals.empty()) {
                    g->minUs = sg.minUs;
                    g->maxUs = sg.maxUs;
                } else {
                    g->minUs = std::min(g->minUs, sg.minUs);
                    g->maxUs = std::max(g->maxUs, sg.maxUs);
                }
                g->intervals.merge(sg.intervals);
            }
            g->lastUs = sg.lastUs;
            g->count += sg.count;
            g->length = std::max(g->length, sg.length);
        }
        for (const Replay &r : replay) {
            Group &g = groups[r.group];
            const uint64_t key = keyOf[r.group];
            size_t k = 0;
            auto transfersTo = [&](uint32_t end) {
                for (; k < events.size() && events[k].at <= end; ++k)
                    if (events[k].type == Event::Completed && events[k].key == key)
                        arrive(g, events[k].size, events[k].t, events[k].kind);
            };
            for (uint32_t j = dg.singles[r.single].first; j < fs.size(); ++j) {
                if (dg.singleOf[j] != r.single)
                    continue;
                transfersTo(j);
                arrive(g, fs[j].dlc, fs[j].timestampUs, Kind::Single);
            }
            transfersTo(~uint32_t(0));
        }
    }

    struct Replay {
        uint32_t group;
        uint32_t single; // position in the digest's singles
    };
    std::vector<uint64_t> mixed;
    std::vector<Replay> replay;
};

namespace {
class AnalysisChunks : public ChunkConsumer
{
public:
    explicit AnalysisChunks(std::function<void(const std::vector<CanFrame> &, const Digest &, const std::vector<int> &)> t)
        : m_take(std::move(t))
    {
    }
    void prepare(const std::vector<CanFrame> &frames, std::unique_ptr<Work> *work) override
    {
        if (!*work || !dynamic_cast<Digest *>(work->get()))
            *work = std::make_unique<Digest>();
        static_cast<Digest *>(work->get())->make(frames);
    }
    void take(const std::vector<CanFrame> &frames, const Work &work, const std::vector<int> &busMap) override
    {
        m_take(frames, static_cast<const Digest &>(work), busMap);
    }

private:
    std::function<void(const std::vector<CanFrame> &, const Digest &, const std::vector<int> &)> m_take;
};
} // namespace

BusAnalysis::BusAnalysis() : d(new Impl) {}

ChunkConsumer *BusAnalysis::chunkConsumer()
{
    if (!m_chunks)
        m_chunks = std::make_unique<AnalysisChunks>(
            [this](const std::vector<CanFrame> &fs, const Digest &dg, const std::vector<int> &busMap) {
                d->take(fs, dg, busMap);
            });
    return m_chunks.get();
}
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
