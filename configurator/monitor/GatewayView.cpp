#include "GatewayView.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "PargenDoc.h"
#include "PgnCatalogue.h"
#include "TransportSessions.h"
#include "Workspace.h"

#include <algorithm>
#include <limits>
#include <cstring>
#include <unordered_map>

namespace Monitor {

QString FrameRow::identityText() const
{
    QString sa = sourceAddress < 0 ? QStringLiteral("any") : QString::number(sourceAddress);
    QString text = QStringLiteral("DP %1, PGN %2, SA %3").arg(dataPage).arg(J1939::pgnText(pgn), sa);
    if (destination >= 0)
        text += QStringLiteral(", DA %1").arg(destination);
    return text;
}

namespace {

constexpr uint32_t groupKey(int dataPage, uint32_t pgn)
{
    return (uint32_t(dataPage & 1) << 16) | (pgn & 0xFFFF);
}

std::optional<int64_t> number(const XmlElement &row, const char *attr)
{
    return IntegerText::parse64(row.attribute(QLatin1String(attr)));
}

bool ticked(const XmlElement &row, const char *attr)
{
    // As the image builder reads the flags: without regard to case.
    return row.attribute(QLatin1String(attr)).trimmed().toUpper() == QLatin1String("Y");
}

QString msText(int64_t ms)
{
    return ms % 1000 == 0 && ms >= 1000 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

} // namespace

struct GatewayView::Impl {
    Capture::TransportSessions transport{true};
    // Single-frame rows by group: a slot of every group key (-1 none) into
    // lists of row indices, since this is looked up for every frame.
    std::vector<int32_t> groupSlot = std::vector<int32_t>(size_t(1) << 17, -1);
    std::vector<std::vector<int>> groupRows;
    std::unordered_map<uint32_t, std::vector<int>> tpRowsByGroup;
    std::vector<uint8_t> scratch;
};

GatewayView::GatewayView() : d(new Impl)
{
    d->transport.onCompleted([this](const Capture::TransportSessions::Transfer &x) {
        // The frame that completed it is the one being taken: its time as
        // the view has it (a stamp that went back counts as now).
        const int64_t t = m_nowUs;
        const uint8_t *bytes = x.data;
        if (x.dataPage == 0 && (x.pgn == Dm1::kPgnDm1 || x.pgn == Dm1::kPgnDm2))
            dm(x.pgn == Dm1::kPgnDm2, x.source, x.channel,
               QByteArray(reinterpret_cast<const char *>(bytes), x.size), t);
        const auto it = d->tpRowsByGroup.find(groupKey(x.dataPage, x.pgn));
        if (it == d->tpRowsByGroup.end())
            return;
        for (const int i : it->second) {
            FrameRow &r = m_rows[i];
            if ((r.sourceAddress >= 0 && r.sourceAddress != x.source) ||
                (r.destination >= 0 && r.destination != x.destination))
                continue;
            // The window of the message the row takes; a shorter message
            // gives only what it has.
            const int from = std::min(r.firstByte, x.size);
            take(r, i, bytes + from, std::min(r.length, x.size - from), t, x.channel);
        }
    });
}

GatewayView::~GatewayView() = default;

bool GatewayView::load(const QString &projectDir, QString *error)
{
    Workspace ws;
    ws.useProjectDir(projectDir);
    ProjectDocuments docs(ws);
    return load(docs, projectDir, error);
}

bool GatewayView::load(ProjectDocuments &docs, const QString &projectDir, QString *error)
{
    QVector<DbcSource> sources;
    if (!SignalMapping::readDbcFolder(SignalMapping::dbcDir(projectDir), &sources, error))
        return false;
    return load(docs, std::move(sources), error);
}

bool GatewayView::load(ProjectDocuments &docs, QVector<DbcSource> sources, QString *error)
{
    DataMap map;
    if (!BuildDataMap(docs, &map, error))
        return false;
    const XmlElement *rx = nullptr, *tx = nullptr, *par = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &rx, error) || !docs.get(ProjectDocuments::Send, &tx, error) ||
        !docs.get(ProjectDocuments::ParGen, &par, error))
        return false;
    PargenSettings settings = PargenDoc::defaults();
    if (par) {
        QString why;
        if (!PargenDoc::load(*par, &settings, &why)) {
            *error = why;
            return false;
        }
    }
    const int64_t timeoutS = IntegerText::toInt64Def(settings.timeOut, 0);
    SignalMap signalMap;
    SignalMapping::buildSignalMap(map, rx, tx, std::move(sources), &signalMap);
    setup(map, rx, tx, timeoutS > 0 ? timeoutS * 1000000 : 0, std::move(signalMap));
    return true;
}

