// The PLC export: the generated blocks run (in a small interpreter of the
// structured text they are written in) and must agree with the signal
// codec; golden files per target; the PLCopen schema; lengths that follow
// the GSD file; names.
#include "GsdFile.h"
#include "PlcCode.h"
#include "PlcFixture.h"
#include "PlcProjects.h"
#include "PlcExport.h"
#include "PlcNames.h"
#include "ProjectSize.h"
#include "SignalCodec.h"
#include "SignalMap.h"
#include "StEval.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QXmlStreamReader>

using namespace OutputsFixture;
using namespace PlcProjects;

namespace {

Plc::Options testOptions()
{
    Plc::Options o;
    o.projectName = QStringLiteral("Demo");
    o.date = QDate(2026, 1, 15);
    o.programVersion = QStringLiteral("1.0-test");
    return o;
}

bool modelOf(const Project &p, Plc::Model *model, QString *error)
{
    ProjectDocuments docs(p.ws);
    return Plc::buildModel(docs, p.dir, testOptions(), model, error);
}

const Dbc::Message *messageNamed(const Dbc::File &file, const QString &name)
{
    for (const Dbc::Message &m : file.messages)
        if (m.name() == name)
            return &m;
    return nullptr;
}

// Compares a value the PLC computed with the codec's physical value.
bool sameValue(const StEval::Value &v, Plc::Type type, double expected, QString *why)
{
    double got = 0;
    switch (type) {
    case Plc::Type::Bool: got = v.bits ? 1 : 0; break;
    case Plc::Type::Real:
        expected = double(float(expected));
        got = v.real;
        break;
    case Plc::Type::LReal: got = v.real; break;
    default: got = v.asDouble(); break;
    }
    if (got == expected || (std::isnan(got) && std::isnan(expected)))
        return true;
    *why = QStringLiteral("%1 instead of %2").arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17);
    return false;
}

QString stText(const Plc::Model &m, Plc::Format f)
{
    return QString::fromUtf8(Plc::write(m, f));
}

} // namespace

class TestPlcExport : public QObject
{
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void decodeAgreesWithCodec_data();
    void decodeAgreesWithCodec();
    void encodeAgreesWithCodec_data();
    void encodeAgreesWithCodec();
    void encodeTopHalfStep_data();
    void encodeTopHalfStep();
    void modelOfTheFixture();
    void wholeRawTypes_data();
    void wholeRawTypes();
    void lengthsFollowGsd_data();
    void lengthsFollowGsd();
    void sizeCheckRefuses();
    void withoutDbc();
    void plcOpenCarriesTheSameBlocks();
    void plcOpenValidAgainstSchema();
    void names_data();
    void names();
    void nameScope();
    void variablesApartFromTypesAndBlocks();
    void reservedWords_data();
    void reservedWords();
    void flagNamesSayWhose_data();
    void flagNamesSayWhose();
    void generatedNamesValid();
    void bothBlocksAlways_data();
    void bothBlocksAlways();
    void sclUnsignedAbove2To31_data();
    void sclUnsignedAbove2To31();
    void boundsOnlyWhereTheyBite_data();
    void boundsOnlyWhereTheyBite();
    void extendedMultiplexing_data();
    void extendedMultiplexing();
};

void TestPlcExport::golden_data()
{
    QTest::addColumn<bool>("perFrame");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    for (const bool perFrame : {false, true})
        for (const QString &f : Plc::formatNames()) {
            Plc::Format fmt;
            Plc::formatFromName(f, &fmt);
            const QString file = QStringLiteral("%1.%2").arg(perFrame ? QStringLiteral("perframe") : QStringLiteral("block"),
                                                             Plc::fileExtension(fmt));
            QTest::newRow(qPrintable(file)) << perFrame << f << file;
        }
}

// GW_UPDATE_GOLDEN=1 writes the golden files anew (then read them through).
void TestPlcExport::golden()
{
    QFETCH(bool, perFrame);
    QFETCH(QString, format);
    QFETCH(QString, file);
    Project p;
    PlcFixture::fillProject(p, perFrame);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    Plc::Format fmt;
    QVERIFY(Plc::formatFromName(format, &fmt));
    const QByteArray text = Plc::write(model, fmt);
    const QString path = PlcFixture::dataDir() + QStringLiteral("/golden/") + file;
    if (qEnvironmentVariableIntValue("GW_UPDATE_GOLDEN")) {
        QDir().mkpath(PlcFixture::dataDir() + QStringLiteral("/golden"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QCOMPARE(QString::fromUtf8(text), QString::fromUtf8(readAll(path)));
}

void TestPlcExport::decodeAgreesWithCodec_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("acrossModules");
    QTest::addColumn<int>("randomSeed"); // >= 0: a project of random signals
    QTest::newRow("st") << QStringLiteral("st") << false << -1;
    QTest::newRow("scl") << QStringLiteral("scl") << false << -1;
    QTest::newRow("st, signals across a module boundary") << QStringLiteral("st") << true << -1;
    for (int seed = 0; seed < 16; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("st, random signals %1").arg(seed))) << QStringLiteral("st") << false << seed;
}

// Input bytes (random, all ones, the error codes, zeros) through the
// generated decode block and through the codec: every generated value and
// validity flag agrees.
void TestPlcExport::decodeAgreesWithCodec()
{
    QFETCH(QString, format);
    QFETCH(bool, acrossModules);
    QFETCH(int, randomSeed);
    Project p;
    if (randomSeed >= 0)
        randomProject(p, quint32(randomSeed));
    else if (acrossModules)
        acrossModulesProject(p);
    else
        PlcFixture::fillProject(p, false);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    Plc::Format fmt;
    Plc::formatFromName(format, &fmt);
    Dbc::File dbc;
    QVERIFY2(Dbc::readFile(p.path(QStringLiteral("dbc/gateway.dbc")), &dbc, &error), qPrintable(error));
    if (acrossModules) {
        // Two input modules, and signals with bits in both.
        QCOMPARE(model.modules.size(), 2);
        QCOMPARE(model.modules[0].length, int64_t(64));
        int straddling = 0;
        for (const Plc::Signal &s : model.receive.last().signalList) {
            QVERIFY2(s.generated, qPrintable(s.dbc.name));
            straddling += s.runs.first().offset < 64 && s.runs.last().offset >= 64 ? 1 : 0;
            straddling += s.runs.last().offset < 64 && s.runs.first().offset >= 64 ? 1 : 0;
        }
        QCOMPARE(straddling, 2);
    }

    StEval::Machine machine(stText(model, fmt));
    QRandomGenerator rng(1939);
    int checked = 0, invalid = 0, valid = 0;
    for (int round = 0; round < (randomSeed >= 0 ? 60 : 400); ++round) {
        // Multiplexor values 0 and 1 now and then.
        QByteArray input = roundInput(model, round, rng, [round] { return char(round % 2); });
        machine.vars.clear();
        for (int i = 0; i < input.size(); ++i)
            machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(input[i])));
        try {
            machine.run(model.decodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        for (const Plc::Frame &f : model.receive) {
            // The message's bytes as the frame carries them.
            QByteArray message(64, '\0');
            for (int64_t j = 0; j < f.length; ++j)
                message[int(f.firstCarried + j)] = input[int(f.offset + j)];
            for (int64_t j = 0; j < f.length; ++j)
                QCOMPARE(machine.get(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j)).bits, uint64_t(uint8_t(input[int(f.offset + j)])));
            const Dbc::Message *m = messageNamed(dbc, f.message);
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                QVERIFY(m);
                uint64_t raw = 0;
                QVERIFY(SignalCodec::extractRaw(s.dbc, message, &raw));
                const double expected = SignalCodec::physical(s.dbc, raw);
                const bool expectValid =
                    SignalCodec::validity(*m, s.dbc, reinterpret_cast<const uint8_t *>(message.constData()), int(f.length + f.firstCarried)) ==
                    SignalCodec::Validity::Valid;
                const QString where = QStringLiteral("%1.%2, raw %3").arg(f.name, s.name).arg(raw);
                QString why;
                QVERIFY2(sameValue(machine.get(f.name + QLatin1Char('.') + s.name), s.type, expected, &why),
                         qPrintable(where + QStringLiteral(": ") + why));
                QVERIFY2(machine.get(f.name + QLatin1Char('.') + s.flagName).bits == (expectValid ? 1u : 0u),
                         qPrintable(where + QStringLiteral(": validity")));
                ++checked;
                (expectValid ? valid : invalid) += 1;
            }
        }
        for (int i = 0; i < model.sendStatusMembers.size(); ++i) {
            const uint8_t b = uint8_t(input[int(model.inputStatusOffset + i / 8)]);
            QCOMPARE(machine.get(model.sendStatus + QLatin1Char('.') + model.sendStatusMembers[i]).bits,
                     uint64_t((b >> (i % 8)) & 1));
        }
    }
    // Both verdicts were seen, so the flags were tested both ways.
    QVERIFY(checked > 0 && (randomSeed >= 0 || (valid > 0 && invalid > 0)));
}

