#include "SimModel.h"
#include "EditorTable.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"
#include "ProjectDocuments.h"
#include "ReceiveFrames.h"
#include "SignalCodec.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace Sim {

namespace {

const char *const kWaveNames[] = {"constant", "ramp", "sine", "step", "na"};

int cellInt(const QStringList &row, int column, int def = -1)
{
    return column < row.size() ? IntegerText::toIntDef(row.at(column), def) : def;
}

QString cell(const QStringList &row, int column)
{
    return column < row.size() ? row.at(column) : QString();
}

} // namespace

QString waveName(Wave w)
{
    return QLatin1String(kWaveNames[int(w)]);
}

std::optional<Wave> waveOfName(const QString &name)
{
    for (int i = 0; i < 5; ++i)
        if (name.compare(QLatin1String(kWaveNames[i]), Qt::CaseInsensitive) == 0)
            return Wave(i);
    return std::nullopt;
}

double SignalValue::at(int64_t tUs) const
{
    if (wave == Wave::Constant || wave == Wave::NotAvailable || periodMs <= 0)
        return value;
    const int64_t periodUs = int64_t(periodMs) * 1000;
    const double phase = double(((tUs % periodUs) + periodUs) % periodUs) / double(periodUs);
    switch (wave) {
    case Wave::Ramp: return low + (high - low) * phase;
    case Wave::Sine: return low + (high - low) * (1 - std::cos(2 * M_PI * phase)) / 2;
    case Wave::Step: return phase < 0.5 ? low : high;
    default: return value;
    }
}

double defaultValue(const Dbc::Signal &s, const Dbc::File *file)
{
    QString start = s.attributes.value(QStringLiteral("GenSigStartValue"));
    if (start.isEmpty() && file) {
        const Dbc::AttributeDefinition *def = file->definition(QStringLiteral("GenSigStartValue"));
        if (def && def->object == Dbc::AttributeDefinition::Signal && def->defaultValue)
            start = *def->defaultValue;
    }
    bool ok = false;
    const double raw = start.trimmed().toDouble(&ok);
    if (ok && std::isfinite(raw))
        return raw * s.factor + s.offset;
    double v = 0;
    if (SignalCodec::hasRange(s))
        v = std::clamp(v, s.minimum, s.maximum);
    return v;
}

namespace {

QString numberText(double v)
{
    return QString::number(v, 'g', 10);
}

QString allowed(const Dbc::Signal &s)
{
    return QStringLiteral("the DBC allows %1 to %2").arg(numberText(s.minimum), numberText(s.maximum));
}

QString withUnit(const QString &number, const Dbc::Signal &s)
{
    return s.unit.isEmpty() ? number : number + QLatin1Char(' ') + s.unit;
}

} // namespace

QString rangeNote(const Dbc::Signal &s, double value, double *sent)
{
    *sent = value;
    if (!SignalCodec::hasRange(s) || (value >= s.minimum && value <= s.maximum))
        return QString();
    *sent = std::clamp(value, s.minimum, s.maximum);
    return QStringLiteral("%1 sent: %2").arg(withUnit(numberText(*sent), s), allowed(s));
}

QString rangeNote(const Dbc::Signal &s, double low, double high, double *sentLow, double *sentHigh)
{
    const bool lowOut = !rangeNote(s, low, sentLow).isEmpty();
    const bool highOut = !rangeNote(s, high, sentHigh).isEmpty();
    if (!lowOut && !highOut)
        return QString();
    return QStringLiteral("From %1 to %2 sent: %3")
        .arg(numberText(*sentLow), withUnit(numberText(*sentHigh), s), allowed(s));
}

uint32_t Message::identifier() const
{
    return J1939::encode(priority, dataPage, pgn, destination, source);
}

QString Message::describe() const
{
    const J1939::PgnInfo *info = J1939::findPgn(dataPage, pgn);
    const QString name = info ? info->acronym : label;
    return QStringLiteral("%1 (%2) from %3").arg(name, J1939::pgnText(pgn)).arg(source);
}