void GatewayView::loadNothing()
{
    setup(DataMap(), nullptr, nullptr, 0, SignalMap());
}

void GatewayView::setup(const DataMap &map, const XmlElement *rx, const XmlElement *tx, int64_t canTimeoutUs,
                        SignalMap signalMap)
{
    m_dataMap = map;
    m_signalMap = std::move(signalMap);
    m_rows.clear();
    m_signals.clear();
    m_rowSignals.clear();
    std::fill(d->groupSlot.begin(), d->groupSlot.end(), -1);
    d->groupRows.clear();
    d->tpRowsByGroup.clear();

    auto addRows = [&](const QList<DataMapEntry> &entries, DataMapEntry::Kind kind, const XmlElement *root) {
        for (const DataMapEntry &e : entries) {
            if (e.kind != kind)
                continue;
            FrameRow r;
            r.input = kind == DataMapEntry::ReceiveFrame;
            r.row = e.row;
            r.mnemonic = e.mnemonic;
            r.offset = e.offset;
            r.length = int(std::clamp<int64_t>(e.length, 0, 244));
            const XmlElement *x =
                root && e.row >= 1 && e.row <= int(root->children.size()) ? &root->children[size_t(e.row - 1)] : nullptr;
            if (x) {
                const auto dp = number(*x, "DataPage"), pgn = number(*x, "PGN"), sa = number(*x, "SA");
                r.transport = r.input && ticked(*x, "TP");
                const bool saEmpty = x->attribute(QStringLiteral("SA")).trimmed().isEmpty();
                const bool saOk = sa && *sa >= 0 && *sa <= 255;
                r.usable = dp && (*dp == 0 || *dp == 1) && pgn && *pgn >= 0 && *pgn <= 0xFFFF &&
                           (saOk || (r.transport && saEmpty));
                if (r.usable) {
                    r.dataPage = int(*dp);
                    r.pgn = J1939::normalisePgn(uint32_t(*pgn));
                    // A PDU1 group with a destination byte takes only frames to it.
                    if ((uint32_t(*pgn) >> 8) < 240 && (*pgn & 0xFF) != 0)
                        r.destination = int(*pgn & 0xFF);
                    r.sourceAddress = saOk ? int(*sa) : -1;
                }
                if (r.transport) {
                    const auto start = number(*x, "TP_Start");
                    r.firstByte = start && *start >= 1 && *start <= 1785 ? int(*start - 1) : 0;
                    if (!start || *start < 1 || *start > 1785)
                        r.usable = false;
                }
                // The timeout: three cycles where the DBC or the catalogue
                // knows the cycle, else the project's CAN timeout.
                std::optional<int64_t> cycle;
                QString from;
                if (r.usable) {
                    if (const Dbc::Message *m = SignalMapping::matchMessage(m_signalMap.sources, r.dataPage, r.pgn,
                                                                            r.sourceAddress)) {
                        if (m->cycleTimeMs() && *m->cycleTimeMs() > 0) {
                            cycle = *m->cycleTimeMs();
                            from = QStringLiteral("DBC");
                        }
                    }
                    if (!cycle) {
                        const J1939::PgnInfo *info = J1939::findPgn(r.dataPage, r.pgn);
                        if (info && info->rateMs > 0) {
                            cycle = info->rateMs;
                            from = QStringLiteral("catalogue");
                        }
                    }
                }
                if (cycle) {
                    r.timeoutUs = 3 * *cycle * 1000;
                    r.timeoutRule = QStringLiteral("3 cycles of %1 (%2)").arg(msText(*cycle), from);
                } else if (canTimeoutUs > 0) {
                    r.timeoutUs = canTimeoutUs;
                    r.timeoutRule = QStringLiteral("CAN timeout %1").arg(msText(canTimeoutUs / 1000));
                }
            }
            const int index = int(m_rows.size());
            m_rows.append(r);
            if (r.usable && r.transport)
                d->tpRowsByGroup[groupKey(r.dataPage, r.pgn)].push_back(index);
            else if (r.usable) {
                int32_t &slot = d->groupSlot[groupKey(r.dataPage, r.pgn)];
                if (slot < 0) {
                    slot = int32_t(d->groupRows.size());
                    d->groupRows.emplace_back();
                }
                d->groupRows[size_t(slot)].push_back(index);
            }
        }
    };
    addRows(map.inputs, DataMapEntry::ReceiveFrame, rx);
    addRows(map.outputs, DataMapEntry::SendFrame, tx);
    m_rowSignals.resize(m_rows.size());

    for (const SignalMapRow &sr : m_signalMap.rows) {
        SignalState s;
        s.map = sr;
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].input == sr.input && m_rows[i].row == sr.row)
                s.frameRow = i;
        if (s.frameRow < 0)
            continue;
        const FrameRow &r = m_rows[s.frameRow];
        // The message the map took the signal from, for its multiplexor.
        const Dbc::Message *m = SignalMapping::matchMessage(m_signalMap.sources, r.dataPage, r.pgn, r.sourceAddress);
        if (m && m->name() == sr.message)
            s.message = m;
        m_rowSignals[s.frameRow].append(int(m_signals.size()));
        m_signals.append(s);
    }
    m_spans = QVector<Span>(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        int64_t lo = 0, hi = 0;
        for (const int si : m_rowSignals[i]) {
            const SignalMapRow &m = m_signals[si].map;
            if (m.carriedBytes <= 0)
                continue;
            if (lo == hi) {
                lo = m.frameOffset;
                hi = m.frameOffset + m.carriedBytes;
            } else {
                lo = std::min<int64_t>(lo, m.frameOffset);
                hi = std::max<int64_t>(hi, m.frameOffset + m.carriedBytes);
            }
        }
        m_spans[i] = Span{lo, int(hi - lo)};
    }
    reset();
}

