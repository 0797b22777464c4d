#include "PlcModel.h"
#include "GsdFile.h"
#include "PlcNames.h"
#include "ProjectSize.h"

#include <algorithm>
#include <cmath>

namespace Plc {

QString typeName(Type t)
{
    switch (t) {
    case Type::Bool: return QStringLiteral("BOOL");
    case Type::USInt: return QStringLiteral("USINT");
    case Type::UInt: return QStringLiteral("UINT");
    case Type::UDInt: return QStringLiteral("UDINT");
    case Type::ULInt: return QStringLiteral("ULINT");
    case Type::SInt: return QStringLiteral("SINT");
    case Type::Int: return QStringLiteral("INT");
    case Type::DInt: return QStringLiteral("DINT");
    case Type::LInt: return QStringLiteral("LINT");
    case Type::Real: return QStringLiteral("REAL");
    case Type::LReal: return QStringLiteral("LREAL");
    }
    return QString();
}

bool isInteger(Type t)
{
    return t != Type::Bool && t != Type::Real && t != Type::LReal;
}

QString numberText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    int precision = 1;
    QString s;
    for (; precision <= 17; ++precision) {
        s = QString::number(v, 'g', precision);
        if (s.toDouble() == v)
            break;
    }
    // Plain decimals where the exponent is small.
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        const int exponent = s.mid(e + 1).toInt();
        if (exponent >= -6 && exponent <= 15) {
            const QString plain = QString::number(v, 'f', std::max(0, precision - 1 - exponent));
            if (plain.toDouble() == v)
                return plain;
        }
    }
    return s;
}

QString Signal::describe() const
{
    QString valueType;
    switch (dbc.valueType) {
    case Dbc::ValueType::Unsigned: valueType = QStringLiteral("unsigned"); break;
    case Dbc::ValueType::Signed: valueType = QStringLiteral("signed"); break;
    case Dbc::ValueType::Float: valueType = QStringLiteral("float"); break;
    case Dbc::ValueType::Double: valueType = QStringLiteral("double"); break;
    }
    QString where;
    if (!runs.isEmpty()) {
        // The start bit: the least significant for Intel, the most for Motorola.
        const BitRun &r = dbc.byteOrder == Dbc::ByteOrder::Intel ? runs.first() : runs.last();
        const int bit = dbc.byteOrder == Dbc::ByteOrder::Intel ? r.lowBit : r.lowBit + r.count - 1;
        where = QStringLiteral(" from byte %1 bit %2").arg(r.offset).arg(bit);
    }
    QString text = QStringLiteral("%1 bits%2, %3, %4, factor %5, offset %6")
                       .arg(dbc.length)
                       .arg(where, dbc.byteOrder == Dbc::ByteOrder::Intel ? QStringLiteral("Intel")
                                                                           : QStringLiteral("Motorola"),
                            valueType)
                       .arg(numberText(dbc.factor), numberText(dbc.offset));
    if (dbcRange)
        text += QStringLiteral(", range %1 to %2").arg(numberText(dbc.minimum), numberText(dbc.maximum));
    if (!dbc.unit.isEmpty())
        text += QStringLiteral(", unit ") + dbc.unit;
    if (!dbc.multiplex.isEmpty())
        text += QStringLiteral(", multiplex ") + dbc.multiplex;
    return text;
}

int Frame::generatedSignals() const
{
    int n = 0;
    for (const Signal &s : signalList)
        n += s.generated ? 1 : 0;
    return n;
}

QString Frame::title() const
{
    QString t = QStringLiteral("%1 frame %2").arg(input ? QStringLiteral("Receive") : QStringLiteral("Send")).arg(row);
    if (!mnemonic.trimmed().isEmpty())
        t += QStringLiteral(" \"%1\"").arg(mnemonic.trimmed());
    return t;
}

