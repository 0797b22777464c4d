#include "PlcCode.h"

#include <cmath>

namespace Plc {

QString commentText(const QString &text)
{
    QString t;
    t.reserve(text.size());
    for (const QChar c : text)
        t += c.isPrint() ? c : QChar(QLatin1Char(' '));
    // A comment cannot hold its own delimiters.
    t.replace(QLatin1String("(*"), QLatin1String("( *"));
    t.replace(QLatin1String("*)"), QLatin1String("* )"));
    return t;
}

QString realLiteral(double v)
{
    // IEC form: digits '.' digits [E exponent].
    QString text = numberText(v);
    QString mantissa = text, exponent;
    const int e = text.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        mantissa = text.left(e);
        exponent = QString::number(text.mid(e + 1).toInt());
    }
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QStringLiteral(".0");
    return QStringLiteral("LREAL#") + mantissa + (exponent.isEmpty() ? QString() : QStringLiteral("E") + exponent);
}

namespace {

QString hex(uint64_t v)
{
    return QStringLiteral("16#") + QString::number(qulonglong(v), 16).toUpper();
}

uint64_t ones(int bits)
{
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

// The body of one block, with the locals it uses.
class Writer
{
public:
    Writer(const Model &m, Dialect d) : model(m), dialect(d) {}

    QString body;
    QSet<QString> used;

    // The block's own variable, as the dialect refers to it.
    QString v(const QString &name) const { return dialect == Dialect::Scl ? QLatin1Char('#') + name : name; }
    QString local(const QString &name)
    {
        used.insert(name);
        return v(name);
    }
    void line(int indent, const QString &text) { body += QString(indent * 4, QLatin1Char(' ')) + text + QLatin1Char('\n'); }
    void comment(int indent, const QString &text) { line(indent, QStringLiteral("(* ") + commentText(text) + QStringLiteral(" *)")); }

    // Names for a signal's width.
    struct W {
        QString raw, rawType, u, uType, i, iType;
    };
    W widthOf(bool wide)
    {
        if (wide)
            return {QStringLiteral("rawL"), QStringLiteral("LWORD"), QStringLiteral("uL"), QStringLiteral("ULINT"),
                    QStringLiteral("iL"), QStringLiteral("LINT")};
        return {QStringLiteral("rawD"), QStringLiteral("DWORD"), QStringLiteral("uD"), QStringLiteral("UDINT"),
                QStringLiteral("iD"), QStringLiteral("DINT")};
    }

    // SCL names the inputs as the tool documents its shifts; IEC text calls
    // them with their inputs in order, which every compiler takes.
    QString shift(const char *op, const QString &in, int n) const
    {
        if (dialect == Dialect::Scl)
            return QStringLiteral("%1(IN := %2, N := %3)").arg(QLatin1String(op), in).arg(n);
        return QStringLiteral("%1(%2, %3)").arg(QLatin1String(op), in).arg(n);
    }

    QString dataByte(const QString &array, int64_t offset) { return v(array) + QStringLiteral("[%1]").arg(offset); }

    // raw := the signal's bits gathered from the input bytes.
    void gather(int indent, const Signal &s, const W &w)
    {
        const QString raw = local(w.raw);
        bool first = true;
        for (const BitRun &r : s.runs) {
            QString piece = dataByte(model.inputData, r.offset);
            if (r.lowBit > 0)
                piece = shift("SHR", piece, r.lowBit);
            if (r.lowBit + r.count < 8)
                piece = QStringLiteral("(%1 AND BYTE#%2)").arg(piece, hex(ones(r.count)));
            piece = QStringLiteral("BYTE_TO_%1(%2)").arg(w.rawType, piece);
            if (r.shift > 0)
                piece = shift("SHL", piece, r.shift);
            line(indent, first ? QStringLiteral("%1 := %2;").arg(raw, piece)
                               : QStringLiteral("%1 := %1 OR %2;").arg(raw, piece));
            first = false;
        }
    }

    void signExtend(int indent, const Signal &s, const W &w)
    {
        const int width = s.wide ? 64 : 32;
        if (!s.isSigned || s.dbc.length >= width)
            return;
        const QString raw = local(w.raw);
        const uint64_t sign = uint64_t(1) << (s.dbc.length - 1);
        const uint64_t upper = ones(width) & ~ones(s.dbc.length);
        line(indent, QStringLiteral("IF (%1 AND %2#%3) <> %2#0 THEN").arg(raw, w.rawType, hex(sign)));
        line(indent + 1, QStringLiteral("%1 := %1 OR %2#%3;").arg(raw, w.rawType, hex(upper)));
        line(indent, QStringLiteral("END_IF;"));
    }

    QString validTerm(const Signal &s, const W &w)
    {
        const int L = s.dbc.length;
        const QString u = local(w.u);
        switch (L) {
        case 2: return QStringLiteral("(%1 < %2#2)").arg(u, w.uType);
        case 8: return QStringLiteral("(%1 < %2#16#FE)").arg(u, w.uType);
        case 16: return QStringLiteral("(%1 < %2#16#FE00)").arg(u, w.uType);
        case 32: return QStringLiteral("(%1 < %2#16#FE000000)").arg(u, w.uType);
        default: return QStringLiteral("(%1 <> %2#%3)").arg(u, w.uType, hex(ones(L)));
        }
    }

    // inFrame := whether every multiplexor up the chain selects the signal,
    // each read afresh from the input bytes.
    void selection(const Frame &f, const Signal &s)
    {
        if (s.selection.isEmpty() || s.selectedNever)
            return;
        const QString in = local(QStringLiteral("inFrame"));
        const W w = widthOf(false);
        bool first = true;
        for (const Signal::Selection &sel : s.selection) {
            const Signal &mux = f.signalList[sel.multiplexor];
            comment(0, QStringLiteral("selected by multiplexor %1").arg(mux.name));
            gather(0, mux, w);
            signExtend(0, mux, w);
            const QString value = local(mux.isSigned ? w.i : w.u), type = mux.isSigned ? w.iType : w.uType;
            line(0, QStringLiteral("%1 := %2_TO_%3(%4);").arg(value, w.rawType, type, local(w.raw)));
            QStringList any;
            for (const Signal::SelectRange &r : sel.ranges) {
                if (r.low == r.high)
                    any << QStringLiteral("(%1 = %2#%3)").arg(value, type).arg(r.low);
                else
                    any << QStringLiteral("((%1 >= %2#%3) AND (%1 <= %2#%4))").arg(value, type).arg(r.low).arg(r.high);
            }
            QString term = any.isEmpty() ? QStringLiteral("FALSE") : any.join(QStringLiteral(" OR "));
            if (any.size() > 1)
                term = QLatin1Char('(') + term + QLatin1Char(')');
            line(0, first ? QStringLiteral("%1 := %2;").arg(in, term) : QStringLiteral("%1 := %1 AND %2;").arg(in, term));
            first = false;
        }
    }

    // A DM1/DM2 row: the lamps, then each code slot that holds a code
    // (neither all zero, "no active faults", nor all FF, padding) into the
    // next record, as j1939/Dm1 reads them.
    void decodeDiagnostic(const Frame &f)
    {
        const QString dm = f.diagnostic.dm2 ? QStringLiteral("DM2") : QStringLiteral("DM1");
        const QString base = v(f.name) + QLatin1Char('.');
        const QStringList lamps = DiagnosticNames::lamps();
        comment(0, QStringLiteral("%1: lamps and their flash states (0 off, 1 on, 2 error, 3 not available)").arg(dm));
        for (int i = 0; i < 8; ++i) {
            QString bits = dataByte(model.inputData, f.offset + i / 4);
            const int shiftBy = 6 - 2 * (i % 4);
            if (shiftBy > 0)
                bits = shift("SHR", bits, shiftBy);
            line(0, QStringLiteral("%1%2 := BYTE_TO_USINT(%3 AND BYTE#16#3);").arg(base, lamps[i], bits));
        }
        const QString count = base + DiagnosticNames::codeCount();
        const QString codes = base + DiagnosticNames::codes();
        comment(0, QStringLiteral("%1: trouble codes, up to %2 (the row's bytes); codes sent with the CM bit set take the "
                                  "SPN layout %3 chooses (2: version 2, 3: version 3, else version 1)")
                       .arg(dm)
                       .arg(f.diagnostic.codeSlots)
                       .arg(model.olderSpnMethod));
        line(0, QStringLiteral("%1 := UINT#0;").arg(count));
        for (int k = 1; k <= f.diagnostic.codeSlots; ++k) {
            const QString rec = QStringLiteral("%1[%2].").arg(codes).arg(k);
            line(0, QStringLiteral("%1SPN := UDINT#0;").arg(rec));
            line(0, QStringLiteral("%1FMI := USINT#0;").arg(rec));
            line(0, QStringLiteral("%1OC := USINT#0;").arg(rec));
            line(0, QStringLiteral("%1CM := FALSE;").arg(rec));
        }
        const QString raw = local(QStringLiteral("rawD"));
        const QString method = v(model.olderSpnMethod);
        for (int k = 0; k < f.diagnostic.codeSlots; ++k) {
            QString b[4];
            for (int j = 0; j < 4; ++j)
                b[j] = dataByte(model.inputData, f.offset + 2 + 4 * k + j);
            const QString rec = QStringLiteral("%1[%2].").arg(codes, count);
            line(0, QStringLiteral("IF ((%1 OR %2 OR %3 OR %4) <> BYTE#0) AND ((%1 AND %2 AND %3 AND %4) <> BYTE#16#FF) THEN")
                        .arg(b[0], b[1], b[2], b[3]));
            line(1, QStringLiteral("%1 := %1 + UINT#1;").arg(count));
            line(1, QStringLiteral("%1FMI := BYTE_TO_USINT(%2 AND BYTE#16#1F);").arg(rec, b[2]));
            line(1, QStringLiteral("%1OC := BYTE_TO_USINT(%2 AND BYTE#16#7F);").arg(rec, b[3]));
            line(1, QStringLiteral("%1CM := (%2 AND BYTE#16#80) <> BYTE#0;").arg(rec, b[3]));
            const QString top3 = QStringLiteral("BYTE_TO_DWORD(%1)").arg(shift("SHR", b[2], 5));
            auto dw = [](const QString &x) { return QStringLiteral("BYTE_TO_DWORD(%1)").arg(x); };
            line(1, QStringLiteral("IF ((%1 AND BYTE#16#80) = BYTE#0) OR (%2 = USINT#3) THEN").arg(b[3], method));
            line(2, QStringLiteral("%1 := %2 OR %3 OR %4;").arg(raw, dw(b[0]), shift("SHL", dw(b[1]), 8), shift("SHL", top3, 16)));
            line(1, QStringLiteral("ELSIF %1 = USINT#2 THEN").arg(method));
            line(2, QStringLiteral("%1 := %2 OR %3 OR %4;").arg(raw, shift("SHL", dw(b[1]), 11), shift("SHL", dw(b[0]), 3), top3));
            line(1, QStringLiteral("ELSE"));
            line(2, QStringLiteral("%1 := %2 OR %3 OR %4;").arg(raw, shift("SHL", dw(b[0]), 11), shift("SHL", dw(b[1]), 3), top3));
            line(1, QStringLiteral("END_IF;"));
            line(1, QStringLiteral("%1SPN := DWORD_TO_UDINT(%2);").arg(rec, raw));
            line(0, QStringLiteral("END_IF;"));
        }
        line(0, QStringLiteral("%1%2 := %3 = UINT#0;").arg(base, DiagnosticNames::noActiveFaults(), count));
    }

    void decodeSignal(const Frame &f, const Signal &s)
    {
        const W w = widthOf(s.wide);
        selection(f, s);
        gather(0, s, w);
        signExtend(0, s, w);
        QString number; // the raw value as LREAL
        if (s.isSigned) {
            line(0, QStringLiteral("%1 := %2_TO_%3(%4);").arg(local(w.i), w.rawType, w.iType, local(w.raw)));
            number = QStringLiteral("%1_TO_LREAL(%2)").arg(w.iType, local(w.i));
        } else {
            line(0, QStringLiteral("%1 := %2_TO_%3(%4);").arg(local(w.u), w.rawType, w.uType, local(w.raw)));
            number = QStringLiteral("%1_TO_LREAL(%2)").arg(w.uType, local(w.u));
        }
        const QString x = local(QStringLiteral("x"));
        line(0, QStringLiteral("%1 := %2 * %3 + %4;").arg(x, number, realLiteral(s.dbc.factor), realLiteral(s.dbc.offset)));

        const QString target = v(f.name) + QLatin1Char('.') + s.name;
        switch (s.type) {
        case Type::Bool:
            line(0, QStringLiteral("%1 := %2 = %3#1;").arg(target, local(w.u), w.uType));
            break;
        case Type::Real:
            line(0, QStringLiteral("%1 := LREAL_TO_REAL(%2);").arg(target, x));
            break;
        case Type::LReal:
            line(0, QStringLiteral("%1 := %2;").arg(target, x));
            break;
        default: {
            const QString t = typeName(s.type);
            const QString from = s.isSigned ? w.iType : w.uType;
            const QString src = local(s.isSigned ? w.i : w.u);
            if (s.dbc.factor == 1 && s.dbc.offset == 0) {
                line(0, QStringLiteral("%1 := %2;").arg(target, t == from ? src : QStringLiteral("%1_TO_%2(%3)").arg(from, t, src)));
                break;
            }
            // Whole factor and offset: exact integer arithmetic.
            const QString ct = s.integerInLint ? QStringLiteral("LINT") : QStringLiteral("DINT");
            const QString cv = local(s.integerInLint ? QStringLiteral("iL") : QStringLiteral("iD"));
            if (from != ct || cv != src)
                line(0, QStringLiteral("%1 := %2;").arg(cv, from == ct ? src : QStringLiteral("%1_TO_%2(%3)").arg(from, ct, src)));
            QString e = cv;
            if (s.dbc.factor != 1)
                e = QStringLiteral("%1 * %2#%3").arg(e, ct).arg(qint64(s.dbc.factor));
            if (s.dbc.offset != 0)
                e = QStringLiteral("%1 + %2#%3").arg(e, ct).arg(qint64(s.dbc.offset));
            line(0, QStringLiteral("%1 := %2;").arg(target, t == ct ? e : QStringLiteral("%1_TO_%2(%3)").arg(ct, t, e)));
        }
        }

        QStringList terms;
        if (s.selectedNever)
            terms << QStringLiteral("FALSE");
        else if (!s.selection.isEmpty())
            terms << local(QStringLiteral("inFrame"));
        if (s.j1939Ranges)
            terms << validTerm(s, w);
        if (s.rangeLowBites)
            terms << QStringLiteral("(%1 >= %2)").arg(x, realLiteral(s.rangeLow));
        if (s.rangeHighBites)
            terms << QStringLiteral("(%1 <= %2)").arg(x, realLiteral(s.rangeHigh));
        line(0, QStringLiteral("%1.%2 := %3;").arg(v(f.name), s.flagName, terms.isEmpty() ? QStringLiteral("TRUE") : terms.join(QStringLiteral(" AND "))));
    }

    void signalComment(const Signal &s)
    {
        QString text = s.name.isEmpty() ? s.dbc.name : s.name;
        text += QStringLiteral(": ") + s.describe();
        if (!s.originalName.isEmpty())
            text += QStringLiteral("; DBC name \"%1\"").arg(s.originalName);
        if (!s.generated)
            text += QStringLiteral("; ") + s.skipped;
        comment(0, text);
    }

    QString frameComment(const Frame &f)
    {
        QString t = QStringLiteral("%1 as %2: %3 bytes %4-%5")
                        .arg(f.title(), f.name, f.input ? QStringLiteral("input") : QStringLiteral("output"))
                        .arg(f.offset)
                        .arg(f.offset + f.length - 1);
        if (!f.message.isEmpty())
            t += QStringLiteral(", message %1 of %2").arg(f.message, f.dbcFile);
        else
            t += QStringLiteral(", no DBC message");
        return t;
    }

    void decode()
    {
        for (const Frame &f : model.receive) {
            line(0, QString());
            if (f.length <= 0) {
                comment(0, f.title() + QStringLiteral(": carries no bytes"));
                continue;
            }
            comment(0, frameComment(f));
            for (int64_t j = 0; j < f.length; ++j)
                line(0, QStringLiteral("%1.Raw[%2] := %3;").arg(v(f.name)).arg(j).arg(dataByte(model.inputData, f.offset + j)));
            if (f.diagnostic.decoded)
                decodeDiagnostic(f);
            else if (!f.diagnostic.why.isEmpty())
                comment(0, f.diagnostic.why);
            for (const Signal &s : f.signalList) {
                signalComment(s);
                if (s.generated)
                    decodeSignal(f, s);
            }
        }
        if (model.statusBytes > 0) {
            line(0, QString());
            comment(0, QStringLiteral("Send status bits: input bytes %1-%2, one bit per send frame")
                           .arg(model.inputStatusOffset)
                           .arg(model.inputStatusOffset + model.statusBytes - 1));
            for (int i = 0; i < model.sendStatusMembers.size(); ++i)
                line(0, QStringLiteral("%1.%2 := (%3 AND BYTE#%4) <> BYTE#0;")
                            .arg(v(model.sendStatus), model.sendStatusMembers[i],
                                 dataByte(model.inputData, model.inputStatusOffset + i / 8), hex(uint64_t(1) << (i % 8))));
        }
    }

    void encodeSignal(const Frame &f, const Signal &s)
    {
        const W w = widthOf(s.wide);
        const QString raw = local(w.raw), x = local(QStringLiteral("x"));
        const QString source = v(f.name) + QLatin1Char('.') + s.name;
        switch (s.type) {
        case Type::Bool:
            line(0, QStringLiteral("IF %1 THEN").arg(source));
            line(1, QStringLiteral("%1 := LREAL#1.0;").arg(x));
            line(0, QStringLiteral("ELSE"));
            line(1, QStringLiteral("%1 := LREAL#0.0;").arg(x));
            line(0, QStringLiteral("END_IF;"));
            break;
        case Type::LReal: line(0, QStringLiteral("%1 := %2;").arg(x, source)); break;
        default: line(0, QStringLiteral("%1 := %2_TO_LREAL(%3);").arg(x, typeName(s.type), source)); break;
        }
        // A value that is not a number is sent as not available too.
        line(0, QStringLiteral("IF %1.%2 OR (%3 <> %3) THEN").arg(v(f.name), s.flagName, x));
        line(1, QStringLiteral("%1 := %2#%3;").arg(raw, w.rawType, hex(ones(s.dbc.length))));
        line(0, QStringLiteral("ELSE"));
        // Only the ends the bits can pass: the others the raw bounds below
        // clamp to the same.
        auto clamp = [&](bool low, double lo, bool high, double hi) {
            if (low) {
                line(1, QStringLiteral("IF %1 < %2 THEN").arg(x, realLiteral(lo)));
                line(2, QStringLiteral("%1 := %2;").arg(x, realLiteral(lo)));
            }
            if (high) {
                line(1, QStringLiteral("%1 %2 > %3 THEN").arg(low ? QStringLiteral("ELSIF") : QStringLiteral("IF"), x, realLiteral(hi)));
                line(2, QStringLiteral("%1 := %2;").arg(x, realLiteral(hi)));
            }
            if (low || high)
                line(1, QStringLiteral("END_IF;"));
        };
        clamp(s.minimumBites, s.dbc.minimum, s.maximumBites, s.dbc.maximum);
        if (s.dbc.factor != 0)
            line(1, QStringLiteral("%1 := (%1 - %2) / %3;").arg(x, realLiteral(s.dbc.offset), realLiteral(s.dbc.factor)));
        else
            line(1, QStringLiteral("%1 := LREAL#0.0;").arg(x));
        clamp(s.firstBites, s.rangeFirst, s.lastBites, s.rangeLast);
        // What rounds to above what the bits hold (half a step below it
        // included): the largest value they hold.
        const int width = s.wide ? 64 : 32;
        const uint64_t largest = s.isSigned ? ones(s.dbc.length - 1) : ones(s.dbc.length);
        line(1, QStringLiteral("IF %1 >= %2 THEN").arg(x, realLiteral(s.rawAbove - 0.5)));
        line(2, QStringLiteral("%1 := %2#%3;").arg(raw, w.rawType, hex(largest)));
        line(1, QStringLiteral("ELSE"));
        line(2, QStringLiteral("IF %1 < %2 THEN").arg(x, realLiteral(s.rawLow)));
        line(3, QStringLiteral("%1 := %2;").arg(x, realLiteral(s.rawLow)));
        line(2, QStringLiteral("END_IF;"));
        // Rounded to nearest, halves away from zero.
        const QString n = local(s.isSigned ? w.i : w.u), nt = s.isSigned ? w.iType : w.uType;
        // SCL's plain TRUNC may give DINT: typed, so that unsigned values
        // above 2^31 arrive whole.
        line(2, QStringLiteral("%1 := %2(%3);").arg(n, dialect == Dialect::Scl ? QStringLiteral("TRUNC_") + nt : QStringLiteral("TRUNC"), x));
        line(2, QStringLiteral("IF %1 - %2_TO_LREAL(%3) >= LREAL#0.5 THEN").arg(x, nt, n));
        line(3, QStringLiteral("%1 := %1 + %2#1;").arg(n, nt));
        if (s.isSigned) {
            line(2, QStringLiteral("ELSIF %1 - %2_TO_LREAL(%3) <= LREAL#-0.5 THEN").arg(x, nt, n));
            line(3, QStringLiteral("%1 := %1 - %2#1;").arg(n, nt));
        }
        line(2, QStringLiteral("END_IF;"));
        QString bits = QStringLiteral("%1_TO_%2(%3)").arg(nt, w.rawType, n);
        if (s.isSigned && s.dbc.length < width)
            bits = QStringLiteral("%1 AND %2#%3").arg(bits, w.rawType, hex(ones(s.dbc.length)));
        line(2, QStringLiteral("%1 := %2;").arg(raw, bits));
        line(1, QStringLiteral("END_IF;"));
        line(0, QStringLiteral("END_IF;"));
        for (const BitRun &r : s.runs) {
            QString piece = raw;
            if (r.shift > 0)
                piece = shift("SHR", piece, r.shift);
            if (r.count < 8)
                piece = QStringLiteral("%1 AND %2#%3").arg(piece, w.rawType, hex(ones(r.count)));
            piece = QStringLiteral("%1_TO_BYTE(%2)").arg(w.rawType, piece);
            if (r.lowBit > 0)
                piece = shift("SHL", piece, r.lowBit);
            const QString target = dataByte(model.outputData, r.offset);
            if (r.count == 8)
                line(0, QStringLiteral("%1 := %2;").arg(target, piece));
            else
                line(0, QStringLiteral("%1 := (%1 AND BYTE#%2) OR %3;")
                            .arg(target, hex(0xFF & ~(ones(r.count) << r.lowBit)), piece));
        }
    }

    void encode()
    {
        for (const Frame &f : model.send) {
            line(0, QString());
            comment(0, frameComment(f));
            for (int64_t j = 0; j < f.length; ++j)
                line(0, QStringLiteral("%1 := %2;")
                            .arg(dataByte(model.outputData, f.offset + j),
                                 f.hasRaw ? QStringLiteral("%1.Raw[%2]").arg(v(f.name)).arg(j) : QStringLiteral("BYTE#16#FF")));
            for (const Signal &s : f.signalList) {
                signalComment(s);
                if (s.generated)
                    encodeSignal(f, s);
            }
        }
        if (model.statusBytes > 0) {
            line(0, QString());
            comment(0, QStringLiteral("Send bits: output bytes %1-%2, one bit per send frame")
                           .arg(model.outputStatusOffset)
                           .arg(model.outputStatusOffset + model.statusBytes - 1));
            for (int64_t j = 0; j < model.statusBytes; ++j)
                line(0, QStringLiteral("%1 := BYTE#0;").arg(dataByte(model.outputData, model.outputStatusOffset + j)));
            for (const Frame &f : model.send) {
                const QString target = dataByte(model.outputData, model.outputStatusOffset + f.statusIndex / 8);
                line(0, QStringLiteral("IF %1.%2 THEN").arg(v(f.name), f.sendBit));
                line(1, QStringLiteral("%1 := %1 OR BYTE#%2;").arg(target, hex(uint64_t(1) << (f.statusIndex % 8))));
                line(0, QStringLiteral("END_IF;"));
            }
        }
    }

private:
    const Model &model;
    Dialect dialect;
};

TypeRef elementary(const QString &t)
{
    TypeRef r;
    r.elementary = t;
    return r;
}

TypeRef derived(const QString &t, int64_t arrayLength = 0)
{
    TypeRef r;
    r.derived = t;
    r.arrayLength = arrayLength;
    return r;
}

TypeRef byteArray(int64_t n)
{
    TypeRef r;
    r.elementary = QStringLiteral("BYTE");
    r.arrayLength = n;
    return r;
}

QVector<Var> locals(const QSet<QString> &used)
{
    static const char *const order[][2] = {{"rawD", "DWORD"}, {"rawL", "LWORD"}, {"uD", "UDINT"}, {"uL", "ULINT"},
                                           {"iD", "DINT"},    {"iL", "LINT"},   {"x", "LREAL"},  {"inFrame", "BOOL"}};
    QVector<Var> vars;
    for (const auto &o : order)
        if (used.contains(QString::fromLatin1(o[0])))
            vars.append({QString::fromLatin1(o[0]), elementary(QString::fromLatin1(o[1])), QString()});
    return vars;
}

QString signalMemberComment(const Signal &s)
{
    QString c = s.dbc.unit.isEmpty() ? QString() : s.dbc.unit;
    if (!s.originalName.isEmpty())
        c += (c.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("DBC name \"%1\"").arg(s.originalName);
    return c;
}

QStringList headerLines(const Model &m)
{
    QStringList h;
    h << QStringLiteral("Project: %1").arg(m.options.projectName);
    h << QStringLiteral("PLC data types and decode/encode blocks of the gateway's PROFIBUS data");
    h << QStringLiteral("Program: Marvold_V19392Uvova %1").arg(m.options.programVersion);
    h << QStringLiteral("Date: %1").arg(m.options.date.toString(Qt::ISODate));
    h << QStringLiteral("Input data: %1 bytes, output data: %2 bytes").arg(m.inputLength).arg(m.outputLength);
    h << QStringLiteral("GSD modules (%1):").arg(m.perFrameModules ? QStringLiteral("one for every J1939 frame")
                                                                   : QStringLiteral("blocks of up to 64 bytes"));
    h << QStringLiteral("  Module  Dir  Offset  Length  Content");
    for (const Module &mod : m.modules) {
        h << QStringLiteral("  %1  %2  %3  %4  %5")
                 .arg(mod.number, 6)
                 .arg(mod.input ? QStringLiteral("in ") : QStringLiteral("out"))
                 .arg(mod.offset, 6)
                 .arg(mod.length, 6)
                 .arg(mod.what);
        for (const QString &c : mod.contents)
            h << QStringLiteral("                                %1").arg(c);
    }
    h << QStringLiteral("Blocks: %1 (input data to the receive rows' values) and %2 (the send rows' values to output data);")
             .arg(m.decodeBlock, m.encodeBlock);
    h << QStringLiteral("call both every PLC cycle: %1 after reading the inputs, %2 before writing the outputs.")
             .arg(m.decodeBlock, m.encodeBlock);
    h << QStringLiteral("Read or write each module whole and consistent (DPRD_DAT / DPWR_DAT take whole modules).");
    h << QStringLiteral("generated: edit the project, not this file");
    for (QString &l : h)
        l = commentText(l);
    return h;
}

} // namespace

Code buildCode(const Model &m, Dialect dialect)
{
    Code code;
    code.header = headerLines(m);

    if (m.inputLength > 0) {
        TypeDecl t;
        t.name = m.inputArrayType;
        t.isArray = true;
        t.arrayLength = m.inputLength;
        t.comment = QStringLiteral("The PROFIBUS input data (%1 bytes)").arg(m.inputLength);
        code.types.append(t);
    }
    if (m.outputLength > 0) {
        TypeDecl t;
        t.name = m.outputArrayType;
        t.isArray = true;
        t.arrayLength = m.outputLength;
        t.comment = QStringLiteral("The PROFIBUS output data (%1 bytes)").arg(m.outputLength);
        code.types.append(t);
    }
    if (m.hasDiagnostics()) {
        TypeDecl t;
        t.name = m.troubleCodeType;
        t.comment = QStringLiteral("A diagnostic trouble code of a DM1 or DM2 row");
        t.members.append({QStringLiteral("SPN"), elementary(QStringLiteral("UDINT")), QStringLiteral("suspect parameter number, 19 bits")});
        t.members.append({QStringLiteral("FMI"), elementary(QStringLiteral("USINT")), QStringLiteral("failure mode identifier, 0-31")});
        t.members.append({QStringLiteral("OC"), elementary(QStringLiteral("USINT")), QStringLiteral("occurrence count, 127: not available")});
        t.members.append({QStringLiteral("CM"), elementary(QStringLiteral("BOOL")), QStringLiteral("the CM bit: SPN in an older layout")});
        code.types.append(t);
    }
    for (const Frame &f : m.receive) {
        if (f.length <= 0)
            continue;
        TypeDecl t;
        t.name = f.typeName;
        t.comment = f.title();
        t.members.append({QStringLiteral("Raw"), byteArray(f.length), QStringLiteral("the frame's bytes as received")});
        if (f.diagnostic.decoded) {
            const QStringList lamps = DiagnosticNames::lamps();
            const char *const what[] = {"malfunction indicator lamp", "red stop lamp", "amber warning lamp", "protect lamp"};
            for (int i = 0; i < 8; ++i)
                t.members.append({lamps[i], elementary(QStringLiteral("USINT")),
                                  QStringLiteral("%1%2: 0 off, 1 on, 2 error, 3 not available")
                                      .arg(QLatin1String(what[i % 4]), i < 4 ? QString() : QStringLiteral(", flash"))});
            t.members.append({DiagnosticNames::codeCount(), elementary(QStringLiteral("UINT")), QStringLiteral("trouble codes in Codes[1..CodeCount]")});
            t.members.append({DiagnosticNames::noActiveFaults(), elementary(QStringLiteral("BOOL")), QStringLiteral("TRUE: no trouble code")});
            TypeRef arr;
            arr.element = m.troubleCodeType;
            arr.arrayLength = f.diagnostic.codeSlots;
            t.members.append({DiagnosticNames::codes(), arr, QStringLiteral("the codes in the order sent; zero beyond CodeCount")});
        }
        for (const Signal &s : f.signalList) {
            if (!s.generated)
                continue;
            t.members.append({s.name, elementary(typeName(s.type)), signalMemberComment(s)});
            t.members.append({s.flagName, elementary(QStringLiteral("BOOL")), QStringLiteral("FALSE: not available, error, other multiplex or out of range")});
        }
        code.types.append(t);
    }
    if (m.statusBytes > 0 && !m.send.isEmpty()) {
        TypeDecl t;
        t.name = m.sendStatusType;
        t.comment = QStringLiteral("Send status bits, one per send frame");
        for (int i = 0; i < m.send.size(); ++i)
            t.members.append({m.sendStatusMembers[i], elementary(QStringLiteral("BOOL")), m.send[i].title()});
        code.types.append(t);
    }
    for (const Frame &f : m.send) {
        TypeDecl t;
        t.name = f.typeName;
        t.comment = f.title();
        if (!f.sendBit.isEmpty())
            t.members.append({f.sendBit, elementary(QStringLiteral("BOOL")), QStringLiteral("send the frame")});
        if (f.hasRaw)
            t.members.append({QStringLiteral("Raw"), byteArray(f.length), QStringLiteral("the frame's bytes to send")});
        for (const Signal &s : f.signalList) {
            if (!s.generated)
                continue;
            t.members.append({s.name, elementary(typeName(s.type)), signalMemberComment(s)});
            t.members.append({s.flagName, elementary(QStringLiteral("BOOL")), QStringLiteral("TRUE: send \"not available\"")});
        }
        code.types.append(t);
    }

    // Both blocks always, so that the PLC program calls the same two in
    // every project; one without data says so (a block needs a variable
    // and a statement to compile).
    auto noData = [&](Block &b, const QString &why) {
        b.outputs.append({QStringLiteral("NoData"), elementary(QStringLiteral("BOOL")),
                          QStringLiteral("TRUE: %1; calling the block does nothing").arg(why)});
        b.body = QStringLiteral("\n(* %1 *)\n%2 := TRUE;\n")
                     .arg(commentText(why), dialect == Dialect::Scl ? QStringLiteral("#NoData") : QStringLiteral("NoData"));
    };
    if (m.inputLength <= 0) {
        Block b;
        b.name = m.decodeBlock;
        b.comment = QStringLiteral("From the PROFIBUS input data to the receive frames' values");
        noData(b, QStringLiteral("the project has no input data (no receive rows, no send status bits)"));
        code.blocks.append(b);
    } else {
        Writer w(m, dialect);
        w.decode();
        Block b;
        b.name = m.decodeBlock;
        b.comment = QStringLiteral("From the PROFIBUS input data to the receive frames' values");
        b.inputs.append({m.inputData, derived(m.inputArrayType, m.inputLength), QString()});
        if (m.hasDiagnostics())
            b.inputs.append({m.olderSpnMethod, elementary(QStringLiteral("USINT")),
                             QStringLiteral("DM rows: SPN layout of codes with the CM bit set: 1 version 1, 2 version 2, "
                                            "3 version 3"),
                             QStringLiteral("1")});
        for (const Frame &f : m.receive)
            if (f.length > 0)
                b.outputs.append({f.name, derived(f.typeName), f.title()});
        if (m.statusBytes > 0 && !m.send.isEmpty())
            b.outputs.append({m.sendStatus, derived(m.sendStatusType), QStringLiteral("one bit per send frame")});
        b.locals = locals(w.used);
        b.body = w.body;
        code.blocks.append(b);
    }
    if (m.outputLength <= 0) {
        Block b;
        b.name = m.encodeBlock;
        b.comment = QStringLiteral("From the send frames' values to the PROFIBUS output data");
        noData(b, QStringLiteral("the project has no output data (no send rows)"));
        code.blocks.append(b);
    } else {
        Writer w(m, dialect);
        w.encode();
        Block b;
        b.name = m.encodeBlock;
        b.comment = QStringLiteral("From the send frames' values to the PROFIBUS output data");
        for (const Frame &f : m.send)
            b.inputs.append({f.name, derived(f.typeName), f.title()});
        b.outputs.append({m.outputData, derived(m.outputArrayType, m.outputLength), QString()});
        b.locals = locals(w.used);
        b.body = w.body;
        code.blocks.append(b);
    }
    return code;
}

void writeVars(QString &out, const char *section, const QVector<Var> &list, int indent,
               QString (*typeText)(const TypeRef &))
{
    if (list.isEmpty())
        return;
    const QString outer(indent, QLatin1Char(' '));
    const QString inner(2 * indent, QLatin1Char(' '));
    out += outer + QLatin1String(section) + QLatin1Char('\n');
    for (const Var &v : list) {
        out += inner + QStringLiteral("%1 : %2%3;").arg(v.name, typeText(v.type), v.init.isEmpty() ? QString() : QStringLiteral(" := ") + v.init);
        if (!v.comment.isEmpty())
            out += QStringLiteral(" (* %1 *)").arg(commentText(v.comment));
        out += QLatin1Char('\n');
    }
    out += outer + QStringLiteral("END_VAR\n");
}

} // namespace Plc