void TestPlcExport::encodeAgreesWithCodec_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("randomSeed"); // >= 0: a project of random signals
    QTest::newRow("st") << QStringLiteral("st") << -1;
    QTest::newRow("scl") << QStringLiteral("scl") << -1;
    for (int seed = 100; seed < 116; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("st, random signals %1").arg(seed))) << QStringLiteral("st") << seed;
}

// Physical values through the generated encode block and through the
// codec (rawFromPhysical, insertRaw over all ones): the same output bytes.
void TestPlcExport::encodeAgreesWithCodec()
{
    QFETCH(QString, format);
    QFETCH(int, randomSeed);
    Project p;
    if (randomSeed >= 0)
        randomProject(p, quint32(randomSeed));
    else
        PlcFixture::fillProject(p, true);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    Plc::Format fmt;
    Plc::formatFromName(format, &fmt);
    StEval::Machine machine(stText(model, fmt));
    QRandomGenerator rng(61444);
    for (int round = 0; round < (randomSeed >= 0 ? 60 : 400); ++round) {
        machine.vars.clear();
        QByteArray expected(int(model.outputLength), char(0xFF));
        if (model.statusBytes > 0)
            for (int64_t j = 0; j < model.statusBytes; ++j)
                expected[int(model.outputStatusOffset + j)] = 0;
        for (const Plc::Frame &f : model.send) {
            if (!f.sendBit.isEmpty()) {
                const bool send = rng.bounded(2) == 1;
                machine.set(f.name + QLatin1Char('.') + f.sendBit, StEval::makeBool(send));
                if (send)
                    expected[int(model.outputStatusOffset + f.statusIndex / 8)] |= char(1 << (f.statusIndex % 8));
            }
            QByteArray frame(int(f.length), char(0xFF));
            if (f.hasRaw) {
                frame = randomBytes(rng, f.length);
                for (int64_t j = 0; j < f.length; ++j)
                    machine.set(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j), StEval::make(QStringLiteral("BYTE"), uint8_t(frame[int(j)])));
            }
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                const bool na = rng.bounded(10) == 0;
                const StEval::Value v = physicalToSend(rng, s);
                machine.set(f.name + QLatin1Char('.') + s.name, v);
                machine.set(f.name + QLatin1Char('.') + s.flagName, StEval::makeBool(na));
                const double physical = s.type == Plc::Type::Bool ? (v.bits ? 1.0 : 0.0) : v.asDouble();
                const uint64_t raw = na ? SignalCodec::notAvailableRaw(s.dbc) : SignalCodec::rawFromPhysical(s.dbc, physical);
                SignalCodec::insertRaw(s.dbc, raw, &frame);
            }
            expected.replace(int(f.offset), int(f.length), frame);
        }
        try {
            machine.run(model.encodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        QByteArray got(int(model.outputLength), '\0');
        for (int i = 0; i < got.size(); ++i)
            got[i] = char(machine.get(QStringLiteral("OutputData[%1]").arg(i)).bits);
        QCOMPARE(got.toHex(' '), expected.toHex(' '));
    }
}

void TestPlcExport::encodeTopHalfStep_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("st") << QStringLiteral("st");
    QTest::newRow("scl") << QStringLiteral("scl");
}

