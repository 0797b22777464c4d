// The engine simulation and the playback on a clock the test hands in: the
// schedule from the fixture project, payloads through the signal codec,
// requests and NACKs, address claims, BAM and DM1, value files.
#include "Dm1.h"
#include "Engine.h"
#include "J1939Id.h"
#include "Playback.h"
#include "SignalCodec.h"
#include "SignalMap.h"
#include "SimFixture.h"
#include "SimModel.h"
#include "FileContent.h"
#include "ValueFile.h"

#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace SimFixture;
using Capture::CanFrame;

// Every frame of [fromUs, toUs), run on a millisecond tick as a timer would.
QVector<CanFrame> runFor(Sim::Engine &e, int64_t fromUs, int64_t toUs)
{
    QVector<CanFrame> all;
    for (int64_t t = fromUs; t < toUs; t += 1000)
        all += e.due(t);
    return all;
}

QVector<CanFrame> withId(const QVector<CanFrame> &frames, uint32_t id)
{
    QVector<CanFrame> out;
    for (const CanFrame &f : frames)
        if (f.id == id)
            out << f;
    return out;
}

// The data of a BAM among frames: TP.CM then its packets, from one sender.
QByteArray bamData(const QVector<CanFrame> &frames, int source, uint32_t *pgn = nullptr)
{
    QByteArray data;
    int size = -1;
    for (const CanFrame &f : frames) {
        const J1939::Identifier id = J1939::decode(f.id);
        if (id.source != source)
            continue;
        if (id.pgn == J1939::kPgnTpConnection && f.data[0] == 0x20) {
            size = f.data[1] | (f.data[2] << 8);
            if (pgn)
                *pgn = f.data[5] | (f.data[6] << 8) | (f.data[7] << 16);
            data.clear();
        } else if (id.pgn == J1939::kPgnTpData && size >= 0) {
            data += bytesOf(f).mid(1);
            if (data.size() >= size)
                return data.left(size);
        }
    }
    return QByteArray();
}

// Plays to the end on a clock that jumps to each next time.
QVector<CanFrame> playAll(Sim::Playback &p, int64_t startUs)
{
    QVector<CanFrame> out;
    int64_t t = startUs;
    for (int guard = 0; guard < 100000 && !p.finished(); ++guard) {
        p.waitForFrames(100);
        out += p.due(t);
        const int64_t next = p.nextDueUs(t);
        if (next == Sim::Playback::kNever)
            break;
        t = std::max(t, next);
    }
    return out;
}

} // namespace

class TestSimulate : public QObject
{
    Q_OBJECT

private slots:
    // Priority, cycle and length from the DBC, the catalogue or the user's
    // rate; DM1 rows turn the trouble codes on; on-request rows are not cyclic.
    void scheduleFromProject()
    {
        const Sim::Setup s = SimFixture::setup();
        struct Want {
            const char *label;
            uint32_t id;
            int cycle;
            const char *from;
            int length;
        };
        const Want wants[] = {
            {"EEC1", 0x0CF00400, 20, "DBC", 8},       {"ET1", 0x18FEEE00, 1000, "catalogue", 8},
            {"CCVS", 0x18FEF100, 100, "catalogue", 8}, {"Temps", 0x18FF2000, 200, "DBC", 8},
            {"Mux", 0x18FF1003, 100, "set", 8},       {"Software", 0x18FEDA00, 500, "DBC", 20},
            {"Maker", 0x18FF4005, 100, "set", 8},     {"Component", 0x18FEEB00, 0, "on request", 9},
        };
        QCOMPARE(s.messages.size(), qsizetype(std::size(wants)));
        for (const Want &w : wants) {
            const Sim::Message *m = byLabel(s, QLatin1String(w.label));
            QVERIFY2(m, w.label);
            QCOMPARE(m->identifier(), w.id);
            QCOMPARE(m->cycleMs, w.cycle);
            QCOMPARE(m->rateSource, QLatin1String(w.from));
            QCOMPARE(m->length, w.length);
        }
        QVERIFY(!byLabel(s, QStringLiteral("Component"))->cyclic());
        QVERIFY(s.dm1.enabled);
        QCOMPARE(s.dm1.source, 0);
        QCOMPARE(s.sources(), (QVector<int>{0, 3, 5}));
        // A DBC-only message comes in when asked for.
        Sim::Setup withDbc;
        QVector<DbcSource> sources;
        QString error;
        QVERIFY(SignalMapping::readDbcFolder(SignalMapping::dbcDir(kProject), &sources, &error));
        Sim::fromRows({{"0", "0xF004", "0", "N", "", "", "N", "N", "", "EEC1"}}, sources, &withDbc, 100, true);
        QCOMPARE(withDbc.messages.size(), 4);
        QCOMPARE(withDbc.messages.at(1).label, QStringLiteral("MotoTemps"));
    }


