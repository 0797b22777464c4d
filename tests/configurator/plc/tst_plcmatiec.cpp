// The generated IEC text through a strict IEC 61131-3 compiler (matiec):
// every fixture project's text and projects of random signals must
// compile, and the compiled blocks, run on bytes and values, agree with
// the signal codec for decode and encode.
#include "Matiec.h"
#include "PlcExport.h"
#include "PlcFixture.h"
#include "PlcProjects.h"
#include "SignalCodec.h"
#include "SignalMap.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace OutputsFixture;
using namespace PlcProjects;

namespace {

// The date and version are fixed, so the options passed to buildModel don't change with the day or
// build of the run.
Plc::Options testOptions()
{
    Plc::Options o;
    o.projectName = QStringLiteral("Demo");
    o.date = QDate(2026, 1, 15);
    o.programVersion = QStringLiteral("1.0-test");
    return o;
}

// The C names in the drivers are the IEC names in upper case. Suffixes such as _init__ and _body__
// are added outside this call because they must stay in lower case.
QByteArray c(const QString &name)
{
    return name.toUpper().toLatin1();
}

// Finds the DBC message a frame was made from, by file name and then message name; the first match
// wins. The pointer leads into sources, so that vector must stay alive and unchanged while it is
// used. Null when nothing matches.
const Dbc::Message *messageOf(const QVector<DbcSource> &sources, const Plc::Frame &f)
{
    for (const DbcSource &src : sources)
        if (src.fileName == f.dbcFile)
            for (const Dbc::Message &m : src.file.messages)
                if (m.name() == f.message)
                    return &m;
    return nullptr;
}

// A value of an elementary type, as the driver prints it.
QByteArray printfOf(Plc::Type t, const QByteArray &expr)
{
    // Each value is cast to the widest type of its kind, so one format per kind suffices and the
    // argument always matches it. Nine significant digits identify any float and seventeen any
    // double, so no precision is lost in the text.
    switch (t) {
    case Plc::Type::Bool: return "printf(\" %d\", (int)(" + expr + "));\n";
    case Plc::Type::USInt: case Plc::Type::UInt: case Plc::Type::UDInt: case Plc::Type::ULInt:
        return "printf(\" %llu\", (unsigned long long)(" + expr + "));\n";
    case Plc::Type::SInt: case Plc::Type::Int: case Plc::Type::DInt: case Plc::Type::LInt:
        return "printf(\" %lld\", (long long)(" + expr + "));\n";
    case Plc::Type::Real: return "printf(\" %.9g\", (double)(" + expr + "));\n";
    case Plc::Type::LReal: return "printf(\" %.17g\", (double)(" + expr + "));\n";
    }
    return QByteArray();
}

// The reverse of printfOf: turns one printed token back into a number according to the type it was
// printed as.
double parsed(const QByteArray &token, Plc::Type t)
{
    // A substring test, because a C library may print not a number with a sign, as in "-nan".
    if (token.contains("nan"))
        return std::nan("");
    switch (t) {
    case Plc::Type::USInt: case Plc::Type::UInt: case Plc::Type::UDInt: case Plc::Type::ULInt:
        // Integers above 2^53 get rounded here. The expected value is held in a double too, so
        // both sides of the comparison have the same precision.
        return double(token.toULongLong());
    case Plc::Type::SInt: case Plc::Type::Int: case Plc::Type::DInt: case Plc::Type::LInt:
        return double(token.toLongLong());
    // Nine digits read back as exactly the REAL printed.
    case Plc::Type::Real: return double(token.toFloat());
    // LReal, and Bool, whose "0" or "1" reads as 0.0 or 1.0.
    default: return token.toDouble();
    }
}

// The decode driver: per round a marker and the input bytes in hex; per
// round one line: every frame's raw bytes, every value and flag, the send
// status bits, in the model's order.
QByteArray decodeDriver(const Plc::Model &m)
{
    const QByteArray block = c(m.decodeBlock);
    QByteArray d = Matiec::driverHead();
    // The block instance is static and initialised once, ahead of the loop, so its state carries
    // over from one round to the next.
    d += "int main(void) {\n  static " + block + " d;\n  unsigned v;\n  " + block + "_init__(&d, 0);\n";
    // The marker tells a clean end from a broken one: no further marker ends the program with 0,
    // while input that stops inside a round ends it with 1.
    d += "  for (;;) {\n    if (scanf(\"%u\", &v) != 1) return 0;\n";
    d += "    for (int i = 0; i < " + QByteArray::number(qlonglong(m.inputLength)) +
         "; ++i) { if (scanf(\"%x\", &v) != 1) return 1; d.INPUTDATA.value.table[i] = (BYTE)v; }\n";
    d += "    " + block + "_body__(&d);\n";
    // The order of the output is a contract with the token loop in compileAndRun: raw bytes, then
    // value and flag per generated signal, then the status bits. A change here needs the same
    // change there, including the two skip conditions.
    for (const Plc::Frame &f : m.receive) {
        if (f.length <= 0)
            continue;
        const QByteArray base = "d." + c(f.name) + ".value.";
        d += "    for (int j = 0; j < " + QByteArray::number(qlonglong(f.length)) + "; ++j) printf(\" %u\", (unsigned)" + base +
             "RAW.table[j]);\n";
        for (const Plc::Signal &s : f.signalList) {
            if (!s.generated)
                continue;
            d += "    " + printfOf(s.type, base + c(s.name));
            d += "    " + printfOf(Plc::Type::Bool, base + c(s.flagName));
        }
    }
    for (const QString &member : m.sendStatusMembers)
        d += "    " + printfOf(Plc::Type::Bool, "d." + c(m.sendStatus) + ".value." + c(member));
    // One line per round; compileAndRun splits the output at line ends to find its rounds.
    d += "    printf(\"\\n\");\n  }\n}\n";
    return d;
}

// The encode driver: per round a marker, then per send frame its send bit,
// raw bytes (hex) and every value with its flag; per round the output
// bytes in hex.
QByteArray encodeDriver(const Plc::Model &m)
{
    const QByteArray block = c(m.encodeBlock);
    QByteArray d = Matiec::driverHead();
    d += "int main(void) {\n  static " + block + " e;\n  unsigned v;\n  unsigned long long u;\n  long long i;\n"
         "  char t[80];\n  " + block + "_init__(&e, 0);\n";
    d += "  for (;;) {\n    if (scanf(\"%u\", &v) != 1) return 0;\n";
    // The reading order must match the line that compileAndRun writes for each round: send bit if
    // there is one, raw bytes if the frame has them, then value and flag per generated signal.
    for (const Plc::Frame &f : m.send) {
        const QByteArray base = "e." + c(f.name) + ".value.";
        if (!f.sendBit.isEmpty())
            d += "    if (scanf(\"%u\", &v) != 1) return 1; " + base + c(f.sendBit) + " = v;\n";
        if (f.hasRaw)
            d += "    for (int j = 0; j < " + QByteArray::number(qlonglong(f.length)) +
                 "; ++j) { if (scanf(\"%x\", &v) != 1) return 1; " + base + "RAW.table[j] = (BYTE)v; }\n";
        for (const Plc::Signal &s : f.signalList) {
            if (!s.generated)
                continue;
            const QByteArray target = base + c(s.name);
            switch (s.type) {
            case Plc::Type::Bool: d += "    if (scanf(\"%u\", &v) != 1) return 1; " + target + " = v;\n"; break;
            case Plc::Type::USInt: case Plc::Type::UInt: case Plc::Type::UDInt: case Plc::Type::ULInt:
                d += "    if (scanf(\"%llu\", &u) != 1) return 1; " + target + " = u;\n";
                break;
            case Plc::Type::SInt: case Plc::Type::Int: case Plc::Type::DInt: case Plc::Type::LInt:
                d += "    if (scanf(\"%lld\", &i) != 1) return 1; " + target + " = i;\n";
                break;
            case Plc::Type::Real: case Plc::Type::LReal:
                // Read as a word and converted by strtod, which also takes the "nan" that
                // valueText writes. The width 79 leaves room for the terminator in t[80].
                d += "    if (scanf(\"%79s\", t) != 1) return 1; " + target + " = strtod(t, 0);\n";
                break;
            }
            d += "    if (scanf(\"%u\", &v) != 1) return 1; " + base + c(s.flagName) + " = v;\n";
        }
    }
    // The body runs only after all members of all frames are set, so each round encodes one
    // complete set of inputs.
    d += "    " + block + "_body__(&e);\n";
    // Two lower-case digits per byte with blanks between, the form toHex(' ') gives the expected
    // bytes. The blank after the last byte is trimmed before the comparison.
    d += "    for (int j = 0; j < " + QByteArray::number(qlonglong(m.outputLength)) +
         "; ++j) printf(\"%02x \", (unsigned)e.OUTPUTDATA.value.table[j]);\n";
    d += "    printf(\"\\n\");\n  }\n}\n";
    return d;
}

// Writes a value the way the encode driver scans it: integers in decimal from the bits, signed or
// unsigned by type, and reals with seventeen digits, so that strtod gets the same double back.
QByteArray valueText(const StEval::Value &v, Plc::Type t)
{
    switch (t) {
    case Plc::Type::Bool: return v.bits ? "1" : "0";
    case Plc::Type::USInt: case Plc::Type::UInt: case Plc::Type::UDInt: case Plc::Type::ULInt:
        return QByteArray::number(qulonglong(v.bits));
    case Plc::Type::SInt: case Plc::Type::Int: case Plc::Type::DInt: case Plc::Type::LInt:
        return QByteArray::number(qlonglong(v.asSigned()));
    case Plc::Type::Real: case Plc::Type::LReal:
        if (std::isnan(v.real))
            return "nan";
        return QByteArray::number(v.real, 'g', 17);
    }
    return QByteArray();
}

// Selects the project a row builds. The rows store it as an int, and compileAndRun casts it back.
enum class Fixture { PlcBlocks, PlcPerFrame, Monitor, Dbc, AcrossModules, NoSendRows, NoReceiveRows, Random };

} // namespace