// Values half a step below what the bits can hold round up past it: the
// encoder must send the largest raw value, not wrap round to the lowest.
void TestPlcExport::encodeTopHalfStep()
{
    QFETCH(QString, format);
    Project p;
    PlcFixture::fillProject(p, true);
    // The raw send row gets signals without a DBC range.
    p.write(QStringLiteral("dbc/gateway.dbc"),
            readAll(PlcFixture::dataDir() + QStringLiteral("/project/dbc/gateway.dbc")) +
                "\nBO_ " + QByteArray::number(0x80000000u | 0x18FF5003u) + " OutRaw: 8 Gateway\n"
                " SG_ Half8 : 0|8@1+ (0.5,0) [0|0] \"\" Engine\n"
                " SG_ HalfS8 : 8|8@1- (0.5,0) [0|0] \"\" Engine\n"
                " SG_ Half32 : 16|32@1+ (0.5,0) [0|0] \"\" Engine\n"
                " SG_ MotoS12 : 55|12@0- (0.25,1) [0|0] \"\" Engine\n");
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    const Plc::Frame *frame = nullptr;
    for (const Plc::Frame &f : model.send)
        if (f.message == QLatin1String("OutRaw"))
            frame = &f;
    QVERIFY(frame);
    QCOMPARE(frame->generatedSignals(), 4);
    Plc::Format fmt;
    Plc::formatFromName(format, &fmt);
    StEval::Machine machine(stText(model, fmt));
    // Per round: a step below the top, half a step below it, the top itself.
    for (const double below : {1.0, 0.5, 0.0}) {
        machine.vars.clear();
        // The other frames send their signals as not available.
        for (const Plc::Frame &f : model.send) {
            if (!f.sendBit.isEmpty())
                machine.set(f.name + QLatin1Char('.') + f.sendBit, StEval::makeBool(false));
            if (f.hasRaw)
                for (int64_t j = 0; j < f.length; ++j)
                    machine.set(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j), StEval::make(QStringLiteral("BYTE"), 0));
            if (&f == frame)
                continue;
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                machine.set(f.name + QLatin1Char('.') + s.name,
                            s.type == Plc::Type::Bool ? StEval::makeBool(false)
                            : Plc::isInteger(s.type)  ? StEval::make(Plc::typeName(s.type), 0)
                                                      : StEval::makeReal(Plc::typeName(s.type), 0));
                machine.set(f.name + QLatin1Char('.') + s.flagName, StEval::makeBool(true));
            }
        }
        QByteArray expected(int(frame->length), char(0xFF));
        for (const Plc::Signal &s : frame->signalList) {
            const double physical = (s.rawAbove - below) * s.dbc.factor + s.dbc.offset;
            machine.set(frame->name + QLatin1Char('.') + s.name, StEval::makeReal(Plc::typeName(s.type), physical));
            machine.set(frame->name + QLatin1Char('.') + s.flagName, StEval::makeBool(false));
            SignalCodec::insertRaw(s.dbc, SignalCodec::rawFromPhysical(s.dbc, physical), &expected);
        }
        try {
            machine.run(model.encodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        QByteArray got(int(frame->length), '\0');
        for (int i = 0; i < got.size(); ++i)
            got[i] = char(machine.get(QStringLiteral("OutputData[%1]").arg(frame->offset + i)).bits);
        QCOMPARE(got.toHex(' '), expected.toHex(' '));
    }
}

void TestPlcExport::wholeRawTypes_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("type");
    QTest::newRow("64 bits signed") << QByteArray("0|64@1- (1,0)") << QStringLiteral("LINT");
    QTest::newRow("63 bits signed") << QByteArray("0|63@1- (1,0)") << QStringLiteral("LINT");
    QTest::newRow("64 bits unsigned") << QByteArray("0|64@1+ (1,0)") << QStringLiteral("ULINT");
    QTest::newRow("63 bits unsigned") << QByteArray("0|63@1+ (1,0)") << QStringLiteral("ULINT");
    QTest::newRow("63 bits unsigned, Motorola") << QByteArray("6|63@0+ (1,0)") << QStringLiteral("ULINT");
    QTest::newRow("40 bits, factor 2") << QByteArray("0|40@1+ (2,0)") << QStringLiteral("ULINT");
    QTest::newRow("64 bits signed, factor 0.5") << QByteArray("0|64@1- (0.5,0)") << QStringLiteral("LREAL");
}

// A raw value taken as it is fits an integer type of its width, however
// wide: never a LREAL that cannot hold it exactly.
void TestPlcExport::wholeRawTypes()
{
    QFETCH(QByteArray, signal);
    QFETCH(QString, type);
    Project p;
    p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65400"), QStringLiteral("0"))});
    p.send({});
    p.parGen(false, false);
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"),
            "VERSION \"\"\n\nBU_: Engine Gateway\n\nBO_ " + QByteArray::number(0x80000000u | 0x18FF7800u) +
                " Long: 8 Engine\n SG_ Value : " + signal + " [0|0] \"\" Gateway\n");
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    QCOMPARE(model.receive.size(), 1);
    QCOMPARE(model.receive[0].signalList.size(), 1);
    const Plc::Signal &s = model.receive[0].signalList[0];
    QVERIFY2(s.generated, qPrintable(s.skipped));
    QCOMPARE(Plc::typeName(s.type), type);
    if (!Plc::isInteger(s.type))
        return;
    // The block hands over every bit.
    StEval::Machine machine(stText(model, Plc::Format::St));
    for (const QByteArray &input : {QByteArray::fromHex("0123456789ABCDEF"), QByteArray::fromHex("FEDCBA9876543210"),
                                    QByteArray::fromHex("FFFFFFFFFFFFFF7F"), QByteArray::fromHex("0000000000000080")}) {
        machine.vars.clear();
        for (int i = 0; i < input.size(); ++i)
            machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(input[i])));
        try {
            machine.run(model.decodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        uint64_t raw = 0;
        QVERIFY(SignalCodec::extractRaw(s.dbc, input, &raw));
        const StEval::Value v = machine.get(model.receive[0].name + QStringLiteral(".Value"));
        const QString got = v.info().cat == StEval::Cat::Signed ? QString::number(qint64(v.asSigned()))
                                                                : QString::number(quint64(v.bits));
        const QString expected = s.dbc.factor == 1 ? SignalCodec::rawText(s.dbc, raw)
                                                   : QString::number(quint64(raw) * 2);
        QCOMPARE(got, expected);
    }
}