QByteArray payload(const Message &m, int64_t tUs)
{
    QByteArray bytes(std::max(0, m.length), char(0xFF));
    // The multiplexor's value decides which multiplexed signals are in.
    std::optional<int64_t> selector;
    for (const SignalValue &v : m.values)
        if (v.signal.multiplex == QLatin1String("M")) {
            const uint64_t raw = v.wave == Wave::NotAvailable ? SignalCodec::notAvailableRaw(v.signal)
                                                               : SignalCodec::rawFromPhysical(v.signal, v.at(tUs));
            selector = int64_t(raw);
        }
    for (const SignalValue &v : m.values) {
        const std::optional<int64_t> selectedBy = v.signal.multiplexValue();
        if (selectedBy && (!selector || *selector != *selectedBy))
            continue;
        const uint64_t raw = v.wave == Wave::NotAvailable ? SignalCodec::notAvailableRaw(v.signal)
                                                           : SignalCodec::rawFromPhysical(v.signal, v.at(tUs));
        SignalCodec::insertRaw(v.signal, raw, &bytes);
    }
    return bytes;
}

QVector<int> Setup::sources() const
{
    QVector<int> list;
    for (const Message &m : messages)
        if (!list.contains(m.source))
            list << m.source;
    if (dm1.enabled && !list.contains(dm1.source))
        list << dm1.source;
    std::sort(list.begin(), list.end());
    return list;
}

uint64_t nameOf(uint32_t identity, int manufacturer, int function, int industryGroup, int ecuInstance)
{
    return uint64_t(identity & 0x1FFFFF) | (uint64_t(manufacturer & 0x7FF) << 21)
           | (uint64_t(ecuInstance & 7) << 32) | (uint64_t(function & 0xFF) << 40)
           | (uint64_t(industryGroup & 7) << 60);
}

void Setup::fillClaims()
{
    for (int sa : sources()) {
        bool have = false;
        for (const AddressClaim &c : claims)
            have = have || c.source == sa;
        // Function 0 (engine) for address 0, else the address as function;
        // the identity number keeps NAMEs of the simulated nodes apart.
        if (!have)
            claims.append({sa, nameOf(uint32_t(0x1000 + sa), 0, sa == 0 ? 0 : sa, 0)});
    }
}

const Message *Setup::find(int dataPage, uint32_t pgn, int source) const
{
    pgn = J1939::normalisePgn(pgn);
    for (const Message &m : messages)
        if (m.enabled && m.dataPage == dataPage && m.pgn == pgn && m.source == source)
            return &m;
    return nullptr;
}

namespace {

void takeSignals(const Dbc::Message &dm, const Dbc::File *file, Message *m)
{
    m->dbcMessage = dm.name();
    for (const Dbc::Signal &s : dm.signalList) {
        SignalValue v;
        v.signal = s;
        v.value = defaultValue(s, file);
        v.low = SignalCodec::hasRange(s) ? s.minimum : v.value;
        v.high = SignalCodec::hasRange(s) ? s.maximum : v.value;
        m->values.append(v);
    }
}

const Dbc::File *fileOf(const QVector<DbcSource> &sources, const QString &name)
{
    for (const DbcSource &s : sources)
        if (s.fileName == name)
            return &s.file;
    return nullptr;
}

void setRate(const Dbc::Message *dm, const J1939::PgnInfo *info, int defaultCycleMs, Message *m)
{
    if (m->onRequest) {
        m->cycleMs = 0;
        m->rateSource = QStringLiteral("on request");
    } else if (dm && dm->cycleTimeMs() && cycleInRange(*dm->cycleTimeMs())) {
        m->cycleMs = int(*dm->cycleTimeMs());
        m->rateSource = QStringLiteral("DBC");
    } else if (info && info->rateMs > 0) {
        m->cycleMs = info->rateMs;
        m->rateSource = QStringLiteral("catalogue");
    } else {
        m->cycleMs = defaultCycleMs;
        m->rateSource = QStringLiteral("set");
    }
}

} // namespace