QStringList DiagnosticNames::lamps()
{
    return {QStringLiteral("MIL"),       QStringLiteral("RSL"),       QStringLiteral("AWL"),       QStringLiteral("PL"),
            QStringLiteral("MIL_Flash"), QStringLiteral("RSL_Flash"), QStringLiteral("AWL_Flash"), QStringLiteral("PL_Flash")};
}

bool Model::hasDiagnostics() const
{
    for (const Frame &f : receive)
        if (f.diagnostic.decoded)
            return true;
    return false;
}

QString defaultPrefix(const QString &projectName)
{
    PlcNames::NameScope scope;
    return scope.take(projectName);
}

namespace {

bool whole(double v)
{
    return std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15;
}

void chooseType(Signal &s)
{
    const Dbc::Signal &d = s.dbc;
    const int L = d.length;
    const double f = d.factor, o = d.offset;
    if (!s.isSigned && L == 1 && f == 1 && o == 0) {
        s.type = Type::Bool;
        return;
    }
    if (!s.isSigned && L == 64 && f == 1 && o == 0) {
        s.type = Type::ULInt;
        return;
    }
    if (whole(f) && whole(o) && f != 0) {
        const double rmin = s.isSigned ? -std::ldexp(1.0, L - 1) : 0.0;
        const double rmax = s.isSigned ? std::ldexp(1.0, L - 1) - 1 : std::ldexp(1.0, L) - 1;
        const double a = f * rmin + o, b = f * rmax + o;
        const double lo = std::min(a, b), hi = std::max(a, b);
        const double lint = std::ldexp(1.0, 62);
        const double values[] = {rmin, rmax, f * rmin, f * rmax, lo, hi};
        bool inLint = true, inDint = true;
        for (double v : values) {
            inLint = inLint && std::fabs(v) < lint;
            inDint = inDint && v >= -2147483648.0 && v <= 2147483647.0;
        }
        // The raw value taken as it is needs no arithmetic: any width fits
        // the integer type of its width.
        if (f == 1 && o == 0)
            inLint = true;
        if (inLint) {
            s.integerInLint = !inDint;
            if (lo >= 0)
                s.type = hi <= 255 ? Type::USInt : hi <= 65535 ? Type::UInt : hi <= 4294967295.0 ? Type::UDInt : Type::ULInt;
            else
                s.type = lo >= -128 && hi <= 127 ? Type::SInt
                         : lo >= -32768 && hi <= 32767 ? Type::Int
                         : lo >= -2147483648.0 && hi <= 2147483647.0 ? Type::DInt
                                                                       : Type::LInt;
            return;
        }
    }
    // REAL holds whole numbers exactly up to 2^24.
    s.type = L <= 24 ? Type::Real : Type::LReal;
}

void encodeBounds(Signal &s)
{
    const Dbc::Signal &d = s.dbc;
    const int L = d.length;
    s.rawLow = s.isSigned ? -std::ldexp(1.0, L - 1) : 0.0;
    s.rawAbove = s.isSigned ? std::ldexp(1.0, L - 1) : std::ldexp(1.0, L);
    if (s.dbcRange && d.factor != 0) {
        // Whole steps inside the range, so that the value read back is in it.
        double a = (d.minimum - d.offset) / d.factor, b = (d.maximum - d.offset) / d.factor;
        if (a > b)
            std::swap(a, b);
        s.rangeFirst = std::ceil(a - 1e-6);
        s.rangeLast = std::floor(b + 1e-6);
        s.rawRange = s.rangeFirst <= s.rangeLast;
    }
    // A physical value may stray past the range by the rounding of
    // factor * raw + offset alone.
    const double tolerance = std::fabs(d.factor) * 1e-6;
    s.rangeLow = d.minimum - tolerance;
    s.rangeHigh = d.maximum + tolerance;
    // A bound the raw bits cannot reach adds nothing: the values of the
    // lowest and highest raw values, computed as the decode block does.
    const double rawMax = s.rawAbove - 1;
    const double a = s.rawLow * d.factor + d.offset, b = rawMax * d.factor + d.offset;
    if (s.dbcRange) {
        s.rangeLowBites = s.rangeLow > std::min(a, b);
        s.rangeHighBites = s.rangeHigh < std::max(a, b);
    }
    if (s.rawRange) {
        s.firstBites = s.rangeFirst > s.rawLow;
        s.lastBites = s.rangeLast < rawMax;
        // The DBC minimum gives the first step for a positive factor, the
        // last for a negative one.
        s.minimumBites = d.factor > 0 ? s.firstBites : s.lastBites;
        s.maximumBites = d.factor > 0 ? s.lastBites : s.firstBites;
    } else if (s.dbcRange) {
        s.minimumBites = s.maximumBites = true;
    }
}

// Strict compilers take every real literal as REAL must hold it.
bool literalFits(double v)
{
    return v == 0 || (std::isfinite(v) && std::fabs(v) >= 1.1754943508222875e-38 && std::fabs(v) <= 3.4028234663852886e38);
}

// The literals the blocks write for the signal; the reason when one does not fit.
QString literalProblem(const Signal &s)
{
    const Dbc::Signal &d = s.dbc;
    struct Named {
        const char *what;
        double value;
        bool used;
    };
    const Named literals[] = {
        {"factor", d.factor, true},
        {"offset", d.offset, true},
        {"minimum", s.rangeLow, s.rangeLowBites},
        {"maximum", s.rangeHigh, s.rangeHighBites},
        {"minimum", d.minimum, s.minimumBites},
        {"maximum", d.maximum, s.maximumBites},
        {"minimum", s.rangeFirst, s.firstBites},
        {"maximum", s.rangeLast, s.lastBites},
    };
    for (const Named &l : literals)
        if (l.used && !literalFits(l.value))
            return QStringLiteral("not generated: its %1 (%2) lies beyond what a REAL holds, the bound strict compilers "
                                  "set on every real literal")
                .arg(QLatin1String(l.what), numberText(l.value));
    return QString();
}

QVector<BitRun> runsOf(const SignalMapRow &r)
{
    QVector<BitRun> runs;
    const auto bits = SignalMap::carriedBits(r);
    for (int i = 0; i < bits.size(); ++i) {
        const auto &b = bits[i];
        if (!runs.isEmpty()) {
            BitRun &last = runs.last();
            if (last.offset == b.first && last.lowBit + last.count == b.second) {
                ++last.count;
                continue;
            }
        }
        runs.append({b.first, b.second, 1, i});
    }
    return runs;
}

Signal makeSignal(const SignalMapRow &r)
{
    Signal s;
    s.dbc = r.signal;
    const Dbc::Signal &d = r.signal;
    s.isSigned = d.valueType == Dbc::ValueType::Signed;
    s.wide = d.length > 32;
    s.runs = runsOf(r);
    s.dbcRange = d.maximum > d.minimum;
    // One bit has no room for a code: both values are data.
    s.j1939Ranges = d.valueType == Dbc::ValueType::Unsigned && d.length > 1;
    if (!r.complete) {
        s.generated = false;
        s.skipped = QStringLiteral("not generated: only part of it lies in the bytes the frame carries");
    } else if (d.length < 1 || d.length > 64) {
        s.generated = false;
        s.skipped = QStringLiteral("not generated: a length of %1 bits").arg(d.length);
    } else if (d.valueType == Dbc::ValueType::Float || d.valueType == Dbc::ValueType::Double) {
        // IEC 61131-3 has no standard way to take a bit pattern as REAL.
        s.generated = false;
        s.skipped = QStringLiteral("not generated: a %1 signal needs its bits taken as a floating-point number, "
                                   "which IEC 61131-3 has no standard conversion for; read it from the raw bytes")
                        .arg(d.valueType == Dbc::ValueType::Float ? QStringLiteral("float") : QStringLiteral("double"));
    }
    if (s.generated) {
        chooseType(s);
        encodeBounds(s);
        const QString problem = literalProblem(s);
        if (!problem.isEmpty()) {
            s.generated = false;
            s.skipped = problem;
        }
    }
    return s;
}

void nameSignals(Frame &f, PlcNames::NameScope &scope)
{
    const QString flag = f.input ? QStringLiteral("_Valid") : QStringLiteral("_NA");
    for (Signal &s : f.signalList) {
        if (!s.generated)
            continue;
        s.name = scope.takeWith(s.dbc.name, flag, &s.flagName);
        if (s.name != s.dbc.name)
            s.originalName = s.dbc.name;
    }
}

// A DM1 or DM2 row: decoded when its bytes start at the message's first
// (the lamps) and hold them and at least one code.
void diagnosticOf(Frame &f, const DataMapEntry &e, const XmlElement *rx, PlcNames::NameScope &memberScope)
{
    QString pgn = e.pgn;
    if (pgn.startsWith(QLatin1String("0x")))
        pgn = pgn.mid(2);
    bool ok = false;
    const uint pgnValue = pgn.toUInt(&ok, 16);
    if (!ok || (pgnValue != 0xFECA && pgnValue != 0xFECB))
        return;
    Frame::Diagnostic &d = f.diagnostic;
    d.dm2 = pgnValue == 0xFECB;
    int first = 0;
    if (rx && e.row >= 1 && size_t(e.row) <= rx->children.size()) {
        const XmlElement &row = rx->children[size_t(e.row - 1)];
        if (row.attribute(QStringLiteral("TP")).toUpper() == QLatin1String("Y"))
            first = row.attribute(QStringLiteral("TP_Start")).toInt() - 1;
    }
    if (first != 0) {
        d.why = QStringLiteral("not decoded as %1: the row's bytes start at message byte %2, after the lamps")
                    .arg(d.dm2 ? QStringLiteral("DM2") : QStringLiteral("DM1"))
                    .arg(first + 1);
        return;
    }
    if (f.length < 6) {
        d.why = QStringLiteral("not decoded as %1: the row's %2 bytes hold no whole trouble code")
                    .arg(d.dm2 ? QStringLiteral("DM2") : QStringLiteral("DM1"))
                    .arg(f.length);
        return;
    }
    d.decoded = true;
    d.codeSlots = int((f.length - 2) / 4);
    for (const QString &n : DiagnosticNames::lamps())
        memberScope.take(n);
    memberScope.take(DiagnosticNames::codeCount());
    memberScope.take(DiagnosticNames::noActiveFaults());
    memberScope.take(DiagnosticNames::codes());
}

// The multiplexor links of every multiplexed signal, read from the
// message as Dbc::Message::isSelected reads them.
void linkMultiplexors(Frame &f, const Dbc::Message *message)
{
    if (!message) {
        // Not to be judged without the message's rules: never a guess.
        for (Signal &s : f.signalList)
            if (s.generated && !s.dbc.multiplex.isEmpty() && s.dbc.multiplex != QLatin1String("M")) {
                s.generated = false;
                s.skipped = QStringLiteral("not generated: its multiplexing could not be read from its message");
            }
        return;
    }
    const auto indexInFrame = [&](const Dbc::Signal &d) {
        for (int k = 0; k < f.signalList.size(); ++k) {
            const Dbc::Signal &o = f.signalList[k].dbc;
            if (o.name == d.name && o.startBit == d.startBit && o.length == d.length)
                return k;
        }
        return -1;
    };
    const auto indexInMessage = [&](const Dbc::Signal &d) {
        for (int k = 0; k < message->signalList.size(); ++k) {
            const Dbc::Signal &o = message->signalList[k];
            if (o.name == d.name && o.startBit == d.startBit && o.length == d.length)
                return k;
        }
        return -1;
    };
    for (Signal &s : f.signalList) {
        if (!s.generated)
            continue;
        int i = indexInMessage(s.dbc);
        if (i < 0)
            continue;
        bool cut = false;
        int steps = 0;
        for (; steps <= message->signalList.size(); ++steps) {
            const Dbc::Signal &here = message->signalList[i];
            const Dbc::ExtendedMultiplex *rule = message->extendedRule(i);
            QVector<Dbc::MultiplexRange> ranges;
            int mux = -1;
            if (rule) {
                mux = rule->multiplexor;
                ranges = rule->ranges;
            } else if (const auto v = here.multiplexValue()) {
                const Dbc::Signal *m = message->multiplexorOf(here);
                if (!m)
                    break; // nothing in the message selects it: always in the frame
                mux = indexInMessage(*m);
                ranges.append({uint64_t(*v), uint64_t(*v)});
            } else {
                break;
            }
            if (mux < 0 || mux == i) {
                s.selectedNever = true;
                break;
            }
            const int k = indexInFrame(message->signalList[mux]);
            if (k < 0 || !f.signalList[k].generated || f.signalList[k].wide) {
                cut = true;
                break;
            }
            // The ranges (on the value zero- or sign-extended to 64 bits, as
            // the codec compares) on what the multiplexor's bits can read.
            const Signal &m = f.signalList[k];
            const int L = m.dbc.length;
            Signal::Selection sel;
            sel.multiplexor = k;
            for (const Dbc::MultiplexRange &r : ranges) {
                if (!m.isSigned) {
                    const uint64_t top = (uint64_t(1) << L) - 1;
                    if (r.low <= top)
                        sel.ranges.append({int64_t(r.low), int64_t(std::min(r.high, top))});
                    continue;
                }
                const uint64_t positiveTop = (uint64_t(1) << (L - 1)) - 1;
                const uint64_t negativeLow = ~uint64_t(0) - positiveTop; // -2^(L-1) as 64 bits
                if (r.low <= positiveTop)
                    sel.ranges.append({int64_t(r.low), int64_t(std::min(r.high, positiveTop))});
                if (r.high >= negativeLow)
                    sel.ranges.append({int64_t(std::max(r.low, negativeLow)), int64_t(r.high)});
            }
            s.selection.append(sel);
            i = mux;
        }
        if (steps > message->signalList.size())
            s.selectedNever = true;
        if (cut) {
            s.generated = false;
            s.skipped = QStringLiteral("not generated: its multiplexor is not carried whole in the frame");
            s.selection.clear();
            continue;
        }
        if (!s.selection.isEmpty())
            s.multiplexor = s.selection.first().multiplexor;
    }
}

QString frameName(const DataMapEntry &e)
{
    const QString m = e.mnemonic.trimmed();
    if (!m.isEmpty())
        return m;
    QString pgn = e.pgn;
    if (pgn.startsWith(QLatin1String("0x")))
        pgn = pgn.mid(2);
    QString name = QStringLiteral("PGN_") + pgn;
    bool numeric = false;
    e.sourceAddress.toInt(&numeric);
    if (numeric)
        name += QStringLiteral("_SA_") + e.sourceAddress;
    return name;
}

QString moduleWhat(const GsdModule &m)
{
    switch (m.source) {
    case GsdModule::ReceiveFrame: return QStringLiteral("receive frame %1").arg(m.row);
    case GsdModule::InputStatus: return QStringLiteral("send status bits");
    case GsdModule::SendFrame: return QStringLiteral("send frame %1").arg(m.row);
    case GsdModule::OutputStatus: return QStringLiteral("send bits");
    case GsdModule::InputBlock: return QStringLiteral("input block");
    case GsdModule::OutputBlock: return QStringLiteral("output block");
    }
    return QString();
}

void fillModuleContents(Model &model)
{
    for (Module &m : model.modules) {
        const QVector<Frame> &frames = m.input ? model.receive : model.send;
        const int64_t end = m.offset + m.length;
        for (const Frame &f : frames) {
            if (f.offset >= end || f.offset + f.length <= m.offset)
                continue;
            QStringList names;
            for (const Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                for (const BitRun &r : s.runs)
                    if (r.offset >= m.offset && r.offset < end) {
                        names << s.name;
                        break;
                    }
            }
            QString line = QStringLiteral("%1 (%2, bytes %3-%4)")
                               .arg(f.title(), f.name)
                               .arg(f.offset)
                               .arg(f.offset + f.length - 1);
            if (!names.isEmpty())
                line += QStringLiteral(": ") + names.join(QStringLiteral(", "));
            m.contents << line;
        }
        const int64_t status = m.input ? model.inputStatusOffset : model.outputStatusOffset;
        if (model.statusBytes > 0 && status < end && status + model.statusBytes > m.offset)
            m.contents << QStringLiteral("%1 (bytes %2-%3)")
                              .arg(m.input ? QStringLiteral("send status bits") : QStringLiteral("send bits"))
                              .arg(status)
                              .arg(status + model.statusBytes - 1);
    }
}

} // namespace