// What the model makes of the fixture: types, what is left out and why.
void TestPlcExport::modelOfTheFixture()
{
    Project p;
    PlcFixture::fillProject(p, false);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    QCOMPARE(model.prefix, QStringLiteral("Demo"));
    QCOMPARE(model.receive.size(), 5);
    QCOMPARE(model.send.size(), 2);
    auto signal = [&](const Plc::Frame &f, const char *dbcName) -> const Plc::Signal * {
        for (const Plc::Signal &s : f.signalList)
            if (s.dbc.name == QLatin1String(dbcName))
                return &s;
        return nullptr;
    };
    struct Want {
        int frame;
        const char *dbcName;
        bool generated;
        Plc::Type type;
    };
    const Want wants[] = {
        {0, "EngineSpeed", true, Plc::Type::Real},   // 0.125 rpm/bit
        {0, "ActualTorque", true, Plc::Type::Int},   // offset -125
        {0, "StarterMode", true, Plc::Type::USInt},  // 2-bit discrete
        {0, "Demand", true, Plc::Type::SInt},        // signed
        {1, "level__front", true, Plc::Type::Real},  // Motorola
        {1, "Offset", true, Plc::Type::Real},        // Motorola, signed, 0.1
        {1, "Ratio", false, Plc::Type::Real},        // float
        {2, "Lamp", true, Plc::Type::Bool},
        {2, "Wide", true, Plc::Type::ULInt},          // 39 bits
        {3, "EngineHours", false, Plc::Type::Real},   // cut by the transport window
        {3, "TotalRevs", true, Plc::Type::LReal},     // 32-bit raw: REAL cannot hold it
    };
    for (const Want &w : wants) {
        const Plc::Signal *s = signal(model.receive[w.frame], w.dbcName);
        QVERIFY2(s, w.dbcName);
        QVERIFY2(s->generated == w.generated, w.dbcName);
        if (w.generated)
            QVERIFY2(s->type == w.type, w.dbcName);
        else
            QVERIFY2(s->skipped.startsWith(QLatin1String("not generated")), w.dbcName);
    }
    QCOMPARE(signal(model.receive[1], "level__front")->name, QStringLiteral("level_front"));
    QCOMPARE(signal(model.receive[1], "level__front")->originalName, QStringLiteral("level__front"));
    // "Mux" is a standard function's name; "Prop A (body)" has blanks.
    QCOMPARE(model.receive[2].name, QStringLiteral("Mux_2"));
    QCOMPARE(model.receive[1].name, QStringLiteral("Prop_A_body"));
    QCOMPARE(model.receive[4].name, QStringLiteral("PGN_FECA_SA_0"));
    QVERIFY(model.receive[4].signalList.isEmpty());
    // The output texts say why a signal is left out.
    const QString st = stText(model, Plc::Format::St);
    QVERIFY(st.contains(QLatin1String("EngineHours: 32 bits")));
    QVERIFY(st.contains(QLatin1String("not generated: only part of it lies in the bytes the frame carries")));
    QVERIFY(st.contains(QLatin1String("not generated: a float signal")));
    QVERIFY(st.startsWith(QLatin1String("(*\n  Project: Demo\n")));
    QVERIFY(st.contains(QLatin1String("generated: edit the project, not this file")));
    QVERIFY(st.contains(QLatin1String("Date: 2026-01-15")));
    QVERIFY(!st.contains(QLatin1String("{")) && !st.contains(QLatin1String("#InputData")));
}

void TestPlcExport::lengthsFollowGsd_data()
{
    QTest::addColumn<bool>("perFrame");
    QTest::newRow("block modules") << false;
    QTest::newRow("per-frame modules") << true;
}

// The lengths in the generated code are the GSD file's: the module list
// the GSD generator makes, offsets and lengths, and the arrays.
void TestPlcExport::lengthsFollowGsd()
{
    QFETCH(bool, perFrame);
    Project p;
    PlcFixture::fillProject(p, perFrame);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    ProjectDocuments docs(p.ws);
    GsdModuleSummary summary;
    QList<GsdModule> modules;
    QVERIFY(CollectGsdModules(docs, &summary, &error));
    QVERIFY(ListGsdModules(summary, &modules, &error));
    QCOMPARE(model.inputLength, summary.inputLength());
    QCOMPARE(model.outputLength, summary.outputLength());
    QCOMPARE(model.modules.size(), modules.size());
    for (int i = 0; i < modules.size(); ++i) {
        QCOMPARE(model.modules[i].number, modules[i].number);
        QCOMPARE(model.modules[i].input, modules[i].input);
        QCOMPARE(model.modules[i].offset, modules[i].offset);
        QCOMPARE(model.modules[i].length, modules[i].length);
    }
    QCOMPARE(model.modules.size(), perFrame ? 9 : 2);
    const QString st = stText(model, Plc::Format::St), scl = stText(model, Plc::Format::Scl);
    QVERIFY(st.contains(QStringLiteral("TYPE Demo_InputData :\n    ARRAY [0..%1] OF BYTE;").arg(summary.inputLength() - 1)));
    QVERIFY(st.contains(QStringLiteral("TYPE Demo_OutputData :\n    ARRAY [0..%1] OF BYTE;").arg(summary.outputLength() - 1)));
    QVERIFY(scl.contains(QStringLiteral("InputData : Array[0..%1] of Byte;").arg(summary.inputLength() - 1)));
    QVERIFY(scl.contains(QStringLiteral("OutputData : Array[0..%1] of Byte;").arg(summary.outputLength() - 1)));
    QVERIFY(st.contains(QStringLiteral("Input data: %1 bytes, output data: %2 bytes").arg(summary.inputLength()).arg(summary.outputLength())));
}

// A project that does not pass the size check is refused with its message.
void TestPlcExport::sizeCheckRefuses()
{
    Project p;
    p.parGen(true, false);
    p.receive({transportReceive(QStringLiteral("100"))});
    p.send({plainSend()});
    QString sizeMessage;
    QVERIFY(!CheckProjectSize(p.ws, &sizeMessage));
    Plc::Model model;
    QString error;
    QVERIFY(!modelOf(p, &model, &error));
    QCOMPARE(error, sizeMessage);
}

// Without a DBC file every row still has its bytes, passed through whole.
void TestPlcExport::withoutDbc()
{
    Project p;
    PlcFixture::fillProject(p, false, false);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    QCOMPARE(model.receive.size(), 5);
    for (const Plc::Frame &f : model.receive + model.send) {
        QVERIFY(f.signalList.isEmpty());
        QVERIFY(f.hasRaw);
    }
    StEval::Machine machine(stText(model, Plc::Format::St));
    QRandomGenerator rng(7);
    const QByteArray input = randomBytes(rng, model.inputLength);
    for (int i = 0; i < input.size(); ++i)
        machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(input[i])));
    QByteArray out(int(model.outputLength), '\0');
    for (const Plc::Frame &f : model.send) {
        machine.set(f.name + QStringLiteral(".Send"), StEval::makeBool(false));
        for (int64_t j = 0; j < f.length; ++j) {
            out[int(f.offset + j)] = char(rng.bounded(256));
            machine.set(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j), StEval::make(QStringLiteral("BYTE"), uint8_t(out[int(f.offset + j)])));
        }
    }
    try {
        machine.run(model.decodeBlock);
        machine.run(model.encodeBlock);
    } catch (const StEval::Error &e) {
        QFAIL(e.what());
    }
    for (const Plc::Frame &f : model.receive)
        for (int64_t j = 0; j < f.length; ++j)
            QCOMPARE(machine.get(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j)).bits, uint64_t(uint8_t(input[int(f.offset + j)])));
    for (const Plc::Frame &f : model.send)
        for (int64_t j = 0; j < f.length; ++j)
            QCOMPARE(machine.get(QStringLiteral("OutputData[%1]").arg(f.offset + j)).bits, uint64_t(uint8_t(out[int(f.offset + j)])));
}