void GatewayView::reset()
{
    d->transport.clear();
    m_input = QByteArray(int(std::clamp<int64_t>(m_dataMap.inputLength, 0, 1 << 16)), '\0');
    m_output = QByteArray(int(std::clamp<int64_t>(m_dataMap.outputLength, 0, 1 << 16)), '\0');
    m_inputChanged = QVector<int64_t>(m_input.size(), -1);
    m_outputChanged = QVector<int64_t>(m_output.size(), -1);
    for (FrameRow &r : m_rows) {
        r.count = 0;
        r.lastUs = r.intervalUs = -1;
        r.stale = false;
        r.channel = -1;
    }
    for (SignalState &s : m_signals) {
        s.seen = false;
        s.raw = 0;
        s.value = 0;
        s.validity = SignalCodec::Validity::Missing;
        s.lastUs = -1;
        s.changes = 0;
    }
    m_dms.clear();
    m_frames = 0;
    m_firstUs = 0;
    m_nowUs = 0;
    m_nextDeadline = -1;
    m_started = false;
}

void GatewayView::setOlderSpnMethod(Dm1::SpnMethod method)
{
    m_older = method;
    for (DmState &s : m_dms) {
        Dm1::Message m;
        if (Dm1::decode(s.payload, &m, m_older))
            s.message = m;
    }
}

void GatewayView::startAt(int64_t originUs)
{
    if (m_started)
        return;
    m_started = true;
    m_firstUs = originUs;
}

void GatewayView::addFrame(const Capture::CanFrame &f)
{
    if (Capture::skipReason(f) != Capture::SkipReason::None)
        return;
    if (!m_started) {
        m_started = true;
        m_firstUs = f.timestampUs;
    }
    const int64_t t = std::max(m_nowUs, f.timestampUs - m_firstUs);
    expire(t);
    ++m_frames;
    d->transport.sweep(f.timestampUs);
    const J1939::Identifier id = J1939::decode(f.id);
    if (d->transport.take(f, id))
        return;
    if (id.dataPage == 0 && (id.pgn == Dm1::kPgnDm1 || id.pgn == Dm1::kPgnDm2))
        dm(id.pgn == Dm1::kPgnDm2, id.source, f.channel,
           QByteArray(reinterpret_cast<const char *>(f.data), f.dlc), t);
    const int32_t slot = d->groupSlot[groupKey(id.dataPage, id.pgn)];
    if (slot < 0)
        return;
    for (const int i : d->groupRows[size_t(slot)]) {
        FrameRow &r = m_rows[i];
        if ((r.sourceAddress >= 0 && r.sourceAddress != id.source) ||
            (r.destination >= 0 && r.destination != id.destination))
            continue;
        take(r, i, f.data, std::min<int>(f.dlc, r.length), t, f.channel);
    }
}