// initTestCase looks for the compiler once; compileAndRun then runs once per row and builds its
// own project, model and work folder, so rows share nothing but the two members below.
class TestPlcMatiec : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void compileAndRun_data();
    void compileAndRun();

private:
    // Folder of the compiler; empty means it was not found and every row is skipped.
    QString matiec;
    // The reason for an empty folder, shown as the skip message.
    QString why;
};

// A missing compiler does not fail the run here; the check is left to each row, which skips.
void TestPlcMatiec::initTestCase()
{
    matiec = Matiec::folder(&why);
}

void TestPlcMatiec::compileAndRun_data()
{
    QTest::addColumn<int>("fixture");
    QTest::addColumn<int>("seed");
    QTest::newRow("plc fixture, blocks") << int(Fixture::PlcBlocks) << 0;
    QTest::newRow("plc fixture, a module per frame") << int(Fixture::PlcPerFrame) << 0;
    QTest::newRow("monitor fixture") << int(Fixture::Monitor) << 0;
    QTest::newRow("dbc fixture") << int(Fixture::Dbc) << 0;
    QTest::newRow("signals across a module boundary") << int(Fixture::AcrossModules) << 0;
    QTest::newRow("no send rows") << int(Fixture::NoSendRows) << 0;
    QTest::newRow("no receive rows") << int(Fixture::NoReceiveRows) << 0;
    // The seed picks both the random project and the test bytes, so a failing row can be repeated
    // by its name. The fixture rows all use seed 0.
    for (int seed = 0; seed < 12; ++seed)
        QTest::newRow(qPrintable(QStringLiteral("random signals %1").arg(seed))) << int(Fixture::Random) << seed;
}