// The XML holds the same types and blocks; its bodies are the structured
// text the interpreter ran.
void TestPlcExport::plcOpenCarriesTheSameBlocks()
{
    Project p;
    PlcFixture::fillProject(p, false);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    const Plc::Code code = Plc::buildCode(model, Plc::Dialect::Iec);
    QXmlStreamReader xml(Plc::write(model, Plc::Format::PlcOpen));
    QStringList dataTypes, pous, bodies;
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("dataType"))
                dataTypes << xml.attributes().value(QLatin1String("name")).toString();
            if (xml.name() == QLatin1String("pou"))
                pous << xml.attributes().value(QLatin1String("name")).toString();
            if (xml.name() == QLatin1String("ST")) {
                xml.readNextStartElement(); // xhtml:p
                bodies << xml.readElementText();
            }
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QStringList wantTypes, wantPous, wantBodies;
    for (const Plc::TypeDecl &t : code.types)
        wantTypes << t.name;
    for (const Plc::Block &b : code.blocks) {
        wantPous << b.name;
        wantBodies << b.body;
    }
    QCOMPARE(dataTypes, wantTypes);
    QCOMPARE(pous, wantPous);
    QCOMPARE(bodies, wantBodies);
}

// Valid against the published schema, where it lies beside the project.
void TestPlcExport::plcOpenValidAgainstSchema()
{
    const QString schema = QStringLiteral(GW_SOURCE_DIR "/../shared/plcopen/tc6_xml_v201.xsd");
    if (!QFileInfo::exists(schema))
        QSKIP("no PLCopen schema beside the source tree (../shared/plcopen/tc6_xml_v201.xsd)");
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QSKIP("xmllint (libxml2-utils) is not installed");
    for (const bool perFrame : {false, true})
        for (const bool withDbc : {true, false}) {
            Project p;
            PlcFixture::fillProject(p, perFrame, withDbc);
            Plc::Model model;
            QString error;
            QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
            const QString file = p.path(QStringLiteral("plc.xml"));
            p.write(QStringLiteral("plc.xml"), Plc::write(model, Plc::Format::PlcOpen));
            QProcess lint;
            lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file});
            QVERIFY(lint.waitForFinished(60000));
            QVERIFY2(lint.exitCode() == 0, lint.readAllStandardError().constData());
        }
}

void TestPlcExport::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("identifier");
    QTest::newRow("blank and brackets") << "Prop A (body)" << "Prop_A_body";
    QTest::newRow("leading digit") << "1939 speed" << "N_1939_speed";
    QTest::newRow("underscores") << "__a__b__" << "a_b";
    QTest::newRow("accents") << "Drehzahl Übersetzung" << "Drehzahl_Ubersetzung";
    // Letters without an ASCII base letter go as any other character does.
    QTest::newRow("other letters") << "Öltemp ß Температура 2" << "Oltemp_2";
    QTest::newRow("only other letters") << "Температура" << "Unnamed";
    QTest::newRow("nothing left") << "#%&" << "Unnamed";
    QTest::newRow("empty") << "" << "Unnamed";
    QTest::newRow("plain") << "EEC1" << "EEC1";
    QTest::newRow("long") << QString(300, QLatin1Char('a')) << QString(128, QLatin1Char('a'));
    QTest::newRow("cut before an underscore") << QString(127, QLatin1Char('b')) + "_c" << QString(127, QLatin1Char('b'));
}

void TestPlcExport::names()
{
    QFETCH(QString, text);
    QFETCH(QString, identifier);
    QCOMPARE(PlcNames::identifier(text), identifier);
    PlcNames::NameScope scope;
    QVERIFY(PlcNames::isValid(scope.take(text)));
}

// Unique without regard to case, keywords of either language avoided,
// within 128 characters with the suffix.
void TestPlcExport::nameScope()
{
    PlcNames::NameScope scope;
    QCOMPARE(scope.take(QStringLiteral("Speed")), QStringLiteral("Speed"));
    QCOMPARE(scope.take(QStringLiteral("speed")), QStringLiteral("speed_2"));
    QCOMPARE(scope.take(QStringLiteral("SPEED")), QStringLiteral("SPEED_3"));
    QCOMPARE(scope.take(QStringLiteral("end if")), QStringLiteral("end_if_2"));
    QCOMPARE(scope.take(QStringLiteral("Time")), QStringLiteral("Time_2"));
    QCOMPARE(scope.take(QStringLiteral("BEGIN")), QStringLiteral("BEGIN_2"));        // SCL
    QCOMPARE(scope.take(QStringLiteral("byte_to_word")), QStringLiteral("byte_to_word_2")); // a conversion
    const QString longName(128, QLatin1Char('x'));
    QCOMPARE(scope.take(longName), longName);
    const QString second = scope.take(longName);
    QCOMPARE(second.size(), 128);
    QVERIFY(second.endsWith(QLatin1String("_2")));
    for (const char *w : {"IF", "then", "Struct", "VAR_TEMP", "REGION", "lreal", "TRUE"})
        QVERIFY2(PlcNames::isReserved(QLatin1String(w)), w);
}

// A mnemonic that reads like a type or block of the file gives a block
// variable of another name: a variable named as a type or as its own block
// is ambiguous in IEC text.
void TestPlcExport::variablesApartFromTypesAndBlocks()
{
    Project p;
    p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65280"), QStringLiteral("0"), QStringLiteral("N"), QString(),
                          QString(), QStringLiteral("N"), QStringLiteral("N"), QString(), QStringLiteral("Demo_InputData")),
               receiveRow(QStringLiteral("0"), QStringLiteral("65281"), QStringLiteral("0"), QStringLiteral("N"), QString(),
                          QString(), QStringLiteral("N"), QStringLiteral("N"), QString(), QStringLiteral("demo_decode")),
               receiveRow(QStringLiteral("0"), QStringLiteral("65282"), QStringLiteral("0"), QStringLiteral("N"), QString(),
                          QString(), QStringLiteral("N"), QStringLiteral("N"), QString(), QStringLiteral("A")),
               receiveRow(QStringLiteral("0"), QStringLiteral("65283"), QStringLiteral("0"), QStringLiteral("N"), QString(),
                          QString(), QStringLiteral("N"), QStringLiteral("N"), QString(), QStringLiteral("Demo_A_Rx"))});
    p.send({sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65360"), QStringLiteral("3"), QStringLiteral("0"),
                    QStringLiteral("Demo_Encode"))});
    p.parGen(false, true);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    QSet<QString> global;
    const Plc::Code code = Plc::buildCode(model, Plc::Dialect::Iec);
    for (const Plc::TypeDecl &t : code.types)
        global.insert(t.name.toUpper());
    for (const Plc::Block &b : code.blocks)
        global.insert(b.name.toUpper());
    QCOMPARE(code.blocks.size(), 2);
    for (const Plc::Block &b : code.blocks)
        for (const QVector<Plc::Var> *vars : {&b.inputs, &b.outputs, &b.locals})
            for (const Plc::Var &v : *vars)
                QVERIFY2(!global.contains(v.name.toUpper()), qPrintable(b.name + QLatin1Char('.') + v.name));
    // The file still runs.
    StEval::Machine machine(stText(model, Plc::Format::St));
    for (int i = 0; i < model.inputLength; ++i)
        machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(i)));
    try {
        machine.run(model.decodeBlock);
    } catch (const StEval::Error &e) {
        QFAIL(e.what());
    }
    QCOMPARE(machine.get(model.receive[3].name + QStringLiteral(".Raw[1]")).bits, uint64_t(25));
}

