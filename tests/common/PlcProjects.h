#pragma once
#include <functional>
// Projects and values for the tests of the PLC export: a project whose
// signals straddle a module boundary, projects of random signals, random
// bytes and physical values to send.
#include "OutputsFixture.h"
#include "PlcModel.h"
#include "SignalCodec.h"
#include "StEval.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace PlcProjects {

using namespace OutputsFixture;

// A fixture project's folder copied into a test's own.
inline void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir dir(from);
    for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyFolder(fi.filePath(), to + QLatin1Char('/') + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + QLatin1Char('/') + fi.fileName());
    }
}

inline QByteArray randomBytes(QRandomGenerator &rng, int64_t n)
{
    QByteArray b(int(n), '\0');
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

// The input data of one decode round: all ones, the "error" pattern, all
// zeros, then random bytes; every third round the multiplexors of the
// receive frames get small values (from mux), so multiplexed signals are
// selected now and then.
inline QByteArray roundInput(const Plc::Model &model, int round, QRandomGenerator &rng, const std::function<char()> &mux)
{
    QByteArray input;
    switch (round) {
    case 0: input = QByteArray(int(model.inputLength), char(0xFF)); break;
    case 1: input = QByteArray(int(model.inputLength), char(0xFE)); break;
    case 2: input = QByteArray(int(model.inputLength), char(0)); break;
    default: input = randomBytes(rng, model.inputLength);
    }
    if (round % 3 == 0)
        for (const Plc::Frame &f : model.receive)
            for (const Plc::Signal &s : f.signalList)
                if (s.multiplexor >= 0)
                    for (const Plc::BitRun &r : f.signalList[s.multiplexor].runs)
                        input[int(r.offset)] = mux();
    return input;
}

// A physical value to send: inside and outside the range, steps and
// halves, huge values and (for REAL and LREAL) not a number.
inline StEval::Value physicalToSend(QRandomGenerator &rng, const Plc::Signal &s)
{
    const QString type = Plc::typeName(s.type);
    if (s.type == Plc::Type::Bool)
        return StEval::makeBool(rng.bounded(2) == 1);
    if (Plc::isInteger(s.type)) {
        StEval::TypeInfo t;
        StEval::elementary(type, &t);
        const bool isSigned = t.cat == StEval::Cat::Signed;
        int64_t v = 0;
        switch (rng.bounded(4)) {
        case 0: v = isSigned ? -int64_t(StEval::maskOf(t.width - 1)) - 1 : 0; break;
        case 1: v = isSigned ? int64_t(StEval::maskOf(t.width - 1)) : int64_t(StEval::maskOf(std::min(t.width, 63))); break;
        default: {
            const double raw = s.rawLow + rng.generateDouble() * (s.rawAbove - s.rawLow);
            // Within what a LINT holds.
            const double value = std::clamp(raw * s.dbc.factor + s.dbc.offset, -9.2e18, 9.2e18);
            v = int64_t(std::llround(value));
        }
        }
        if (!isSigned && v < 0)
            v = 0;
        return StEval::make(type, uint64_t(v));
    }
    double d = 0;
    switch (rng.bounded(8)) {
    case 0: d = std::nan(""); break;
    case 1: d = (rng.bounded(2) ? 1 : -1) * 1e30; break;
    case 2: d = s.dbc.minimum - std::fabs(s.dbc.factor) * rng.bounded(5); break;
    case 3: d = s.dbc.maximum + std::fabs(s.dbc.factor) * rng.bounded(5); break;
    case 4: { // a half step
        const double raw = std::floor(s.rawLow + rng.generateDouble() * (s.rawAbove - s.rawLow)) + 0.5;
        d = raw * s.dbc.factor + s.dbc.offset;
        break;
    }
    default: {
        const double raw = (s.rawLow - 3) + rng.generateDouble() * (s.rawAbove - s.rawLow + 6);
        d = raw * s.dbc.factor + s.dbc.offset;
    }
    }
    return StEval::makeReal(type, d);
}

// 56 bytes of rows without DBC, then a transport row of 16 bytes whose
// signals straddle the boundary of the first 64-byte input module.
inline void acrossModulesProject(const Project &p)
{
    std::vector<XmlElement> rx(7, receiveRow(QStringLiteral("0"), QStringLiteral("65226"), QStringLiteral("0")));
    rx.push_back(receiveRow(QStringLiteral("0"), QStringLiteral("65400"), QStringLiteral("0"), QStringLiteral("Y"),
                            QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("N"), QStringLiteral("N"),
                            QString(), QStringLiteral("Long")));
    p.receive(rx);
    p.send({});
    p.parGen(false, false);
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"),
            QByteArray("VERSION \"\"\n\nBU_: Engine Gateway\n\n"
                       "BO_ ") + QByteArray::number(0x80000000u | 0x18FF7800u) +
                " Long: 16 Engine\n"
                " SG_ Across : 48|32@1+ (0.5,0) [0|0] \"\" Gateway\n"
                " SG_ MotoAcross : 63|16@0- (1,0) [-100|100] \"\" Gateway\n"
                " SG_ Tail : 80|40@1+ (1,0) [0|0] \"\" Gateway\n");
}