void fromRows(const QVector<QStringList> &rows, const QVector<DbcSource> &sources, Setup *setup,
              int defaultCycleMs, bool withDbcOnly)
{
    using namespace ReceiveFrames;
    *setup = Setup();
    QSet<const Dbc::Message *> used;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        if (cell(row, DataPage).isEmpty())
            break;
        const int dp = cellInt(row, DataPage);
        const int pgnCell = cellInt(row, PGN);
        if ((dp != 0 && dp != 1) || pgnCell < 0 || pgnCell > 0xFFFF)
            continue; // not a row the gateway takes either
        const bool tp = cell(row, TP) == QLatin1String("Y");
        int sa = cell(row, SA).trimmed().isEmpty() ? -1 : cellInt(row, SA);
        if (sa > 253 || (sa < 0 && !cell(row, SA).trimmed().isEmpty()))
            continue;
        const uint32_t pgn = J1939::normalisePgn(uint32_t(pgnCell));
        QString fileName;
        const Dbc::Message *dm = SignalMapping::matchMessage(sources, dp, uint32_t(pgnCell), sa, &fileName);
        if (sa < 0)
            sa = dm ? dm->j1939().source : 0;
        const J1939::PgnInfo *info = J1939::findPgn(dp, pgn);

        if (dp == 0 && pgn == Dm1::kPgnDm1) {
            // The trouble codes are the user's list, sent by their own rule.
            if (!setup->dm1.enabled) {
                setup->dm1.enabled = true;
                setup->dm1.source = sa;
            }
            continue;
        }
        Message m;
        m.row = r + 1;
        m.dataPage = dp;
        m.pgn = pgn;
        m.destination = (pgn >> 8) < 240 ? (pgnCell & 0xFF) : 255;
        m.source = sa;
        m.onRequest = cell(row, OnRequest) == QLatin1String("Y");
        m.priority = dm ? dm->j1939().priority : info ? info->priority : 6;
        if (dm && dm->length > 0)
            m.length = dm->length;
        else if (info && !info->isVariable())
            m.length = info->length;
        else if (tp)
            m.length = std::clamp(cellInt(row, TP_Start, 1) + cellInt(row, TP_NByte, 8) - 1, 9, 1785);
        else
            m.length = 8;
        m.length = std::clamp(m.length, 0, 1785);
        m.label = cell(row, Mnemonic);
        if (m.label.isEmpty())
            m.label = dm ? dm->name() : info ? info->acronym : J1939::pgnText(pgn);
        setRate(dm, info, defaultCycleMs, &m);
        if (dm) {
            used.insert(dm);
            takeSignals(*dm, fileOf(sources, fileName), &m);
        }
        setup->messages.append(m);
    }
    if (withDbcOnly) {
        for (const DbcSource &src : sources)
            for (const Dbc::Message &dm : src.file.messages) {
                if (!dm.extended || used.contains(&dm) || dm.j1939().extendedDataPage)
                    continue;
                Message m;
                m.dataPage = dm.j1939().dataPage;
                m.pgn = dm.j1939().pgn;
                m.destination = dm.j1939().destination;
                m.source = dm.j1939().source;
                m.priority = dm.j1939().priority;
                m.length = std::clamp(dm.length, 0, 1785);
                m.label = dm.name();
                if (m.dataPage == 0 && m.pgn == Dm1::kPgnDm1)
                    continue;
                setRate(&dm, J1939::findPgn(m.dataPage, m.pgn), defaultCycleMs, &m);
                takeSignals(dm, &src.file, &m);
                setup->messages.append(m);
            }
    }
}

bool fromProject(ProjectDocuments &docs, const QString &projectDir, Setup *setup, QString *error,
                 int defaultCycleMs, bool withDbcOnly)
{
    const XmlElement *root = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &root, error))
        return false;
    EditorTable table = ReceiveFrames::emptyTable();
    if (root && !ReceiveFrames::load(*root, &table, error))
        return false;
    QVector<DbcSource> sources;
    if (!SignalMapping::readDbcFolder(SignalMapping::dbcDir(projectDir), &sources, error))
        return false;
    fromRows(table, sources, setup, defaultCycleMs, withDbcOnly);
    return true;
}

int frameBits(int dataBytes)
{
    const int n = std::clamp(dataBytes, 0, 8);
    const int stuffed = 54 + 8 * n;
    return 67 + 8 * n + (stuffed - 1) / 4;
}

namespace {

// Frames a second of one message of `length` bytes every cycleMs: a single
// frame, or a BAM's TP.CM and its packets.
double messageBits(int length, double perSecond)
{
    if (length <= 8)
        return perSecond * frameBits(length);
    const int packets = (length + 6) / 7;
    return perSecond * (frameBits(8) * (packets + 1));
}

} // namespace

double bitsPerSecond(const Setup &setup)
{
    double bits = 0;
    for (const Message &m : setup.messages)
        if (m.cyclic())
            bits += messageBits(m.length, 1000.0 / m.cycleMs);
    if (setup.dm1.enabled)
        bits += messageBits(Dm1::encode(setup.dm1.message, setup.dm1.method).size(), 1.0);
    return bits;
}

double busLoadPercent(const Setup &setup, int bitRate)
{
    return bitRate > 0 ? 100.0 * bitsPerSecond(setup) / bitRate : 0;
}

} // namespace Sim