void TestPlcExport::reservedWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("reserved");
    // Standard functions a strict compiler refuses as names.
    for (const char *w : {"SEL", "sel", "MAX", "Len", "MUX", "LIMIT", "TRUNC", "CONCAT", "ATAN2"})
        QTest::newRow(w) << QString::fromLatin1(w) << true;
    // Typed calls, conversions, standard and library blocks, edition 3 words.
    for (const char *w : {"TRUNC_DINT", "ADD_INT", "TO_UDINT", "BCD_TO_INT", "CTU_UDINT", "TON", "PID", "RTC",
                          "SAFEBOOL", "LTIME", "REF_TO", "CLASS"})
        QTest::newRow(w) << QString::fromLatin1(w) << true;
    // IL operators and the inputs of standard blocks.
    for (const char *w : {"LD", "JMPC", "PT", "CLK", "S1"})
        QTest::newRow(w) << QString::fromLatin1(w) << true;
    // Tool keywords: CODESYS and TwinCAT, TIA Portal.
    for (const char *w : {"PROPERTY", "Union", "POINTER", "SIZEOF", "VAR_INST", "REGION", "VARIANT", "DTL", "NIL"})
        QTest::newRow(w) << QString::fromLatin1(w) << true;
    // Names that only look like them.
    for (const char *w : {"Selector", "Maximum", "SafetyLevel", "Length", "TON_Count", "Propertyx", "ToolTemp", "ID_1"})
        QTest::newRow(w) << QString::fromLatin1(w) << false;
}

void TestPlcExport::reservedWords()
{
    QFETCH(QString, word);
    QFETCH(bool, reserved);
    QCOMPARE(PlcNames::isReserved(word), reserved);
    PlcNames::NameScope scope;
    const QString taken = scope.take(word);
    QVERIFY(PlcNames::isValid(taken));
    QCOMPARE(taken == word, !reserved);
}

void TestPlcExport::flagNamesSayWhose_data()
{
    QTest::addColumn<QByteArray>("signalNames"); // in file order
    QTest::addColumn<bool>("input");
    QTest::newRow("send, flag's name first") << QByteArray("Speed_NA Speed") << false;
    QTest::newRow("send, plain name first") << QByteArray("Speed Speed_NA") << false;
    QTest::newRow("receive") << QByteArray("Speed_Valid Speed speed") << true;
    QTest::newRow("reserved and clashing") << QByteArray("SEL SEL_NA sel_2") << false;
    QTest::newRow("case ignored") << QByteArray("SPEED_NA speed") << false;
}

// A flag is always its signal's name with the suffix, whatever names
// the DBC brings.
void TestPlcExport::flagNamesSayWhose()
{
    QFETCH(QByteArray, signalNames);
    QFETCH(bool, input);
    Project p;
    if (input) {
        p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0"))});
        p.send({});
    } else {
        p.receive({});
        p.send({sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0"))});
    }
    p.parGen(false, false);
    QByteArray dbc("VERSION \"\"\n\nBU_: Engine Gateway\n\nBO_ 2566852608 Msg: 8 Engine\n");
    int bit = 0;
    const QList<QByteArray> names = signalNames.split(' ');
    for (const QByteArray &n : names) {
        dbc += " SG_ " + n + " : " + QByteArray::number(bit) + "|8@1+ (1,0) [0|0] \"\" Gateway\n";
        bit += 8;
    }
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"), dbc);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    const Plc::Frame &f = input ? model.receive.first() : model.send.first();
    QCOMPARE(f.signalList.size(), names.size());
    QSet<QString> members;
    const QString suffix = input ? QStringLiteral("_Valid") : QStringLiteral("_NA");
    for (const Plc::Signal &s : f.signalList) {
        QCOMPARE(s.flagName, s.name + suffix);
        QVERIFY2(PlcNames::isValid(s.name) && PlcNames::isValid(s.flagName), qPrintable(s.name));
        for (const QString &n : {s.name, s.flagName}) {
            QVERIFY2(!members.contains(n.toUpper()), qPrintable(n));
            members.insert(n.toUpper());
        }
    }
}

// Every name the file declares (types, blocks, members, locals) passes the
// rules, for the fixture and a project full of reserved words.
void TestPlcExport::generatedNamesValid()
{
    for (const bool reservedWords : {false, true}) {
        Project p;
        if (reservedWords) {
            p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0"), QStringLiteral("N"),
                                  QString(), QString(), QStringLiteral("N"), QStringLiteral("N"), QString(),
                                  QStringLiteral("SEL"))});
            p.send({sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65297"), QStringLiteral("0"),
                            QStringLiteral("0"), QStringLiteral("Property"))});
            p.parGen(false, false);
            QDir().mkpath(p.path(QStringLiteral("dbc")));
            p.write(QStringLiteral("dbc/gateway.dbc"),
                    QByteArray("VERSION \"\"\n\nBU_: Engine Gateway\n\n"
                               "BO_ 2566852608 Max: 8 Engine\n"
                               " SG_ MUX M : 0|8@1+ (1,0) [0|0] \"\" Gateway\n"
                               " SG_ LEN m1 : 8|8@1+ (1,0) [0|0] \"\" Gateway\n"
                               " SG_ Union : 16|8@1+ (1,0) [0|0] \"\" Gateway\n\n"
                               "BO_ 2566852864 Trunc: 8 Engine\n"
                               " SG_ TRUNC : 0|8@1+ (1,0) [0|0] \"\" Gateway\n"
                               " SG_ PT : 8|8@1+ (1,0) [0|0] \"\" Gateway\n"));
        } else {
            PlcFixture::fillProject(p, false);
        }
        Plc::Model model;
        QString error;
        QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
        const Plc::Code code = Plc::buildCode(model, Plc::Dialect::Iec);
        QStringList names;
        for (const Plc::TypeDecl &t : code.types) {
            names << t.name;
            for (const Plc::Var &v : t.members)
                names << v.name;
        }
        for (const Plc::Block &b : code.blocks) {
            names << b.name;
            for (const QVector<Plc::Var> *vars : {&b.inputs, &b.outputs, &b.locals})
                for (const Plc::Var &v : *vars)
                    names << v.name;
        }
        QVERIFY(names.size() > 10);
        for (const QString &n : names)
            QVERIFY2(PlcNames::isValid(n), qPrintable(n));
    }
}

void TestPlcExport::bothBlocksAlways_data()
{
    QTest::addColumn<bool>("receiveRows");
    QTest::addColumn<bool>("sendRows");
    QTest::newRow("no send rows") << true << false;
    QTest::newRow("no receive rows") << false << true;
    QTest::newRow("neither") << false << false;
}