namespace {
// The reader's chunks: their frames go through addFrame() here, in file
// order, without the reader handing each on by itself.
// Which frames of a chunk only move the clock: no row takes them, and
// they are no transfer or DM frame. Worked out on the reader's worker,
// with the latest time up to each frame (the clock follows it).
struct Passing : Capture::ChunkConsumer::Work {
    std::vector<uint32_t> others; // the frames that are not only passing, in order
    std::vector<int64_t> latest;  // the largest time up to and with each frame
};
} // namespace

class GatewayView::Chunks : public Capture::ChunkConsumer
{
public:
    explicit Chunks(GatewayView *view) : m_view(view) {}
    void prepare(const std::vector<Capture::CanFrame> &frames, std::unique_ptr<Work> *work) override
    {
        if (!*work)
            *work = std::make_unique<Passing>();
        auto &w = *static_cast<Passing *>(work->get());
        w.others.clear();
        w.latest.resize(frames.size());
        const std::vector<int32_t> &slotOf = m_view->d->groupSlot;
        int64_t latest = std::numeric_limits<int64_t>::min();
        for (size_t j = 0; j < frames.size(); ++j) {
            latest = std::max(latest, frames[j].timestampUs);
            w.latest[j] = latest;
            const J1939::Identifier id = J1939::decode(frames[j].id);
            const bool special = id.dataPage == 0
                && (id.pf == 0xEC || id.pf == 0xEB || id.pgn == Dm1::kPgnDm1 || id.pgn == Dm1::kPgnDm2);
            if (special || slotOf[groupKey(id.dataPage, id.pgn)] >= 0)
                w.others.push_back(uint32_t(j));
        }
    }
    void take(const std::vector<Capture::CanFrame> &frames, const Work &work, const std::vector<int> &busMap) override
    {
        const auto &w = static_cast<const Passing &>(work);
        uint32_t at = 0;
        for (size_t k = 0; k <= w.others.size(); ++k) {
            const uint32_t end = k < w.others.size() ? w.others[k] : uint32_t(frames.size());
            m_view->passFrames(frames, w.latest, at, end);
            if (end == frames.size())
                break;
            Capture::CanFrame f = frames[end];
            f.channel = int16_t(f.channel < 0 ? -1 : busMap[size_t(f.channel)]);
            m_view->addFrame(f);
            at = end + 1;
        }
    }

private:
    GatewayView *m_view;
};

Capture::ChunkConsumer *GatewayView::chunkConsumer()
{
    if (!m_chunks)
        m_chunks = std::make_unique<Chunks>(this);
    return m_chunks.get();
}

// What addFrame() does with the frames [from, end) of a chunk, none of
// which a row takes and none a transfer or DM frame: the clock follows
// their latest time, rows go stale where it passes their deadline (found
// by halving, the latest times never fall), and open transfers are swept
// frame by frame.
void GatewayView::passFrames(const std::vector<Capture::CanFrame> &frames, const std::vector<int64_t> &latest,
                             uint32_t from, uint32_t end)
{
    if (from >= end)
        return;
    if (!m_started) {
        m_started = true;
        m_firstUs = frames[from].timestampUs;
    }
    m_frames += int64_t(end - from);
    if (d->transport.openSessions() > 0)
        for (uint32_t j = from; j < end; ++j)
            if (d->transport.sweepDue(frames[j].timestampUs))
                d->transport.sweep(frames[j].timestampUs);
    // Only the clock moves, except where it passes the next deadline.
    uint32_t j = from;
    while (m_nextDeadline >= 0 && j < end) {
        const int64_t due = m_nextDeadline + m_firstUs; // on the frames' clock
        j = uint32_t(std::upper_bound(latest.begin() + j, latest.begin() + end, due) - latest.begin());
        if (j == end)
            break;
        expire(std::max(m_nowUs, latest[j] - m_firstUs));
        ++j;
    }
    m_nowUs = std::max(m_nowUs, latest[end - 1] - m_firstUs);
}