bool buildModel(ProjectDocuments &docs, QVector<DbcSource> sources, const Options &options, Model *model,
                QString *error)
{
    *model = Model();
    model->options = options;
    QString message;
    if (!CheckProjectSize(docs, &message)) {
        *error = message;
        return false;
    }
    GsdModuleSummary summary;
    QList<GsdModule> gsdModules;
    if (!CollectGsdModules(docs, &summary, error))
        return false;
    if (!ListGsdModules(summary, &gsdModules, error))
        return false;
    DataMap dm;
    if (!BuildDataMap(docs, &dm, error))
        return false;
    const XmlElement *rx = nullptr, *tx = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &rx, error) || !docs.get(ProjectDocuments::Send, &tx, error))
        return false;
    SignalMap smap;
    SignalMapping::buildSignalMap(dm, rx, tx, std::move(sources), &smap);

    // The generated code must use the GSD file's lengths: the same code path,
    // checked once more so that a difference is never written.
    int64_t inModules = 0, outModules = 0;
    for (const GsdModule &g : gsdModules)
        (g.input ? inModules : outModules) += g.length;
    if (dm.inputLength != summary.inputLength() || dm.outputLength != summary.outputLength() ||
        inModules != summary.inputLength() || outModules != summary.outputLength()) {
        *error = QStringLiteral("The data layout (%1 input bytes, %2 output bytes) differs from the GSD file's "
                                "(%3 and %4); nothing was generated.")
                     .arg(dm.inputLength)
                     .arg(dm.outputLength)
                     .arg(summary.inputLength())
                     .arg(summary.outputLength());
        return false;
    }

    Model &m = *model;
    m.inputLength = dm.inputLength;
    m.outputLength = dm.outputLength;
    m.perFrameModules = dm.perFrameModules;
    m.sendByProfibus = dm.sendByProfibus;
    m.statusBytes = summary.statusBytes;
    for (const GsdModule &g : gsdModules) {
        Module mod;
        mod.input = g.input;
        mod.number = g.number;
        mod.offset = g.offset;
        mod.length = g.length;
        mod.what = moduleWhat(g);
        m.modules.append(mod);
    }

    PlcNames::NameScope global;
    m.prefix = global.take(options.prefix.trimmed().isEmpty() ? defaultPrefix(options.projectName) : options.prefix);
    m.inputArrayType = global.take(m.prefix + QStringLiteral("_InputData"));
    m.outputArrayType = global.take(m.prefix + QStringLiteral("_OutputData"));
    m.sendStatusType = global.take(m.prefix + QStringLiteral("_SendStatus"));
    m.decodeBlock = global.take(m.prefix + QStringLiteral("_Decode"));
    m.encodeBlock = global.take(m.prefix + QStringLiteral("_Encode"));

    // Members of the blocks: the fixed ones and the locals come first.
    PlcNames::NameScope decodeScope, encodeScope, statusScope;
    // Taken whether or not DM rows use them, so that other names do not
    // move when one is added.
    m.troubleCodeType = global.take(m.prefix + QStringLiteral("_TroubleCode"));
    for (const char *local :
         {"InputData", "SendStatus", "rawD", "rawL", "uD", "uL", "iD", "iL", "x", "inFrame", "OlderSpnMethod"})
        decodeScope.take(QString::fromLatin1(local));
    for (const char *local : {"OutputData", "rawD", "rawL", "uD", "uL", "iD", "iL", "x"})
        encodeScope.take(QString::fromLatin1(local));

    auto addFrames = [&](const QList<DataMapEntry> &entries, DataMapEntry::Kind kind, bool input,
                         PlcNames::NameScope &blockScope, QVector<Frame> *out) {
        int index = 0;
        for (const DataMapEntry &e : entries) {
            if (e.kind == DataMapEntry::InputStatus)
                m.inputStatusOffset = e.offset;
            if (e.kind == DataMapEntry::OutputStatus)
                m.outputStatusOffset = e.offset;
            if (e.kind != kind)
                continue;
            Frame f;
            f.input = input;
            f.row = e.row;
            f.mnemonic = e.mnemonic;
            f.pgn = e.pgn;
            f.sourceAddress = e.sourceAddress;
            f.offset = e.offset;
            f.length = e.length;
            f.statusIndex = index++;
            // A block variable named as a type or block of the file is
            // ambiguous in IEC text: the two kinds of names stay apart.
            const QString wanted = frameName(e);
            do
                f.name = blockScope.take(wanted);
            while (global.contains(f.name));
            if (f.name != wanted)
                f.originalName = wanted;
            const QString typeWanted = m.prefix + QLatin1Char('_') + f.name + (input ? QStringLiteral("_Rx")
                                                                                    : QStringLiteral("_Tx"));
            do
                f.typeName = global.take(typeWanted);
            while (decodeScope.contains(f.typeName) || encodeScope.contains(f.typeName));
            for (const SignalMapRow &r : smap.rows)
                if (r.input == input && r.row == e.row) {
                    f.message = r.message;
                    f.dbcFile = r.dbcFile;
                    f.firstCarried = r.firstCarried;
                    f.signalList.append(makeSignal(r));
                }
            // The message the signals came from: of that file and name, and
            // holding every one of them.
            const Dbc::Message *message = nullptr;
            for (const DbcSource &src : smap.sources)
                if (src.fileName == f.dbcFile)
                    for (const Dbc::Message &dm : src.file.messages) {
                        if (message || dm.name() != f.message)
                            continue;
                        bool all = true;
                        for (const Signal &sig : f.signalList) {
                            bool found = false;
                            for (const Dbc::Signal &o : dm.signalList)
                                found = found || (o.name == sig.dbc.name && o.startBit == sig.dbc.startBit &&
                                                  o.length == sig.dbc.length);
                            all = all && found;
                        }
                        if (all)
                            message = &dm;
                    }
            linkMultiplexors(f, message);
            PlcNames::NameScope memberScope;
            if (input)
                diagnosticOf(f, e, rx, memberScope);
            if (!input && m.statusBytes > 0)
                f.sendBit = memberScope.take(QStringLiteral("Send"));
            f.hasRaw = input || f.generatedSignals() == 0;
            if (f.hasRaw)
                memberScope.take(QStringLiteral("Raw"));
            nameSignals(f, memberScope);
            out->append(f);
        }
    };
    addFrames(dm.inputs, DataMapEntry::ReceiveFrame, true, decodeScope, &m.receive);
    addFrames(dm.outputs, DataMapEntry::SendFrame, false, encodeScope, &m.send);
    if (m.statusBytes > 0)
        for (const Frame &f : m.send)
            m.sendStatusMembers << statusScope.take(f.name);
    fillModuleContents(m);
    return true;
}

bool buildModel(ProjectDocuments &docs, const QString &projectDir, const Options &options, Model *model,
                QString *error)
{
    QVector<DbcSource> sources;
    if (!SignalMapping::readDbcFolder(SignalMapping::dbcDir(projectDir), &sources, error))
        return false;
    return buildModel(docs, std::move(sources), options, model, error);
}

} // namespace Plc