// The decode and the encode block in every format, whatever rows the
// project has; one without data sets NoData and the header names both.
void TestPlcExport::bothBlocksAlways()
{
    QFETCH(bool, receiveRows);
    QFETCH(bool, sendRows);
    Project p;
    PlcFixture::fillProject(p, false);
    if (!receiveRows)
        p.receive({});
    if (!sendRows)
        p.send({});
    p.parGen(false, false);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    const Plc::Code code = Plc::buildCode(model, Plc::Dialect::Iec);
    QCOMPARE(code.blocks.size(), 2);
    QCOMPARE(code.blocks[0].name, model.decodeBlock);
    QCOMPARE(code.blocks[1].name, model.encodeBlock);
    for (const Plc::Format f : {Plc::Format::Scl, Plc::Format::St, Plc::Format::PlcOpen}) {
        const QString text = stText(model, f);
        QVERIFY(text.contains(QStringLiteral("call both every PLC cycle")));
        for (const QString &block : {model.decodeBlock, model.encodeBlock})
            QVERIFY2(text.contains(f == Plc::Format::PlcOpen ? QStringLiteral("<pou name=\"%1\"").arg(block)
                                   : f == Plc::Format::Scl  ? QStringLiteral("FUNCTION_BLOCK \"%1\"").arg(block)
                                                            : QStringLiteral("FUNCTION_BLOCK %1\n").arg(block)),
                     qPrintable(block));
    }
    StEval::Machine machine(stText(model, Plc::Format::St));
    for (int i = 0; i < model.inputLength; ++i)
        machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), 0));
    for (const bool input : {true, false}) {
        const bool empty = (input ? model.inputLength : model.outputLength) == 0;
        if (!empty)
            continue;
        try {
            machine.run(input ? model.decodeBlock : model.encodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        QCOMPARE(machine.get(QStringLiteral("NoData")).bits, uint64_t(1));
    }
}

void TestPlcExport::sclUnsignedAbove2To31_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("big");  // a 32-bit unsigned value
    QTest::addColumn<double>("wide"); // a 64-bit unsigned value at half steps
    QTest::newRow("scl, just above 2^31") << QStringLiteral("scl") << 2147483648.0 << 4294967296.5;
    QTest::newRow("scl, near the top") << QStringLiteral("scl") << 4294967000.0 << 9.0e18;
    QTest::newRow("st") << QStringLiteral("st") << 3000000000.0 << 1.0e19;
}

// Unsigned 32- and 64-bit values above 2^31 sent whole: SCL truncates with
// the type named (TRUNC_UDINT, TRUNC_ULINT), never through DINT.
void TestPlcExport::sclUnsignedAbove2To31()
{
    QFETCH(QString, format);
    QFETCH(double, big);
    QFETCH(double, wide);
    Project p;
    p.receive({});
    p.send({sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0")),
            sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65297"), QStringLiteral("0"))});
    p.parGen(false, false);
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"), QByteArray("VERSION \"\"\n\nBU_: Engine Gateway\n\n"
                                                          "BO_ 2566852608 Msg: 8 Engine\n"
                                                          " SG_ Big : 0|32@1+ (1,0) [0|0] \"\" Gateway\n\n"
                                                          "BO_ 2566852864 Msg2: 8 Engine\n"
                                                          " SG_ Wide : 0|64@1+ (0.5,0) [0|0] \"\" Gateway\n"));
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    Plc::Format fmt;
    Plc::formatFromName(format, &fmt);
    const QString text = stText(model, fmt);
    if (fmt == Plc::Format::Scl) {
        QVERIFY(!text.contains(QLatin1String("TRUNC(")));
        QVERIFY(text.contains(QLatin1String("TRUNC_UDINT(")) && text.contains(QLatin1String("TRUNC_ULINT(")));
    }
    QCOMPARE(model.send.size(), 2);
    const Plc::Signal &b = model.send[0].signalList.first(), &w = model.send[1].signalList.first();
    QCOMPARE(b.type, Plc::Type::UDInt);
    QCOMPARE(w.type, Plc::Type::LReal);
    StEval::Machine machine(text);
    machine.set(model.send[0].name + QStringLiteral(".Big"), StEval::make(QStringLiteral("UDINT"), uint64_t(big)));
    machine.set(model.send[0].name + QStringLiteral(".Big_NA"), StEval::makeBool(false));
    machine.set(model.send[1].name + QStringLiteral(".Wide"), StEval::makeReal(QStringLiteral("LREAL"), wide));
    machine.set(model.send[1].name + QStringLiteral(".Wide_NA"), StEval::makeBool(false));
    QByteArray expected(16, char(0xFF)), second(8, char(0xFF));
    SignalCodec::insertRaw(b.dbc, SignalCodec::rawFromPhysical(b.dbc, big), &expected);
    SignalCodec::insertRaw(w.dbc, SignalCodec::rawFromPhysical(w.dbc, wide), &second);
    expected.replace(8, 8, second);
    QVERIFY(SignalCodec::rawFromPhysical(b.dbc, big) >= (uint64_t(1) << 31));
    QVERIFY(SignalCodec::rawFromPhysical(w.dbc, wide) >= (uint64_t(1) << 32));
    try {
        machine.run(model.encodeBlock);
    } catch (const StEval::Error &e) {
        QFAIL(e.what());
    }
    QByteArray got(16, '\0');
    for (int i = 0; i < 16; ++i)
        got[i] = char(machine.get(QStringLiteral("OutputData[%1]").arg(i)).bits);
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
}

void TestPlcExport::boundsOnlyWhereTheyBite_data()
{
    QTest::addColumn<QByteArray>("signal"); // after "SG_ S : "
    QTest::addColumn<bool>("low");          // the decode checks the minimum
    QTest::addColumn<bool>("high");         // ... and the maximum
    QTest::addColumn<QString>("skipped");   // not generated: a part of the reason
    QTest::newRow("the whole raw range") << QByteArray("0|8@1+ (1,0) [0|255]") << false << false << QString();
    QTest::newRow("maximum inside") << QByteArray("0|8@1+ (1,0) [0|250]") << false << true << QString();
    QTest::newRow("offset, minimum at the lowest raw") << QByteArray("0|8@1+ (1,-40) [-40|210]") << false << true << QString();
    QTest::newRow("both inside, negative factor") << QByteArray("0|8@1+ (-0.5,10) [-100|5]") << true << true << QString();
    QTest::newRow("signed, beyond both ends") << QByteArray("0|16@1- (0.5,0) [-20000|20000]") << false << false << QString();
    QTest::newRow("maximum beyond a double") << QByteArray("0|16@1+ (1,0) [0|4.4E+481]") << false << false << QString();
    QTest::newRow("minimum beyond a double") << QByteArray("0|16@1- (1,0) [-4.4E+481|100]") << false << true << QString();
    QTest::newRow("factor beyond a REAL") << QByteArray("0|16@1+ (1E+300,0) [0|0]") << false << false << QStringLiteral("factor");
    QTest::newRow("factor below a REAL") << QByteArray("0|16@1+ (1E-40,0) [0|0]") << false << false << QStringLiteral("factor");
    QTest::newRow("offset beyond a REAL") << QByteArray("0|16@1+ (1,1E+39) [0|0]") << false << false << QStringLiteral("offset");
}

