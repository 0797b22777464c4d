// DM1 and DM2 rows into the PLC: the generated decode block (run in the
// test interpreter for the IEC text and SCL, and compiled by matiec where
// it is built) gives the lamps, the number of codes and each code as
// j1939/Dm1 decodes the same bytes, for every older SPN layout.
#include "Dm1.h"
#include "Matiec.h"
#include "OutputsFixture.h"
#include "PlcExport.h"
#include "StEval.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace OutputsFixture;

namespace {

Plc::Options testOptions()
{
    Plc::Options o;
    o.projectName = QStringLiteral("Demo");
    o.date = QDate(2026, 1, 15);
    o.programVersion = QStringLiteral("1.0-test");
    return o;
}

// A DM1 single frame, a DM2 over the transport protocol (26 bytes: six
// codes), and a DM1 whose window starts after the lamps.
void dmProject(const Project &p)
{
    p.receive({receiveRow(QStringLiteral("0"), QStringLiteral("65226"), QStringLiteral("0"), QStringLiteral("N"), QString(),
                          QString(), QStringLiteral("N"), QStringLiteral("N"), QString(), QStringLiteral("Engine DM1")),
               receiveRow(QStringLiteral("0"), QStringLiteral("65227"), QStringLiteral("0"), QStringLiteral("Y"),
                          QStringLiteral("1"), QStringLiteral("26"), QStringLiteral("N"), QStringLiteral("N"), QString(),
                          QStringLiteral("Engine DM2")),
               receiveRow(QStringLiteral("0"), QStringLiteral("65226"), QStringLiteral("3"), QStringLiteral("Y"),
                          QStringLiteral("3"), QStringLiteral("10"))});
    p.send({});
    p.parGen(false, false);
}

Dm1::SpnMethod methodOf(int older)
{
    switch (older) {
    case 2: return Dm1::SpnMethod::Version2;
    case 3: return Dm1::SpnMethod::Version3;
    default: return Dm1::SpnMethod::Version1;
    }
}

QByteArray fitted(QByteArray payload, int64_t n)
{
    payload = payload.left(int(n));
    if (payload.size() < n)
        payload.append(int(n - payload.size()), char(0xFF));
    return payload;
}

// Codes sent in one layout and another: the CM bit of each tells.
QByteArray mixed(const Dm1::Lamps &lamps, const QVector<Dm1::TroubleCode> &codes, Dm1::SpnMethod older)
{
    QByteArray out;
    for (int i = 0; i < codes.size(); ++i) {
        Dm1::Message m;
        m.lamps = lamps;
        m.codes = {codes[i]};
        const QByteArray one = Dm1::encode(m, i % 2 ? older : Dm1::SpnMethod::Version4);
        if (out.isEmpty())
            out = one.left(2);
        out += one.mid(2, 4);
    }
    return out;
}

struct Case {
    QByteArray dm1, dm2; // the rows' bytes
};

QVector<Case> cases(int older)
{
    QVector<Case> list;
    Dm1::Message none;
    none.lamps = {0, 0, 0, 0, 3, 3, 3, 3};
    Dm1::Message one;
    one.lamps = {1, 0, 2, 3, 0, 1, 0, 2};
    one.codes = {{520192, 3, 7, 0}};
    Dm1::Message big;
    big.lamps = {1, 1, 1, 1, 0, 0, 0, 0};
    big.codes = {{65536, 31, 126, 0}, {524287, 0, 127, 0}, {100, 5, 1, 0}, {0x4ABCD, 12, 0, 0}, {190, 2, 3, 0}, {65535, 9, 2, 0}};
    // No active faults, a single code above 65535, six codes over BAM.
    list.append({Dm1::encode(none), fitted(Dm1::encode(none), 26)});
    list.append({Dm1::encode(one), fitted(Dm1::encode(big), 26)});
    // Codes with the CM bit in the older layout, alternating with today's.
    list.append({Dm1::encode(one, methodOf(older)), fitted(mixed(big.lamps, big.codes, methodOf(older)), 26)});
    // Zero and padding codes between real ones, and a transfer cut short.
    QByteArray gaps = fitted(Dm1::encode(big), 26);
    gaps.replace(6, 4, QByteArray(4, '\0'));
    gaps.replace(14, 4, QByteArray(4, char(0xFF)));
    list.append({Dm1::encode(one), gaps});
    QRandomGenerator rng(73 + quint32(older));
    for (int i = 0; i < 200; ++i) {
        QByteArray a(8, '\0'), b(26, '\0');
        for (char &c : a)
            c = char(rng.bounded(256));
        for (char &c : b)
            c = char(rng.bounded(4) == 0 ? 0 : rng.bounded(256));
        list.append({a, b});
    }
    return list;
}

// What the PLC must show for a row's bytes, as "name value" pairs in the
// structure's order.
QStringList expected(const QByteArray &bytes, int codeSlots, int older)
{
    Dm1::Message m;
    QStringList out;
    if (!Dm1::decode(bytes, &m, methodOf(older)))
        return {QStringLiteral("undecodable")};
    const Dm1::Lamps &l = m.lamps;
    for (int v : {l.mil, l.rsl, l.awl, l.pl, l.milFlash, l.rslFlash, l.awlFlash, l.plFlash})
        out << QString::number(v);
    out << QString::number(m.codes.size()) << (m.codes.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
    for (int k = 0; k < codeSlots; ++k) {
        const Dm1::TroubleCode t = k < m.codes.size() ? m.codes[k] : Dm1::TroubleCode();
        out << QStringLiteral("%1/%2/%3/%4").arg(t.spn).arg(t.fmi).arg(t.oc).arg(t.cm);
    }
    return out;
}

QStringList shown(const StEval::Machine &machine, const Plc::Frame &f)
{
    QStringList out;
    for (const QString &lamp : Plc::DiagnosticNames::lamps())
        out << QString::number(machine.get(f.name + QLatin1Char('.') + lamp).bits);
    out << QString::number(machine.get(f.name + QStringLiteral(".CodeCount")).bits)
        << QString::number(machine.get(f.name + QStringLiteral(".NoActiveFaults")).bits);
    for (int k = 1; k <= f.diagnostic.codeSlots; ++k) {
        const QString rec = QStringLiteral("%1.Codes[%2].").arg(f.name).arg(k);
        out << QStringLiteral("%1/%2/%3/%4")
                   .arg(machine.get(rec + QStringLiteral("SPN")).bits)
                   .arg(machine.get(rec + QStringLiteral("FMI")).bits)
                   .arg(machine.get(rec + QStringLiteral("OC")).bits)
                   .arg(machine.get(rec + QStringLiteral("CM")).bits);
    }
    return out;
}

} // namespace

class TestPlcDm : public QObject
{
    Q_OBJECT
private slots:
    void model();
    void agreesWithDm1_data();
    void agreesWithDm1();
    void compiledAgreesWithDm1_data();
    void compiledAgreesWithDm1();
};

// Which rows are decoded, their code slots, the names in all three formats.
void TestPlcDm::model()
{
    Project p;
    dmProject(p);
    ProjectDocuments docs(p.ws);
    Plc::Model m;
    QString error;
    QVERIFY2(Plc::buildModel(docs, p.dir, testOptions(), &m, &error), qPrintable(error));
    QCOMPARE(m.receive.size(), 3);
    QVERIFY(m.receive[0].diagnostic.decoded && !m.receive[0].diagnostic.dm2);
    QCOMPARE(m.receive[0].diagnostic.codeSlots, 1);
    QVERIFY(m.receive[1].diagnostic.decoded && m.receive[1].diagnostic.dm2);
    QCOMPARE(m.receive[1].diagnostic.codeSlots, 6);
    QVERIFY(!m.receive[2].diagnostic.decoded);
    QVERIFY2(m.receive[2].diagnostic.why.contains(QLatin1String("after the lamps")), qPrintable(m.receive[2].diagnostic.why));
    const QString st = QString::fromUtf8(Plc::writeSt(m));
    QVERIFY(st.contains(QLatin1String("Codes : ARRAY [1..6] OF Demo_TroubleCode;")));
    QVERIFY(st.contains(QLatin1String("OlderSpnMethod : USINT := 1;")));
    QVERIFY(st.contains(m.receive[2].diagnostic.why));
    const QString scl = QString::fromUtf8(Plc::writeScl(m));
    QVERIFY(scl.contains(QLatin1String("Codes : Array[1..6] of \"Demo_TroubleCode\";")));
    const QString xml = QString::fromUtf8(Plc::writePlcOpen(m));
    QVERIFY(xml.contains(QLatin1String("<dataType name=\"Demo_TroubleCode\">")));
    QVERIFY(xml.contains(QLatin1String("<simpleValue value=\"1\"/>")));
}

void TestPlcDm::agreesWithDm1_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("older"); // 0: OlderSpnMethod left at its initial value
    for (const char *f : {"st", "scl"})
        for (int older : {0, 1, 2, 3})
            QTest::newRow(qPrintable(QStringLiteral("%1, older method %2").arg(QLatin1String(f)).arg(older)))
                << QString::fromLatin1(f) << older;
}