// Compiled by iec2c, the C built and run: decode on all-ones, error-code,
// zero and random bytes; encode on values in and beyond the range, halves,
// huge values, not a number. Values, flags and bytes as the codec has them.
void TestPlcMatiec::compileAndRun()
{
    QFETCH(int, fixture);
    QFETCH(int, seed);
    if (matiec.isEmpty())
        QSKIP(qPrintable(why));
    Project p;
    switch (Fixture(fixture)) {
    case Fixture::PlcBlocks: PlcFixture::fillProject(p, false); break;
    case Fixture::PlcPerFrame: PlcFixture::fillProject(p, true); break;
    case Fixture::Monitor: copyFolder(QStringLiteral(GW_TESTDATA_DIR "/monitor/project"), p.dir); break;
    case Fixture::Dbc: copyFolder(QStringLiteral(GW_TESTDATA_DIR "/dbc/project"), p.dir); break;
    case Fixture::AcrossModules: acrossModulesProject(p); break;
    // The full fixture is filled first and its send rows are then replaced by an empty list, so
    // the receive side stays as in the first row.
    case Fixture::NoSendRows:
        PlcFixture::fillProject(p, false);
        p.send({});
        break;
    case Fixture::NoReceiveRows:
        PlcFixture::fillProject(p, false);
        p.receive({});
        p.parGen(false, false);
        break;
    case Fixture::Random: randomProject(p, quint32(seed)); break;
    }
    ProjectDocuments docs(p.ws);
    Plc::Model model;
    QString error;
    QVERIFY2(Plc::buildModel(docs, p.dir, testOptions(), &model, &error), qPrintable(error));
    QVector<DbcSource> sources;
    QVERIFY2(SignalMapping::readDbcFolder(SignalMapping::dbcDir(p.dir), &sources, &error), qPrintable(error));

    QTemporaryDir work;
    // The drivers below are compiled against the C files made here, so they must use the same work
    // folder. It is deleted with its contents when the function returns.
    QVERIFY2(Matiec::compileSt(matiec, work.path(), Plc::writeSt(model), &error), qPrintable(error));
    const bool random = Fixture(fixture) == Fixture::Random;
    const int rounds = random ? 80 : 400;

    // A block without data still compiles and runs, and says so.
    QString exe;
    // Checks each direction on its own: a side with data is passed over, and for an empty side a
    // minimal driver runs the block once and expects NODATA to be 1.
    for (const bool input : {true, false}) {
        if ((input ? model.inputLength : model.outputLength) > 0)
            continue;
        const QByteArray block = c(input ? model.decodeBlock : model.encodeBlock);
        const QByteArray driver = Matiec::driverHead() + "int main(void) {\n  static " + block + " b;\n  " + block +
                                  "_init__(&b, 0);\n  " + block + "_body__(&b);\n  printf(\"%d\\n\", (int)b.NODATA.value);\n  return 0;\n}\n";
        QVERIFY2(Matiec::compileDriver(matiec, work.path(), driver, &exe, &error), qPrintable(error));
        QByteArray said;
        QVERIFY2(Matiec::runProcess(exe, {}, work.path(), QByteArray(), &said, &error), qPrintable(error));
        QCOMPARE(said.trimmed(), QByteArray("1"));
    }
    if (model.inputLength <= 0)
        return;

    // Decode.
    QVERIFY2(Matiec::compileDriver(matiec, work.path(), decodeDriver(model), &exe, &error), qPrintable(error));
    // One generator serves both decode and encode, in that order. An extra draw in the decode part
    // therefore also changes all values of the encode part.
    QRandomGenerator rng(1939 + quint32(seed));
    QVector<QByteArray> inputs;
    QByteArray feed;
    for (int round = 0; round < rounds; ++round) {
        // Small multiplexor values now and then.
        const QByteArray input = roundInput(model, round, rng, [&rng] { return char(rng.bounded(8)); });
        inputs << input;
        // The input for all rounds is collected first, so the driver is started only once. A round
        // with the bytes 0A and FF becomes "1 0a ff".
        feed += "1 " + input.toHex(' ') + '\n';
    }
    QByteArray out;
    QVERIFY2(Matiec::runProcess(exe, {}, work.path(), feed, &out, &error), qPrintable(error));
    const QList<QByteArray> lines = out.split('\n');
    // More lines than rounds is normal: the final line end leaves an empty last element, so 400
    // rounds split into 401.
    QVERIFY(lines.size() >= rounds);
    int valid = 0, invalid = 0;
    for (int round = 0; round < rounds; ++round) {
        const QByteArray &input = inputs[round];
        const QList<QByteArray> tokens = lines[round].simplified().split(' ');
        int k = 0;
        // Hands out the tokens of the line one by one, so the calls below must come in the
        // driver's printing order. Past the end it gives an empty token instead of indexing out of
        // range.
        auto next = [&]() { return k < tokens.size() ? tokens[k++] : QByteArray(); };
        for (const Plc::Frame &f : model.receive) {
            if (f.length <= 0)
                continue;
            QByteArray message(64, '\0');
            for (int64_t j = 0; j < f.length; ++j) {
                // Puts the carried bytes back at their place in the whole message, since signal
                // positions count from the message start. With offset 10, length 4 and
                // firstCarried 2, input bytes 10 to 13 become message bytes 2 to 5; the rest stays
                // zero.
                message[int(f.firstCarried + j)] = input[int(f.offset + j)];
                QCOMPARE(next().toUInt(), uint(uint8_t(input[int(f.offset + j)])));
            }
            const Dbc::Message *m = messageOf(sources, f);
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                QVERIFY(m);
                uint64_t raw = 0;
                QVERIFY(SignalCodec::extractRaw(s.dbc, message, &raw));
                double expected = SignalCodec::physical(s.dbc, raw);
                // The block returns a REAL in single precision, so the codec's double is rounded
                // the same way; the comparison below is exact and has no tolerance.
                if (s.type == Plc::Type::Real)
                    expected = double(float(expected));
                else if (s.type == Plc::Type::Bool)
                    expected = raw ? 1 : 0;
                // The length passed is the end of the carried bytes counted from the message
                // start: with firstCarried 2 and length 4 it is 6.
                const bool expectValid =
                    SignalCodec::validity(*m, s.dbc, reinterpret_cast<const uint8_t *>(message.constData()),
                                          int(f.length + f.firstCarried)) == SignalCodec::Validity::Valid;
                const QString where = QStringLiteral("round %1, %2.%3, raw %4").arg(round).arg(f.name, s.name).arg(raw);
                const double got = parsed(next(), s.type);
                // Not a number never equals itself, so the case where both sides are NaN is
                // accepted separately.
                QVERIFY2(got == expected || (std::isnan(got) && std::isnan(expected)),
                         qPrintable(where + QStringLiteral(": %1 instead of %2").arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17)));
                QVERIFY2(next() == (expectValid ? "1" : "0"), qPrintable(where + QStringLiteral(": validity")));
                (expectValid ? valid : invalid) += 1;
            }
        }
        for (int i = 0; i < model.sendStatusMembers.size(); ++i) {
            // Status bits are packed eight to a byte, lowest bit first: member 10 is bit 2 of the
            // second status byte.
            const uint8_t b = uint8_t(input[int(model.inputStatusOffset + i / 8)]);
            QCOMPARE(next().toUInt(), uint((b >> (i % 8)) & 1));
        }
        // The line must hold no tokens beyond those read. Splitting an empty line still gives one
        // empty token, which counts as none.
        QCOMPARE(k, tokens.size() == 1 && tokens[0].isEmpty() ? 0 : int(tokens.size()));
    }
    // A fixture must have produced both valid and invalid signals, or the flag comparison would
    // have shown only one outcome. Random projects are exempt.
    QVERIFY(random || (valid > 0 && invalid > 0));

    // Encode.
    if (model.outputLength <= 0)
        return;
    QVERIFY2(Matiec::compileDriver(matiec, work.path(), encodeDriver(model), &exe, &error), qPrintable(error));
    QVector<QByteArray> expectedOut;
    feed.clear();
    for (int round = 0; round < rounds; ++round) {
        // Output bytes that no frame covers are expected as 0xFF, whereas the status bytes start
        // at 0 and gain only the bits of frames marked to send.
        QByteArray expected(int(model.outputLength), char(0xFF));
        for (int64_t j = 0; j < model.statusBytes; ++j)
            expected[int(model.outputStatusOffset + j)] = 0;
        QByteArray line = "1";
        for (const Plc::Frame &f : model.send) {
            if (!f.sendBit.isEmpty()) {
                const bool send = rng.bounded(2) == 1;
                line += send ? " 1" : " 0";
                // Index 10 sets the mask 4 in the second status byte.
                if (send)
                    expected[int(model.outputStatusOffset + f.statusIndex / 8)] |= char(1 << (f.statusIndex % 8));
            }
            QByteArray frame(int(f.length), char(0xFF));
            // The signals are laid over this starting content: the random raw bytes handed to the
            // block if the frame takes them, otherwise all ones. Bits that no signal covers must
            // come out unchanged.
            if (f.hasRaw) {
                frame = randomBytes(rng, f.length);
                line += ' ' + frame.toHex(' ');
            }
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                // About one signal in ten is flagged as not available. Its value is still drawn
                // and sent, but the expected bits come from notAvailableRaw, so the flag has to
                // win over the value.
                const bool na = rng.bounded(10) == 0;
                const StEval::Value v = physicalToSend(rng, s);
                line += ' ' + valueText(v, s.type) + (na ? " 1" : " 0");
                const double physical = s.type == Plc::Type::Bool ? (v.bits ? 1.0 : 0.0) : v.asDouble();
                const uint64_t raw = na ? SignalCodec::notAvailableRaw(s.dbc) : SignalCodec::rawFromPhysical(s.dbc, physical);
                SignalCodec::insertRaw(s.dbc, raw, &frame);
            }
            // The frame replaces exactly as many bytes as it has, so the offsets of the other
            // frames and the status bytes stay put.
            expected.replace(int(f.offset), int(f.length), frame);
        }
        feed += line + '\n';
        expectedOut << expected.toHex(' ');
    }
    QVERIFY2(Matiec::runProcess(exe, {}, work.path(), feed, &out, &error), qPrintable(error));
    const QList<QByteArray> encoded = out.split('\n');
    // As with decode, the last line end adds an empty element, so only the first rounds entries
    // are compared.
    QVERIFY(encoded.size() >= rounds);
    for (int round = 0; round < rounds; ++round)
        QVERIFY2(encoded[round].trimmed() == expectedOut[round],
                 qPrintable(QStringLiteral("round %1:\n got      %2\n expected %3")
                                .arg(round)
                                .arg(QString::fromLatin1(encoded[round].trimmed()), QString::fromLatin1(expectedOut[round]))));
}

// Runs the test without a GUI application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlcMatiec)
#include "tst_plcmatiec.moc"