// A range check only at an end the raw bits can pass; no real literal
// beyond what a REAL holds, else the signal is left out saying why.
void TestPlcExport::boundsOnlyWhereTheyBite()
{
    QFETCH(QByteArray, signal);
    QFETCH(bool, low);
    QFETCH(bool, high);
    QFETCH(QString, skipped);
    Project p;
    p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0"))});
    p.send({sendRow(QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("65296"), QStringLiteral("0"))});
    p.parGen(false, false);
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/gateway.dbc"),
            "VERSION \"\"\n\nBU_: Engine Gateway\n\nBO_ 2566852608 Msg: 8 Engine\n SG_ S : " + signal + " \"\" Gateway\n");
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    for (const Plc::Frame *f : {&model.receive.first(), &model.send.first()}) {
        const Plc::Signal &s = f->signalList.first();
        QCOMPARE(s.generated, skipped.isEmpty());
        if (!skipped.isEmpty()) {
            QVERIFY2(s.skipped.contains(skipped) && s.skipped.contains(QLatin1String("REAL")), qPrintable(s.skipped));
            continue;
        }
        QCOMPARE(s.rangeLowBites, low);
        QCOMPARE(s.rangeHighBites, high);
    }
    const QString st = stText(model, Plc::Format::St);
    static const QRegularExpression literal(QStringLiteral("LREAL#(-?[0-9.]+(E-?[0-9]+)?)"));
    for (auto it = literal.globalMatch(st); it.hasNext();) {
        const double v = std::fabs(it.next().captured(1).toDouble());
        QVERIFY2(v == 0 || (v >= 1.1754943508222875e-38 && v <= 3.4028234663852886e38), qPrintable(QString::number(v)));
    }
    if (skipped.isEmpty()) {
        // The block still agrees with the codec at the ends of the raw range.
        StEval::Machine machine(st);
        const Plc::Frame &f = model.receive.first();
        const Plc::Signal &s = f.signalList.first();
        Dbc::File dbc;
        QVERIFY(Dbc::readFile(p.path(QStringLiteral("dbc/gateway.dbc")), &dbc, &error));
        for (const uint64_t raw : {uint64_t(0), uint64_t(1), uint64_t(0x7F), uint64_t(0x80), uint64_t(0xFA), uint64_t(0xFB),
                                   uint64_t(0xFD), uint64_t(0x7FFF), uint64_t(0x8000), uint64_t(0xFFFF)}) {
            QByteArray bytes(8, '\0');
            SignalCodec::insertRaw(s.dbc, raw, &bytes);
            for (int i = 0; i < 8; ++i)
                machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(bytes[i])));
            try {
                machine.run(model.decodeBlock);
            } catch (const StEval::Error &e) {
                QFAIL(e.what());
            }
            const bool valid = SignalCodec::validity(dbc.messages.first(), s.dbc, reinterpret_cast<const uint8_t *>(bytes.constData()), 8) ==
                               SignalCodec::Validity::Valid;
            QVERIFY2(machine.get(f.name + QLatin1Char('.') + s.flagName).bits == (valid ? 1u : 0u), qPrintable(QString::number(raw)));
        }
    }
}

void TestPlcExport::extendedMultiplexing_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("valid");
    // Mode selects SubMode at 2; SubMode selects the temperature at 2 and
    // 4-6, the pressure at 3.
    QTest::newRow("mode 1: no SubMode") << QByteArray::fromHex("0100000000000000") << "SubMode" << false;
    QTest::newRow("mode 2: SubMode") << QByteArray::fromHex("0200000000000000") << "SubMode" << true;
    QTest::newRow("SubMode 0: no temperature") << QByteArray::fromHex("0200a70000000000") << "Temperature" << false;
    QTest::newRow("SubMode 5: temperature") << QByteArray::fromHex("0205a70000000000") << "Temperature" << true;
    QTest::newRow("SubMode 3: pressure") << QByteArray::fromHex("0203c7fa00000000") << "Pressure" << true;
    QTest::newRow("SubMode 3 but mode 1: no pressure") << QByteArray::fromHex("0103c7fa00000000") << "Pressure" << false;
}

// The dbc fixture's row "Tool names" (SG_MUL_VAL_ ranges, a multiplexor
// that is itself multiplexed): the flags as --replay gives them.
void TestPlcExport::extendedMultiplexing()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, signal);
    QFETCH(bool, valid);
    Project p;
    copyFolder(QStringLiteral(GW_TESTDATA_DIR "/dbc/project"), p.dir);
    Plc::Model model;
    QString error;
    QVERIFY2(modelOf(p, &model, &error), qPrintable(error));
    const Plc::Frame *f = nullptr;
    for (const Plc::Frame &r : model.receive)
        if (r.mnemonic == QLatin1String("Tool names"))
            f = &r;
    QVERIFY(f);
    QVector<DbcSource> sources;
    QVERIFY2(SignalMapping::readDbcFolder(SignalMapping::dbcDir(p.dir), &sources, &error), qPrintable(error));
    const Dbc::Message *m = nullptr;
    for (const DbcSource &src : sources)
        if (src.fileName == f->dbcFile)
            for (const Dbc::Message &x : src.file.messages)
                if (x.name() == f->message)
                    m = &x;
    QVERIFY(m);
    for (const Plc::Format fmt : {Plc::Format::St, Plc::Format::Scl}) {
        StEval::Machine machine(stText(model, fmt));
        QByteArray input(int(model.inputLength), '\0');
        input.replace(int(f->offset), 8, frame);
        for (int i = 0; i < input.size(); ++i)
            machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(input[i])));
        try {
            machine.run(model.decodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        bool seen = false;
        for (const Plc::Signal &s : f->signalList) {
            if (!s.generated)
                continue;
            const bool codec = SignalCodec::validity(*m, s.dbc, reinterpret_cast<const uint8_t *>(frame.constData()), 8) ==
                               SignalCodec::Validity::Valid;
            const bool plc = machine.get(f->name + QLatin1Char('.') + s.flagName).bits == 1;
            QVERIFY2(plc == codec, qPrintable(s.name));
            if (s.name.startsWith(signal)) {
                QCOMPARE(plc, valid);
                seen = true;
            }
        }
        QVERIFY(seen);
    }
}

QTEST_GUILESS_MAIN(TestPlcExport)
#include "tst_plcexport.moc"