void GatewayView::take(FrameRow &r, int index, const uint8_t *bytes, int size, int64_t t, int channel)
{
    if (r.lastUs >= 0)
        r.intervalUs = t - r.lastUs;
    r.lastUs = t;
    ++r.count;
    r.channel = channel;
    const bool wasStale = r.stale;
    r.stale = false;
    if (r.timeoutUs > 0 && (m_nextDeadline < 0 || t + r.timeoutUs < m_nextDeadline))
        m_nextDeadline = t + r.timeoutUs;

    QByteArray &data = r.input ? m_input : m_output;
    QVector<int64_t> &changed = r.input ? m_inputChanged : m_outputChanged;
    // The bytes that fall inside the data, from the row's offset on.
    const int64_t n = r.offset < 0 ? 0 : std::clamp<int64_t>(data.size() - r.offset, 0, size);
    bool any = false;
    if (n > 0) {
        auto *to = reinterpret_cast<uint8_t *>(data.data()) + r.offset;
        int64_t *when = changed.data() + r.offset;
        for (int64_t k = 0; k < n; ++k) {
            if (to[k] != bytes[k] || when[k] < 0) {
                any = any || to[k] != bytes[k];
                to[k] = bytes[k];
                when[k] = t;
            }
        }
    }
    // A row whose bytes stay the same still changes its signals the first
    // time and when it comes back from stale.
    bool first = r.count == 1;
    if (any && onBytes)
        onBytes(r.input, t);
    if (any || first || wasStale)
        decodeSignals(index, t, first || wasStale);
}

SignalReading readSignal(const SignalState &s, const uint8_t *bytes, int64_t base, int64_t size,
                         std::vector<uint8_t> &scratch)
{
    const Dbc::Signal &sig = s.map.signal;
    // The message as the PLC has it: the carried bytes at their place,
    // nothing before them, zeros where the signal runs past them.
    const int carriedEnd = s.map.firstCarried + s.map.carriedBytes;
    const int size8 = std::max({carriedEnd, sig.lastByte() + 1, 8});
    scratch.assign(size_t(size8), 0);
    for (int k = 0; k < s.map.carriedBytes; ++k) {
        const int64_t at = s.map.frameOffset + k - base;
        if (at >= 0 && at < size)
            scratch[size_t(s.map.firstCarried + k)] = bytes[at];
    }
    SignalReading r;
    SignalCodec::extractRaw(sig, scratch.data(), size8, &r.raw);
    if (!s.map.complete)
        r.validity = SignalCodec::Validity::Missing;
    else if (s.message)
        r.validity = SignalCodec::validity(*s.message, sig, scratch.data(), carriedEnd);
    else {
        Dbc::Message alone;
        alone.signalList.append(sig);
        r.validity = SignalCodec::validity(alone, sig, scratch.data(), carriedEnd);
    }
    return r;
}

void GatewayView::copySignalBytes(int rowIndex, uint8_t *out) const
{
    const Span span = m_spans.at(rowIndex);
    const QByteArray &data = m_rows.at(rowIndex).input ? m_input : m_output;
    const int64_t inData = std::clamp<int64_t>(data.size() - span.begin, 0, span.size);
    if (span.begin >= 0 && span.size == 8 && inData == 8) {
        std::memcpy(out, data.constData() + span.begin, 8); // the common row: one frame of 8 bytes
        return;
    }
    if (span.begin >= 0) {
        std::memcpy(out, data.constData() + span.begin, size_t(inData));
        std::memset(out + inData, 0, size_t(span.size - inData));
        return;
    }
    for (int k = 0; k < span.size; ++k) {
        const int64_t at = span.begin + k;
        out[k] = at >= 0 && at < data.size() ? uint8_t(data[int(at)]) : 0;
    }
}