void TestPlcDm::agreesWithDm1()
{
    QFETCH(QString, format);
    QFETCH(int, older);
    Project p;
    dmProject(p);
    ProjectDocuments docs(p.ws);
    Plc::Model m;
    QString error;
    QVERIFY2(Plc::buildModel(docs, p.dir, testOptions(), &m, &error), qPrintable(error));
    Plc::Format fmt;
    Plc::formatFromName(format, &fmt);
    StEval::Machine machine(QString::fromUtf8(Plc::write(m, fmt)));
    if (older > 0)
        machine.set(m.olderSpnMethod, StEval::make(QStringLiteral("USINT"), uint64_t(older)));
    int withCodes = 0;
    for (const Case &c : cases(older)) {
        QByteArray input(int(m.inputLength), char(0x5A));
        input.replace(int(m.receive[0].offset), 8, c.dm1);
        input.replace(int(m.receive[1].offset), 26, c.dm2);
        for (int i = 0; i < input.size(); ++i)
            machine.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(input[i])));
        try {
            machine.run(m.decodeBlock);
        } catch (const StEval::Error &e) {
            QFAIL(e.what());
        }
        for (int r = 0; r < 2; ++r) {
            const Plc::Frame &f = m.receive[r];
            const QByteArray bytes = r == 0 ? c.dm1 : c.dm2;
            const QStringList want = expected(bytes, f.diagnostic.codeSlots, older);
            QCOMPARE(shown(machine, f).join(QLatin1Char(' ')), want.join(QLatin1Char(' ')));
            withCodes += want.at(8) != QLatin1String("0") ? 1 : 0;
        }
    }
    QVERIFY(withCodes > 10);
}