    // Encoding through the shared codec, decoded again by it.
    void payloadRoundTrip_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("selector"); // multiplexor value, or empty
        QTest::newRow("Intel unsigned") << "EEC1" << "EngSpeed" << 1234.5 << "";
        QTest::newRow("Intel signed") << "EEC1" << "DriverDemand" << -20.0 << "";
        QTest::newRow("Intel 4 bits") << "EEC1" << "EngTorqueMode" << 9.0 << "";
        QTest::newRow("Motorola unsigned") << "Temps" << "OilTemp" << 90.5 << "";
        QTest::newRow("Motorola signed") << "Temps" << "Offset" << -12.5 << "";
        QTest::newRow("Motorola 3 bits") << "Temps" << "Flags" << 5.0 << "";
        QTest::newRow("multiplexed 0") << "Mux" << "Pressure" << 250.3 << "0";
        QTest::newRow("multiplexed 1 signed") << "Mux" << "Level" << -42.0 << "1";
        QTest::newRow("multiplexed 1 Motorola") << "Mux" << "Volts" << 24.5 << "1";
    }
    void payloadRoundTrip()
    {
        QFETCH(QString, message);
        QFETCH(QString, signal);
        QFETCH(double, value);
        QFETCH(QString, selector);
        Sim::Setup s = SimFixture::setup();
        Sim::Message *m = const_cast<Sim::Message *>(byLabel(s, message));
        QVERIFY(m);
        const Dbc::Signal *target = nullptr;
        for (Sim::SignalValue &v : m->values) {
            if (v.signal.name == signal) {
                v.value = value;
                target = &v.signal;
            }
            if (v.signal.multiplex == QLatin1String("M"))
                v.value = selector.toDouble();
        }
        QVERIFY(target);
        const QByteArray bytes = Sim::payload(*m, 0);
        QCOMPARE(bytes.size(), 8);
        uint64_t raw = 0;
        QVERIFY(SignalCodec::extractRaw(*target, bytes, &raw));
        QVERIFY2(qAbs(SignalCodec::physical(*target, raw) - value) <= target->factor / 2,
                 qPrintable(QString::number(SignalCodec::physical(*target, raw))));
        // Every bit no written signal covers stays one.
        QByteArray ones(8, char(0xFF));
        for (const Sim::SignalValue &v : m->values) {
            const auto sel = v.signal.multiplexValue();
            if (sel && QString::number(*sel) != selector)
                continue;
            SignalCodec::insertRaw(v.signal, 0, &ones);
        }
        for (int i = 0; i < 8; ++i)
            QCOMPARE(uchar(bytes[i]) & uchar(ones[i]), uchar(ones[i])); // uncovered bits are ones
    }


    // DBC start values, "not available" and the waveforms over time.
    void valuesAndWaves()
    {
        Sim::Setup s = SimFixture::setup();
        Sim::Message *eec1 = const_cast<Sim::Message *>(byLabel(s, QStringLiteral("EEC1")));
        QVERIFY(eec1);
        Sim::SignalValue *speed = nullptr;
        for (Sim::SignalValue &v : eec1->values)
            if (v.signal.name == QLatin1String("EngSpeed"))
                speed = &v;
        QVERIFY(speed);
        QCOMPARE(speed->value, 1500.0); // GenSigStartValue 12000 at 0.125 rpm
        speed->wave = Sim::Wave::NotAvailable;
        uint64_t raw = 0;
        QVERIFY(SignalCodec::extractRaw(speed->signal, Sim::payload(*eec1, 0), &raw));
        QCOMPARE(raw, uint64_t(0xFFFF));

        Sim::SignalValue w;
        w.low = 100;
        w.high = 200;
        w.periodMs = 1000;
        w.wave = Sim::Wave::Ramp;
        QCOMPARE(w.at(0), 100.0);
        QCOMPARE(w.at(250000), 125.0);
        QCOMPARE(w.at(1000000), 100.0);
        w.wave = Sim::Wave::Sine;
        QCOMPARE(w.at(0), 100.0);
        QCOMPARE(w.at(500000), 200.0);
        w.wave = Sim::Wave::Step;
        QCOMPARE(w.at(499000), 100.0);
        QCOMPARE(w.at(500000), 200.0);
    }


    // The first second of the fixture: each message at its cycle, DM1 once,
    // the long message as BAM with its packets 50 ms apart.
    void scheduleFrames()
    {
        Sim::Engine e(SimFixture::setup());
        e.start(0);
        const QVector<CanFrame> frames = runFor(e, 0, 1000000);
        const QMap<uint32_t, int> counts = {{0x0CF00400, 50}, {0x18FEEE00, 1}, {0x18FEF100, 10}, {0x18FF2000, 5},
                                            {0x18FF1003, 10}, {0x18FF4005, 10}, {0x18FECA00, 1},
                                            {0x1CECFF00, 2},  {0x1CEBFF00, 6}};
        for (auto it = counts.begin(); it != counts.end(); ++it)
            QCOMPARE(withId(frames, it.key()).size(), it.value());
        QCOMPARE(frames.size(), 95);
        // Exactly at the cycle, on the clock handed in.
        const QVector<CanFrame> eec1 = withId(frames, 0x0CF00400);
        for (int i = 1; i < eec1.size(); ++i)
            QCOMPARE(eec1[i].timestampUs - eec1[i - 1].timestampUs, int64_t(20000));
        const QVector<CanFrame> dt = withId(frames, 0x1CEBFF00);
        const QVector<CanFrame> cm = withId(frames, 0x1CECFF00);
        QCOMPARE(dt[0].timestampUs - cm[0].timestampUs, int64_t(50000));
        QCOMPARE(dt[1].timestampUs - dt[0].timestampUs, int64_t(50000));
        QCOMPARE(bytesOf(cm[0]), QByteArray::fromHex("20140003FFDAFE00"));
        QCOMPARE(dt[2].data[0], uint8_t(3));
        QCOMPARE(bytesOf(dt[2]).mid(7), QByteArray::fromHex("FF")); // 20 bytes: the last packet padded
        const Sim::Message *soft = byLabel(e.setup(), QStringLiteral("Software"));
        QCOMPARE(bamData(frames, 0), Sim::payload(*soft, 0));
        // Nothing when nothing is due; the next time is known.
        QVERIFY(e.nextDueUs() >= 1000000);
        QVERIFY(e.due(e.nextDueUs() - 1).isEmpty());
        QVERIFY(!e.due(e.nextDueUs()).isEmpty());
    }


    void bamSpacing_data()
    {
        QTest::addColumn<int>("set");
        QTest::addColumn<int>("used");
        QTest::newRow("default") << 0 << 50;
        QTest::newRow("200") << 200 << 200;
        QTest::newRow("below the standard's range") << 10 << 50;
        QTest::newRow("above it") << 500 << 200;
    }
    void bamSpacing()
    {
        QFETCH(int, set);
        QFETCH(int, used);
        Sim::Setup s = SimFixture::setup();
        if (set)
            s.bamSpacingMs = set;
        Sim::Engine e(s);
        e.start(0);
        const QVector<CanFrame> dt = withId(runFor(e, 0, 900000), 0x1CEBFF00);
        QVERIFY(dt.size() >= 3);
        QCOMPARE(dt[1].timestampUs - dt[0].timestampUs, int64_t(used) * 1000);
    }


    // Requests to one of the simulated addresses or to all, and the NACK
    // for a group the simulation does not send.
    void requests_data()
    {
        QTest::addColumn<uint32_t>("pgn");
        QTest::addColumn<int>("destination");
        QTest::addColumn<uint32_t>("answerId");
        QTest::addColumn<QByteArray>("answer"); // hex; empty: the message's payload
        QTest::newRow("EEC1 from 0") << 0xF004u << 0 << 0x0CF00400u << QByteArray();
        QTest::newRow("CCVS from all") << 0xFEF1u << 255 << 0x18FEF100u << QByteArray();
        QTest::newRow("proprietary from 5") << 0xFF40u << 5 << 0x18FF4005u << QByteArray();
        // Longer than 8 bytes: to the one who asked by RTS/CTS, to all by BAM.
        QTest::newRow("on request only, asked by one: RTS") << 0xFEEBu << 0 << 0x1CECF900u << QByteArray("10090002FFEBFE00");
        QTest::newRow("long, asked by one: RTS") << 0xFEDAu << 0 << 0x1CECF900u << QByteArray("10140003FFDAFE00");
        QTest::newRow("on request only, asked by all: BAM") << 0xFEEBu << 255 << 0x1CECFF00u << QByteArray("20090002FFEBFE00");
        QTest::newRow("long, asked by all: BAM") << 0xFEDAu << 255 << 0x1CECFF00u << QByteArray("20140003FFDAFE00");
        QTest::newRow("DM1") << 0xFECAu << 0 << 0x18FECA00u << QByteArray("FFFF00000000FFFF");
        QTest::newRow("unknown: NACK") << 0xFEE5u << 0 << 0x18E8FF00u << QByteArray("01FFFFFFF9E5FE00");
        QTest::newRow("from another sender: NACK") << 0xF004u << 3 << 0x18E8FF03u << QByteArray("01FFFFFFF904F000");
        QTest::newRow("data page 1: NACK") << 0x1F004u << 0 << 0x18E8FF00u << QByteArray("01FFFFFFF904F001");
        QTest::newRow("claim while not claiming: NACK") << 0xEE00u << 0 << 0x18E8FF00u << QByteArray("01FFFFFFF900EE00");
        QTest::newRow("unknown to all: silence") << 0xFEE5u << 255 << 0u << QByteArray();
        QTest::newRow("to a node not simulated") << 0xF004u << 7 << 0u << QByteArray();
    }
    void requests()
    {
        QFETCH(uint32_t, pgn);
        QFETCH(int, destination);
        QFETCH(uint32_t, answerId);
        QFETCH(QByteArray, answer);
        Sim::Engine e(SimFixture::setup());
        e.start(0);
        runFor(e, 0, 3000000);
        const int64_t t = 3000500;
        e.due(t); // what the schedule has due by then
        e.receive(request(pgn, destination), t);
        const QVector<CanFrame> out = e.due(t);
        if (!answerId) {
            QVERIFY(out.isEmpty());
            return;
        }
        const QVector<CanFrame> answers = withId(out, answerId);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].timestampUs, t);
        if (answer.isEmpty()) {
            const Sim::Message *m = e.setup().find(0, pgn, J1939::decode(answerId).source);
            QVERIFY(m);
            QCOMPARE(bytesOf(answers[0]), Sim::payload(*m, t));
        } else {
            QCOMPARE(bytesOf(answers[0]).toHex().toUpper(), answer.toUpper());
        }
    }


    // PDU1 groups answer the one who asked, or all when all were asked.
    void requestPdu1()
    {
        Sim::Setup s;
        Sim::Message m;
        m.pgn = 0xEF00;
        m.destination = 0x21;
        m.source = 0;
        m.cycleMs = 100;
        s.messages << m;
        Sim::Engine e(s);
        e.start(0);
        QCOMPARE(e.due(0).first().id, 0x18EF2100u); // cyclic: to its own destination
        e.receive(request(0xEF00, 0), 500);
        QCOMPARE(e.due(500).first().id, 0x18EFF900u);
        e.receive(request(0xEF00, 255), 600);
        QCOMPARE(e.due(600).first().id, 0x18EFFF00u);
    }


    // A long answer to one address kept by the rules as its sender: the
    // RTS, the packets each CTS asks for (again when asked again), a hold,
    // the end at the acknowledgment; an abort on silence past T3 or T4, and
    // the receiver's abort.
    void rtsCtsAnswer_data()
    {
        QTest::addColumn<QStringList>("steps"); // "<ms> <CTS/EOMA/abort data as hex>" or "<ms> due"
        QTest::addColumn<QStringList>("sent");  // packets by their sequence number, "abort N", "open"/"closed"
        QTest::newRow("one window, acknowledged")
            << QStringList{"10 110301FFFFDAFE00", "20 13140003FFDAFE00"} << QStringList{"1", "2", "3", "closed"};
        QTest::newRow("two windows and a repeated CTS")
            << QStringList{"10 110201FFFFDAFE00", "20 110202FFFFDAFE00", "30 110103FFFFDAFE00", "40 13140003FFDAFE00"}
            << QStringList{"1", "2", "2", "3", "3", "closed"};
        QTest::newRow("hold, then the data")
            << QStringList{"10 1100FFFFFFDAFE00", "900 1100FFFFFFDAFE00", "1800 110301FFFFDAFE00", "1810 13140003FFDAFE00"}
            << QStringList{"1", "2", "3", "closed"};
        QTest::newRow("no CTS: aborted after T3") << QStringList{"1250 due", "1252 due"}
                                                  << QStringList{"abort 3", "closed"};
        QTest::newRow("no acknowledgment: aborted after T3")
            << QStringList{"10 110301FFFFDAFE00", "1259 due", "1262 due"} << QStringList{"1", "2", "3", "abort 3", "closed"};
        QTest::newRow("a hold not renewed: aborted after T4")
            << QStringList{"10 1100FFFFFFDAFE00", "1059 due", "1062 due"} << QStringList{"abort 3", "closed"};
        QTest::newRow("aborted by the receiver")
            << QStringList{"10 110101FFFFDAFE00", "20 FF01FFFFFFDAFE00", "2000 due"} << QStringList{"1", "closed"};
        QTest::newRow("a CTS of another group is not ours")
            << QStringList{"10 110301FFFFEBFE00"} << QStringList{"open"};
        QTest::newRow("a CTS past the packets: aborted")
            << QStringList{"10 110104FFFFDAFE00"} << QStringList{"abort 7", "closed"};
    }
    void rtsCtsAnswer()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        Sim::Engine e(SimFixture::setup());
        e.start(0);
        runFor(e, 0, 3000000);
        const int64_t t0 = 3000000;
        e.receive(request(0xFEDA, 0), t0);
        const QVector<CanFrame> first = withId(e.due(t0), 0x1CECF900u);
        QCOMPARE(first.size(), 1);
        QCOMPARE(bytesOf(first[0]).toHex().toUpper(), QByteArray("10140003FFDAFE00"));
        QCOMPARE(e.openConnections(), 1);
        const Sim::Message *m = e.setup().find(0, 0xFEDA, 0);
        QVERIFY(m);
        QStringList got;
        QMap<int, QByteArray> packets; // the latest of each
        for (const QString &step : steps) {
            const QStringList p = step.split(QLatin1Char(' '));
            const int64_t t = t0 + p.at(0).toLongLong() * 1000;
            if (p.at(1) != QLatin1String("due"))
                e.receive(frame(0x1CEC00F9u, QByteArray::fromHex(p.at(1).toLatin1())), t);
            for (const CanFrame &f : e.due(t)) {
                if (f.id == 0x1CEBF900u) {
                    got << QString::number(f.data[0]);
                    packets[f.data[0]] = bytesOf(f).mid(1);
                } else if (f.id == 0x1CECF900u) {
                    QCOMPARE(int(f.data[0]), 0xFF);
                    got << QStringLiteral("abort %1").arg(f.data[1]);
                }
            }
        }
        got << QLatin1String(e.openConnections() ? "open" : "closed");
        QCOMPARE(got, sent);
        if (packets.size() == 3) {
            const QByteArray whole = packets.value(1) + packets.value(2) + packets.value(3);
            QCOMPARE(whole.left(20).toHex(), Sim::payload(*m, t0).toHex());
            QCOMPARE(whole.mid(20), QByteArray(1, char(0xFF)));
        }
        QCOMPARE(e.takeNotices().isEmpty(), !sent.join(QLatin1Char(' ')).contains(QLatin1String("abort"))
                                                && !steps.join(QLatin1Char(' ')).contains(QLatin1String("FF01")));
    }

    // Each simulated address claimed at the start with its NAME, again on a
    // request, given up to a NAME of higher priority.
    void addressClaim()
    {
        Sim::Setup s = SimFixture::setup();
        s.claimAddresses = true;
        s.claims = {{3, 0x8000000000000123ull}};
        Sim::Engine e(s);
        e.start(0);
        const QVector<CanFrame> first = e.due(0);
        QVector<uint32_t> ids;
        for (const CanFrame &f : first)
            if (J1939::decode(f.id).pgn == J1939::kPgnAddressClaimed)
                ids << f.id;
        QCOMPARE(ids, (QVector<uint32_t>{0x18EEFF03, 0x18EEFF00, 0x18EEFF05}));
        QCOMPARE(bytesOf(withId(first, 0x18EEFF03).first()), QByteArray::fromHex("2301000000000080"));
        runFor(e, 1000, 500000);

        e.receive(request(J1939::kPgnAddressClaimed, 255), 500000);
        const QVector<CanFrame> all = e.due(500000);
        QCOMPARE(withId(all, 0x18EEFF00).size() + withId(all, 0x18EEFF05).size() + withId(all, 0x18EEFF03).size(), 3);
        e.receive(request(J1939::kPgnAddressClaimed, 3), 500500);
        QVector<CanFrame> answer = e.due(500500);
        QCOMPARE(withId(answer, 0x18EEFF03).size(), 1);
        QCOMPARE(withId(answer, 0x18EEFF00).size(), 0);

        // A NAME of lower priority (higher value) on our address: we claim again.
        e.receive(frame(0x18EEFF03, QByteArray::fromHex("FFFFFFFFFFFFFFFF")), 501000);
        QCOMPARE(withId(e.due(501000), 0x18EEFF03).size(), 1);
        // A higher priority: "cannot claim" from the null address, and silence.
        e.receive(frame(0x18EEFF03, QByteArray::fromHex("0100000000000000")), 502000);
        QCOMPARE(withId(e.due(502000), 0x18EEFFFE).size(), 1);
        QCOMPARE(e.lostAddresses(), QVector<int>{3});
        QCOMPARE(e.takeNotices().size(), 1);
        QCOMPARE(withId(runFor(e, 503000, 1500000), 0x18FF1003).size(), 0);
        QVERIFY(withId(runFor(e, 1500000, 1600000), 0x0CF00400).size() > 0);
    }


    // DM1 once a second: one code in a single frame, more as BAM; a change
    // goes out at once.
    void dm1()
    {
        Sim::Setup s = SimFixture::setup();
        Dm1::Message codes;
        codes.lamps.mil = 1;
        codes.lamps.awl = 0;
        codes.codes = {{100, 1, 3, 0}};
        s.dm1.message = codes;
        Sim::Engine e(s);
        e.start(0);
        QVector<CanFrame> frames = runFor(e, 0, 2500000);
        const QVector<CanFrame> single = withId(frames, 0x18FECA00);
        QCOMPARE(single.size(), 3);
        QCOMPARE(single[1].timestampUs - single[0].timestampUs, int64_t(1000000));
        QCOMPARE(bytesOf(single[0]), Dm1::encode(codes));
        Dm1::Message back;
        QVERIFY(Dm1::decode(bytesOf(single[0]), &back));
        QCOMPARE(back.codes.size(), 1);
        QCOMPARE(back.codes[0].spn, 100u);
        QCOMPARE(back.lamps.mil, 1);

        codes.codes.append({523000, 31, 126, 0});
        runFor(e, 2500000, 2700000);
        e.setTroubleCodes(codes, Dm1::SpnMethod::Version4, 2700000); // no other BAM from 0 under way
        frames = runFor(e, 2700000, 2900000);
        QVector<CanFrame> cm;
        for (const CanFrame &f : withId(frames, 0x1CECFF00))
            if (f.data[5] == 0xCA && f.data[6] == 0xFE)
                cm << f;
        QVERIFY(!cm.isEmpty());
        QCOMPARE(cm.first().timestampUs, int64_t(2700000));
        QCOMPARE(bytesOf(cm.first()), QByteArray::fromHex("200A0002FFCAFE00"));
        uint32_t pgn = 0;
        QCOMPARE(bamData(frames, 0, &pgn), Dm1::encode(codes));
        QCOMPARE(pgn, 0xFECAu);
    }


    // Switching a message off and on, a new cycle, and a long stall.
    void changesWhileRunning()
    {
        Sim::Engine e(SimFixture::setup());
        e.start(0);
        runFor(e, 0, 100000);
        e.setEnabled(0, false, 100000);
        QCOMPARE(withId(runFor(e, 100000, 300000), 0x0CF00400).size(), 0);
        e.setEnabled(0, true, 300000);
        e.setCycle(0, 50, 300000);
        const QVector<CanFrame> again = withId(runFor(e, 300000, 500000), 0x0CF00400);
        QCOMPARE(again.size(), 4);
        QCOMPARE(again[0].timestampUs, int64_t(300000));
        // A clock that jumps 10 s does not send 10 s of frames at once.
        const QVector<CanFrame> jump = e.due(10500000);
        QCOMPARE(withId(jump, 0x0CF00400).size(), 1);
        // Nor BAM packets back to back: they keep their spacing from then on.
        QCOMPARE(withId(jump, 0x1CEBFF00).size(), 0);
        const QVector<CanFrame> dt = withId(runFor(e, 10501000, 10800000), 0x1CEBFF00);
        QCOMPARE(dt.size(), 3);
        QCOMPARE(dt[0].timestampUs, int64_t(10550000));
        QCOMPARE(dt[2].timestampUs - dt[1].timestampUs, int64_t(50000));
    }


    // The file's frames in the file's time: speed, loop and pause.
    void playbackTiming_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("loop");
        QTest::newRow("own time") << 1.0 << false;
        QTest::newRow("twice as fast") << 2.0 << false;
        QTest::newRow("a tenth") << 0.1 << false;
        QTest::newRow("looped") << 1.0 << true;
    }
    void playbackTiming()
    {
        QFETCH(double, speed);
        QFETCH(bool, loop);
        const QVector<CanFrame> file = fileFrames(kCapture);
        QVERIFY(file.size() > 20);
        Sim::Playback::Options o;
        o.speed = speed;
        o.loop = loop;
        Sim::Playback p(kCapture, o);
        QString error;
        QVERIFY(p.start(1000, &error));
        QVector<CanFrame> sent;
        if (loop) {
            int64_t t = 1000;
            while (sent.size() < 2 * file.size() + 1) {
                p.waitForFrames(100);
                sent += p.due(t);
                t = std::max(t, p.nextDueUs(t));
            }
            p.stop();
        } else {
            sent = playAll(p, 1000);
            QVERIFY(p.finished());
            QCOMPARE(p.progress(), 1.0);
        }
        const int64_t first = file.first().timestampUs;
        for (int i = 0; i < file.size(); ++i) {
            QCOMPARE(sent[i].id, file[i].id);
            QCOMPARE(bytesOf(sent[i]), bytesOf(file[i]));
            QCOMPARE(sent[i].timestampUs, 1000 + int64_t(double(file[i].timestampUs - first) / speed));
        }
        if (loop) {
            // The second pass starts where the first ended.
            const int n = int(file.size());
            QCOMPARE(sent[n].id, file[0].id);
            QCOMPARE(sent[n].timestampUs, sent[n - 1].timestampUs);
            QCOMPARE(sent[n + 1].timestampUs - sent[n].timestampUs, file[1].timestampUs - file[0].timestampUs);
            QVERIFY(p.pass() >= 2);
        } else {
            QCOMPARE(sent.size(), file.size());
            QCOMPARE(p.framesSent(), int64_t(file.size()));
        }
    }


    void playbackPauseAndStandardFrames()
    {
        Sim::Playback::Options o;
        Sim::Playback p(kCapture, o);
        QString error;
        QVERIFY(p.start(0, &error));
        QVERIFY(p.waitForFrames(5000));
        QVERIFY(!p.due(0).isEmpty());
        // The reader thread may not have queued the next frame yet.
        QVERIFY(p.waitForFrames(5000));
        const int64_t next = p.nextDueUs(0);
        p.pause(1000);
        QCOMPARE(p.nextDueUs(1000), Sim::Playback::kNever);
        QVERIFY(p.due(next + 5000000).isEmpty());
        p.resume(501000); // half a second later: everything moves by it
        QCOMPARE(p.nextDueUs(501000), next + 500000);
        p.stop();

        o.standardFrames = true;
        Sim::Playback withStandard(kCapture, o);
        QVERIFY(withStandard.start(0, &error));
        const QVector<CanFrame> all = playAll(withStandard, 0);
        int standard = 0;
        for (const CanFrame &f : all)
            standard += f.extended ? 0 : 1;
        QCOMPARE(standard, 1);
        QCOMPARE(all.size(), fileFrames(kCapture).size() + 1);

        Sim::Playback missing(QStringLiteral("/nonexistent/bus.log"), o);
        QVERIFY(!missing.start(0, &error));
        QVERIFY(error.contains(QStringLiteral("cannot be read")));
    }


    // One bus of a file that names two: only its frames, in their own
    // time; a bus the file does not name is told once the file is read.
    void playbackOneChannel()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two.log"));
        QVERIFY(writeAll(path, "(1.000000) can0 18FEF100#0100000000000000\n"
                               "(1.010000) can1 18FEF101#0200000000000000\n"
                               "(1.100000) can0 18FEF100#0300000000000000\n"
                               "(1.150000) can1 18FEF101#0400000000000000\n"));
        Sim::Playback::Options o;
        o.channel = QStringLiteral("can1");
        Sim::Playback p(path, o);
        QString error;
        QVERIFY(p.start(0, &error));
        const QVector<CanFrame> sent = playAll(p, 0);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(int(sent[0].data[0]), 2);
        QCOMPARE(int(sent[1].data[0]), 4);
        QCOMPARE(sent[1].timestampUs - sent[0].timestampUs, int64_t(140000));
        QVERIFY(p.errorText().isEmpty());

        o.channel = QStringLiteral("can7");
        Sim::Playback none(path, o);
        QVERIFY(none.start(0, &error));
        QVERIFY(playAll(none, 0).isEmpty());
        QVERIFY2(none.errorText().contains(QStringLiteral("names no bus \"can7\" (it names can0, can1)")),
                 qPrintable(none.errorText()));
    }

    void playbackOfNoCapture()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeAll(path, "just some words\n"));
        Sim::Playback::Options o;
        o.loop = true;
        Sim::Playback p(path, o);
        QString error;
        QVERIFY(p.start(0, &error));
        QVERIFY(playAll(p, 0).isEmpty());
        QVERIFY(p.finished());
        QVERIFY(p.errorText().contains(QStringLiteral("no capture format")));
    }


    void rangeNotes_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("sent");
        QTest::addColumn<QString>("note");
        QTest::newRow("inside") << 1500.0 << 1500.0 << "";
        QTest::newRow("the top") << 8031.875 << 8031.875 << "";
        QTest::newRow("above") << 9000.0 << 8031.875 << "8031.875 rpm sent: the DBC allows 0 to 8031.875";
        QTest::newRow("below") << -5.0 << 0.0 << "0 rpm sent: the DBC allows 0 to 8031.875";
    }
    // A value the DBC's range does not hold is told, with what goes out.
    void rangeNotes()
    {
        QFETCH(double, value);
        QFETCH(double, sent);
        QFETCH(QString, note);
        Dbc::Signal s;
        s.name = QStringLiteral("EngSpeed");
        s.length = 16;
        s.factor = 0.125;
        s.minimum = 0;
        s.maximum = 8031.875;
        s.unit = QStringLiteral("rpm");
        double out = qQNaN();
        QCOMPARE(Sim::rangeNote(s, value, &out), note);
        QCOMPARE(out, sent);
        // Sent as the codec sends it.
        QCOMPARE(SignalCodec::physical(s, SignalCodec::rawFromPhysical(s, value)), sent);
        double lo = qQNaN(), hi = qQNaN();
        const QString wave = Sim::rangeNote(s, 100, value, &lo, &hi);
        QCOMPARE(wave.isEmpty(), note.isEmpty());
        QCOMPARE(hi, sent);
        if (!note.isEmpty())
            QCOMPARE(wave, QStringLiteral("From 100 to %1 rpm sent: the DBC allows 0 to 8031.875")
                               .arg(QString::number(sent, 'g', 10)));
    }

    void busLoad()
    {
        // 29-bit identifier, 8 bytes: 131 bits and 32 stuff bits at worst.
        QCOMPARE(Sim::frameBits(8), 67 + 64 + (54 + 64 - 1) / 4);
        QCOMPARE(Sim::frameBits(0), 67 + 53 / 4);
        Sim::Setup s;
        Sim::Message m;
        m.cycleMs = 10;
        s.messages << m;
        QCOMPARE(Sim::bitsPerSecond(s), 100.0 * Sim::frameBits(8));
        m.length = 20; // BAM: the TP.CM and three packets
        s.messages[0] = m;
        QCOMPARE(Sim::bitsPerSecond(s), 100.0 * 4 * Sim::frameBits(8));
        s.messages[0].enabled = false;
        QCOMPARE(Sim::busLoadPercent(s, 250000), 0.0);
        QVERIFY(Sim::busLoadPercent(SimFixture::setup(), 250000) < 10);
    }


    void valueFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: reads
        QTest::addColumn<int>("entries");
        QTest::newRow("fixture") << readAll(kValues) << QString() << 4;
        QTest::newRow("blanks, comments, CRLF") << QByteArray("\r\n  # x\n EngSpeed = 1e3 \r\n\n") << QString() << 1;
        QTest::newRow("no equals") << QByteArray("EngSpeed=1\nEngSpeed 2\n") << "line 2, column 1:" << 0;
        QTest::newRow("no name") << QByteArray("  =5\n") << "line 1, column 3:" << 0;
        QTest::newRow("bad name") << QByteArray("Eng Speed=5\n") << "line 1, column 4:" << 0;
        QTest::newRow("no value") << QByteArray("EngSpeed=\n") << "line 1, column 10:" << 0;
        QTest::newRow("not a number") << QByteArray("EngSpeed=fast\n") << "line 1, column 10:" << 0;
        QTest::newRow("comma decimal") << QByteArray("EngSpeed=1,5\n") << "line 1, column 10:" << 0;
        QTest::newRow("infinite") << QByteArray("EngSpeed=inf\n") << "line 1, column 10:" << 0;
        QTest::newRow("ramp short") << QByteArray("EngSpeed=ramp 1 2\n") << "line 1, column 10:" << 0;
        QTest::newRow("period 0") << QByteArray("EngSpeed=sine 1 2 0\n") << "line 1, column 10:" << 0;
        QTest::newRow("empty message") << QByteArray(".EngSpeed=1\n") << "line 1, column 1:" << 0;
        QTest::newRow("long line") << QByteArray("a=") + QByteArray(5000, '1') << "line 1, column 4097:" << 0;
    }
    void valueFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(int, entries);
        QVector<Sim::ValueFile::Entry> list;
        QString why;
        const bool ok = Sim::ValueFile::parse(text, &list, &why);
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QVERIFY2(why.startsWith(error), qPrintable(why));
            return;
        }
        QCOMPARE(list.size(), entries);
    }


    void valueFileApplied()
    {
        Sim::Setup s = SimFixture::setup();
        QVector<Sim::ValueFile::Entry> list;
        QString why;
        QVERIFY(Sim::ValueFile::read(kValues, &list, &why));
        QStringList unknown;
        QCOMPARE(Sim::ValueFile::apply(list, &s, &unknown), 4);
        QVERIFY(unknown.isEmpty());
        const Sim::Message *eec1 = byLabel(s, QStringLiteral("EEC1"));
        const Sim::Message *temps = byLabel(s, QStringLiteral("Temps"));
        QCOMPARE(eec1->values[1].value, -20.0);
        QCOMPARE(temps->values[0].wave, Sim::Wave::Ramp);
        QCOMPARE(temps->values[0].periodMs, 10000);
        QCOMPARE(temps->values[1].wave, Sim::Wave::NotAvailable);
        QVERIFY(Sim::ValueFile::parse("Nowhere.EngSpeed=1\nNoSuch=2\n", &list, &why));
        Sim::ValueFile::apply(list, &s, &unknown);
        QCOMPARE(unknown, (QStringList{"line 1: Nowhere.EngSpeed", "line 2: NoSuch"}));
    }

};

QTEST_MAIN(TestSimulate)
#include "tst_simulate.moc"