void GatewayView::decodeSignals(int rowIndex, int64_t t, bool force)
{
    if (onRowSignals) {
        onRowSignals(rowIndex, t);
        return;
    }
    const FrameRow &r = m_rows[rowIndex];
    const QByteArray &data = r.input ? m_input : m_output;
    for (const int si : m_rowSignals[rowIndex]) {
        SignalState &s = m_signals[si];
        const Dbc::Signal &sig = s.map.signal;
        const SignalReading read = readSignal(s, reinterpret_cast<const uint8_t *>(data.constData()), 0, data.size(),
                                              d->scratch);
        const uint64_t raw = read.raw;
        const SignalCodec::Validity v = read.validity;
        const bool changed = force || !s.seen || raw != s.raw || v != s.validity;
        s.seen = true;
        s.raw = raw;
        s.value = SignalCodec::physical(sig, raw);
        s.validity = v;
        s.lastUs = t;
        if (changed) {
            ++s.changes;
            if (onSignal)
                onSignal(si, t);
        }
    }
}

void GatewayView::dm(bool dm2, int source, int channel, const QByteArray &payload, int64_t t)
{
    Dm1::Message m;
    if (!Dm1::decode(payload, &m, m_older))
        return;
    int index = -1;
    for (int i = 0; i < m_dms.size(); ++i)
        if (m_dms[i].dm2 == dm2 && m_dms[i].sourceAddress == source)
            index = i;
    if (index < 0) {
        DmState s;
        s.dm2 = dm2;
        s.sourceAddress = source;
        // By kind, then source address.
        auto at = std::lower_bound(m_dms.begin(), m_dms.end(), s, [](const DmState &a, const DmState &b) {
            return a.dm2 != b.dm2 ? !a.dm2 : a.sourceAddress < b.sourceAddress;
        });
        index = int(at - m_dms.begin());
        m_dms.insert(at, s);
    }
    DmState &s = m_dms[index];
    s.channel = channel;
    s.payload = payload;
    s.message = m;
    s.lastUs = t;
    ++s.count;
    if (onDm)
        onDm(index, t);
}

void GatewayView::expire(int64_t t)
{
    m_nowUs = std::max(m_nowUs, t);
    if (m_nextDeadline < 0 || t <= m_nextDeadline)
        return;
    // Rows in the order they went stale, so the calls stay in time order.
    for (;;) {
        int next = -1;
        int64_t when = 0;
        for (int i = 0; i < m_rows.size(); ++i) {
            const FrameRow &r = m_rows[i];
            if (r.stale || r.lastUs < 0 || r.timeoutUs <= 0)
                continue;
            const int64_t at = r.lastUs + r.timeoutUs;
            if (at < t && (next < 0 || at < when)) {
                next = i;
                when = at;
            }
        }
        if (next < 0)
            break;
        m_rows[next].stale = true;
        if (onRowStale)
            onRowStale(next, when);
        else if (onSignal)
            for (const int si : m_rowSignals[next])
                if (m_signals[si].seen) {
                    ++m_signals[si].changes;
                    onSignal(si, when);
                }
    }
    m_nextDeadline = -1;
    for (const FrameRow &r : m_rows)
        if (!r.stale && r.lastUs >= 0 && r.timeoutUs > 0 &&
            (m_nextDeadline < 0 || r.lastUs + r.timeoutUs < m_nextDeadline))
            m_nextDeadline = r.lastUs + r.timeoutUs;
}

void GatewayView::advanceTo(int64_t nowUs)
{
    if (!m_started)
        return;
    expire(nowUs);
    d->transport.sweep(nowUs + m_firstUs, true);
}

void GatewayView::finish()
{
    d->transport.finish();
}

QVector<int> GatewayView::dueToGoStale() const
{
    return Monitor::dueToGoStale(m_rows);
}

QVector<int> dueToGoStale(const QVector<FrameRow> &rows)
{
    QVector<int> out;
    for (int i = 0; i < rows.size(); ++i) {
        const FrameRow &r = rows[i];
        if (!r.stale && r.lastUs >= 0 && r.timeoutUs > 0)
            out << i;
    }
    return out;
}

QString rowList(const QVector<FrameRow> &rows, const QVector<int> &indices)
{
    QStringList names;
    for (const int i : indices)
        names << QStringLiteral("%1 %2").arg(rows.at(i).input ? QStringLiteral("In") : QStringLiteral("Out")).arg(rows.at(i).row);
    return names.join(QLatin1String(", "));
}

} // namespace Monitor