void TestPlcDm::compiledAgreesWithDm1_data()
{
    QTest::addColumn<int>("older");
    for (int older : {0, 1, 2, 3})
        QTest::newRow(qPrintable(QStringLiteral("older method %1").arg(older))) << older;
}

// The same through matiec: the driver sets the method (or leaves it at
// its initial value), the input bytes, and prints the rows' fields.
void TestPlcDm::compiledAgreesWithDm1()
{
    QFETCH(int, older);
    QString why;
    const QString matiec = Matiec::folder(&why);
    if (matiec.isEmpty())
        QSKIP(qPrintable(why));
    Project p;
    dmProject(p);
    ProjectDocuments docs(p.ws);
    Plc::Model m;
    QString error;
    QVERIFY2(Plc::buildModel(docs, p.dir, testOptions(), &m, &error), qPrintable(error));
    QTemporaryDir work;
    QVERIFY2(Matiec::compileSt(matiec, work.path(), Plc::writeSt(m), &error), qPrintable(error));
    const QByteArray block = m.decodeBlock.toUpper().toLatin1();
    QByteArray d = Matiec::driverHead();
    d += "int main(void) {\n  static " + block + " d;\n  unsigned v;\n  " + block + "_init__(&d, 0);\n";
    if (older > 0)
        d += "  d.OLDERSPNMETHOD.value = " + QByteArray::number(older) + ";\n";
    d += "  for (;;) {\n    if (scanf(\"%u\", &v) != 1) return 0;\n";
    d += "    for (int i = 0; i < " + QByteArray::number(qlonglong(m.inputLength)) +
         "; ++i) { if (scanf(\"%x\", &v) != 1) return 1; d.INPUTDATA.value.table[i] = (BYTE)v; }\n";
    d += "    " + block + "_body__(&d);\n";
    for (int r = 0; r < 2; ++r) {
        const Plc::Frame &f = m.receive[r];
        const QByteArray base = "d." + f.name.toUpper().toLatin1() + ".value.";
        for (const QString &lamp : Plc::DiagnosticNames::lamps())
            d += "    printf(\"%u \", (unsigned)" + base + lamp.toUpper().toLatin1() + ");\n";
        d += "    printf(\"%u %u \", (unsigned)" + base + "CODECOUNT, (unsigned)" + base + "NOACTIVEFAULTS);\n";
        d += "    for (int k = 0; k < " + QByteArray::number(f.diagnostic.codeSlots) + "; ++k) printf(\"%u/%u/%u/%u \", (unsigned)" +
             base + "CODES.table[k].SPN, (unsigned)" + base + "CODES.table[k].FMI, (unsigned)" + base +
             "CODES.table[k].OC, (unsigned)" + base + "CODES.table[k].CM);\n";
        d += "    printf(\"| \");\n";
    }
    d += "    printf(\"\\n\");\n  }\n}\n";
    QString exe;
    QVERIFY2(Matiec::compileDriver(matiec, work.path(), d, &exe, &error), qPrintable(error));
    const QVector<Case> list = cases(older);
    QByteArray feed;
    for (const Case &c : list) {
        QByteArray input(int(m.inputLength), char(0x5A));
        input.replace(int(m.receive[0].offset), 8, c.dm1);
        input.replace(int(m.receive[1].offset), 26, c.dm2);
        feed += "1 " + input.toHex(' ') + '\n';
    }
    QByteArray out;
    QVERIFY2(Matiec::runProcess(exe, {}, work.path(), feed, &out, &error), qPrintable(error));
    const QList<QByteArray> lines = out.split('\n');
    QVERIFY(lines.size() >= list.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString want = expected(list[i].dm1, m.receive[0].diagnostic.codeSlots, older).join(QLatin1Char(' ')) +
                             QStringLiteral(" | ") +
                             expected(list[i].dm2, m.receive[1].diagnostic.codeSlots, older).join(QLatin1Char(' ')) +
                             QStringLiteral(" |");
        QCOMPARE(QString::fromLatin1(lines[i].trimmed()), want);
    }
}

QTEST_GUILESS_MAIN(TestPlcDm)
#include "tst_plcdm.moc"