// A signal of random layout, type and scaling that fits in `bytes`.
inline QByteArray randomSignal(QRandomGenerator &rng, const QByteArray &name, int bytes, const QByteArray &multiplex)
{
    static const int lengths[] = {1, 2, 3, 5, 7, 8, 9, 12, 16, 17, 24, 25, 31, 32, 33, 40, 48, 63, 64};
    static const char *const factors[] = {"1", "1", "0.5", "0.125", "2", "0.1", "-1", "3"};
    static const char *const offsets[] = {"0", "0", "-40", "1.5", "-125", "7"};
    static const char *const ranges[] = {"[0|0]", "[0|0]", "[0|1]", "[-100|100]", "[10|260]", "[0|1000000]"};
    Dbc::Signal s;
    do {
        s.length = lengths[rng.bounded(int(std::size(lengths)))];
        s.byteOrder = rng.bounded(2) ? Dbc::ByteOrder::Intel : Dbc::ByteOrder::Motorola;
        s.startBit = rng.bounded(bytes * 8);
        const QVector<int> bits = SignalCodec::bitPositions(s);
        if (*std::max_element(bits.begin(), bits.end()) < bytes * 8 && *std::min_element(bits.begin(), bits.end()) >= 0)
            break;
    } while (true);
    return " SG_ " + name + (multiplex.isEmpty() ? QByteArray() : " " + multiplex) + " : " + QByteArray::number(s.startBit) +
           '|' + QByteArray::number(s.length) + (s.byteOrder == Dbc::ByteOrder::Intel ? "@1" : "@0") +
           (rng.bounded(10) < 3 ? '-' : '+') + " (" + factors[rng.bounded(int(std::size(factors)))] + ',' +
           offsets[rng.bounded(int(std::size(offsets)))] + ") " + ranges[rng.bounded(int(std::size(ranges)))] +
           " \"\" Gateway\n";
}

// Two plain receive rows, a transport row whose window cuts its message,
// two send rows, each with random signals (some multiplexed).
inline void randomProject(const Project &p, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray dbc("VERSION \"\"\n\nBU_: Engine Gateway\n\n");
    auto message = [&](uint32_t pgn, int sa, int bytes, const QByteArray &name) {
        dbc += "BO_ " + QByteArray::number(0x80000000u | 0x18000000u | (pgn << 8) | uint32_t(sa)) + ' ' + name + ": " +
               QByteArray::number(bytes) + " Engine\n";
        const bool multiplexed = rng.bounded(3) == 0;
        if (multiplexed)
            dbc += " SG_ Sel M : " + QByteArray::number(rng.bounded(2) ? 0 : 7) + "|3@" +
                   (rng.bounded(2) ? "1" : "0") + "+ (1,0) [0|0] \"\" Gateway\n";
        const int n = 1 + rng.bounded(6);
        for (int i = 0; i < n; ++i)
            dbc += randomSignal(rng, name + "_S" + QByteArray::number(i), bytes,
                                multiplexed && rng.bounded(2) ? "m" + QByteArray::number(rng.bounded(3)) : QByteArray());
        dbc += '\n';
    };
    std::vector<XmlElement> rx, tx;
    for (int k = 0; k < 2; ++k) {
        rx.push_back(receiveRow(QStringLiteral("0"), QString::number(0xFF10 + k), QString::number(k)));
        message(0xFF10 + k, k, 8, "Rx" + QByteArray::number(k));
    }
    const int start = 1 + rng.bounded(6), nByte = 3 + rng.bounded(10);
    rx.push_back(receiveRow(QStringLiteral("0"), QString::number(0xFF30), QStringLiteral("0"), QStringLiteral("Y"),
                            QString::number(start), QString::number(nByte)));
    message(0xFF30, 0, 20, "Long");
    for (int k = 0; k < 2; ++k) {
        tx.push_back(sendRow(QStringLiteral("6"), QStringLiteral("0"), QString::number(0xFF50 + k), QStringLiteral("3")));
        message(0xFF50 + k, 3, 8, "Tx" + QByteArray::number(k));
    }
    p.receive(rx);
    p.send(tx);
    p.parGen(rng.bounded(2) == 1, rng.bounded(2) == 1);
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"), dbc);
}

} // namespace PlcProjects
