// Diagnostic messages DM1/DM2: lamps, trouble codes in today's and the older
// SPN layouts, "no active faults", padding, and writing them back.
#include "Dm1.h"

#include <QRandomGenerator>
#include <QtTest>

Q_DECLARE_METATYPE(Dm1::SpnMethod)
Q_DECLARE_METATYPE(Dm1::Message)
Q_DECLARE_METATYPE(Dm1::Lamps)

namespace {

Dm1::TroubleCode code(uint32_t spn, int fmi, int oc, int cm = 0)
{
    Dm1::TroubleCode t;
    t.spn = spn;
    t.fmi = fmi;
    t.oc = oc;
    t.cm = cm;
    return t;
}

Dm1::Lamps lamps(int mil, int rsl, int awl, int pl, int milF, int rslF, int awlF, int plF)
{
    Dm1::Lamps l;
    l.mil = mil;
    l.rsl = rsl;
    l.awl = awl;
    l.pl = pl;
    l.milFlash = milF;
    l.rslFlash = rslF;
    l.awlFlash = awlF;
    l.plFlash = plF;
    return l;
}

Dm1::Message message(const Dm1::Lamps &l, const QVector<Dm1::TroubleCode> &codes)
{
    Dm1::Message m;
    m.lamps = l;
    m.codes = codes;
    return m;
}

QByteArray describe(const Dm1::Message &m)
{
    QByteArray s = QByteArray("lamps ") + QByteArray::number(m.lamps.mil) + QByteArray::number(m.lamps.rsl) +
                   QByteArray::number(m.lamps.awl) + QByteArray::number(m.lamps.pl) + '/' +
                   QByteArray::number(m.lamps.milFlash) + QByteArray::number(m.lamps.rslFlash) +
                   QByteArray::number(m.lamps.awlFlash) + QByteArray::number(m.lamps.plFlash);
    for (const auto &c : m.codes)
        s += " [" + QByteArray::number(c.spn) + ' ' + QByteArray::number(c.fmi) + ' ' + QByteArray::number(c.oc) +
             " cm" + QByteArray::number(c.cm) + ']';
    return s;
}

} // namespace

class TestDm1 : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void lampBits_data();
    void lampBits();
    void shortPayload();
    void encode_data();
    void encode();
    void roundTrip();
    void fmiTexts();
    void lampTexts_data();
    void lampTexts();
    void largestSpn();
};

void TestDm1::decode_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Dm1::SpnMethod>("older");
    QTest::addColumn<Dm1::Message>("expected");

    using M = Dm1::SpnMethod;
    const Dm1::Lamps amberOn = lamps(0, 0, 1, 0, 3, 3, 3, 3);
    QTest::newRow("one code, version 4")
        << QByteArray::fromHex("04FF 6400 0105 FFFF") << M::Version1 << message(amberOn, {code(100, 1, 5)});
    QTest::newRow("SPN high bits, OC not available")
        << QByteArray::fromHex("04FF 00F0 E37F FFFF") << M::Version1 << message(amberOn, {code(520192, 3, 127)});
    QTest::newRow("three codes, transport sized")
        << QByteArray::fromHex("5000 6400 0105 00F0 E37F F9A7 6901")
        << M::Version1
        << message(lamps(1, 1, 0, 0, 0, 0, 0, 0), {code(100, 1, 5), code(520192, 3, 127), code(0x3A7F9, 9, 1)});
    QTest::newRow("no active faults") << QByteArray::fromHex("00FF 0000 0000 FFFF") << M::Version1
                                      << message(lamps(0, 0, 0, 0, 3, 3, 3, 3), {});
    QTest::newRow("no active faults, 6 bytes") << QByteArray::fromHex("0000 0000 0000") << M::Version1
                                               << message(lamps(0, 0, 0, 0, 0, 0, 0, 0), {});
    QTest::newRow("padding after the codes")
        << QByteArray::fromHex("04FF 6400 0105 00F0 E37F FFFF FFFF FFFF") << M::Version1
        << message(amberOn, {code(100, 1, 5), code(520192, 3, 127)});
    QTest::newRow("a part code at the end is left out")
        << QByteArray::fromHex("04FF 6400 0105 00F0 E3") << M::Version1 << message(amberOn, {code(100, 1, 5)});
    // 0x3A7F9 written the older ways, FMI 9, OC 2, CM 1.
    QTest::newRow("version 1, most significant first")
        << QByteArray::fromHex("04FF 74FF 2982 FFFF") << M::Version1 << message(amberOn, {code(0x3A7F9, 9, 2, 1)});
    QTest::newRow("version 2, first bytes swapped")
        << QByteArray::fromHex("04FF FF74 2982 FFFF") << M::Version2 << message(amberOn, {code(0x3A7F9, 9, 2, 1)});
    QTest::newRow("version 3, as version 4")
        << QByteArray::fromHex("04FF F9A7 6982 FFFF") << M::Version3 << message(amberOn, {code(0x3A7F9, 9, 2, 1)});
    QTest::newRow("version 1 bytes read as version 2")
        << QByteArray::fromHex("04FF 74FF 2982 FFFF") << M::Version2
        << message(amberOn, {code((0xFFu << 11) | (0x74u << 3) | 1, 9, 2, 1)});
    QTest::newRow("CM 0 ignores the older method")
        << QByteArray::fromHex("04FF F9A7 6902 FFFF") << M::Version1 << message(amberOn, {code(0x3A7F9, 9, 2, 0)});
    QTest::newRow("mixed methods")
        << QByteArray::fromHex("04FF F9A7 6902 C246 9283")
        << M::Version1 << message(amberOn, {code(0x3A7F9, 9, 2, 0), code(0x61234, 18, 3, 1)});
}

void TestDm1::decode()
{
    QFETCH(QByteArray, payload);
    QFETCH(Dm1::SpnMethod, older);
    QFETCH(Dm1::Message, expected);
    Dm1::Message m;
    QVERIFY(Dm1::decode(payload, &m, older));
    QVERIFY2(m == expected, (describe(m) + " not " + describe(expected)).constData());
}

void TestDm1::lampBits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Dm1::Lamps>("expected");
    QTest::newRow("MIL on") << QByteArray::fromHex("4000") << lamps(1, 0, 0, 0, 0, 0, 0, 0);
    QTest::newRow("red stop on") << QByteArray::fromHex("1000") << lamps(0, 1, 0, 0, 0, 0, 0, 0);
    QTest::newRow("amber on") << QByteArray::fromHex("0400") << lamps(0, 0, 1, 0, 0, 0, 0, 0);
    QTest::newRow("protect on") << QByteArray::fromHex("0100") << lamps(0, 0, 0, 1, 0, 0, 0, 0);
    QTest::newRow("mixed states") << QByteArray::fromHex("E4") + QByteArray::fromHex("1B")
                                  << lamps(3, 2, 1, 0, 0, 1, 2, 3);
    QTest::newRow("MIL fast flash") << QByteArray::fromHex("4040") << lamps(1, 0, 0, 0, 1, 0, 0, 0);
    QTest::newRow("protect flash not available") << QByteArray::fromHex("0103") << lamps(0, 0, 0, 1, 0, 0, 0, 3);
}

void TestDm1::lampBits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Dm1::Lamps, expected);
    Dm1::Message m;
    QVERIFY(Dm1::decode(bytes + QByteArray::fromHex("000000000000"), &m));
    QVERIFY(m.lamps == expected);
    QVERIFY(m.codes.isEmpty());
    // And written back to the same two bytes.
    QCOMPARE(Dm1::encode(m).left(2).toHex(), bytes.toHex());
}

void TestDm1::shortPayload()
{
    const QByteArray full = QByteArray::fromHex("04FF64000105FFFF");
    for (int n = 0; n < 6; ++n) {
        Dm1::Message m;
        m.codes.append(code(1, 1, 1)); // cleared on refusal
        QVERIFY2(!Dm1::decode(full.left(n), &m), qPrintable(QString::number(n)));
        QVERIFY(m.codes.isEmpty());
    }
    Dm1::Message m;
    QVERIFY(Dm1::decode(full.left(6), &m));
    QCOMPARE(m.codes.size(), 1);
}

void TestDm1::encode_data()
{
    QTest::addColumn<Dm1::Message>("message");
    QTest::addColumn<Dm1::SpnMethod>("method");
    QTest::addColumn<QByteArray>("payload");

    using M = Dm1::SpnMethod;
    const Dm1::Lamps amberOn = lamps(0, 0, 1, 0, 3, 3, 3, 3);
    QTest::newRow("no active faults") << message(lamps(0, 0, 0, 0, 3, 3, 3, 3), {}) << M::Version4
                                      << QByteArray::fromHex("00FF00000000FFFF");
    QTest::newRow("one code padded") << message(amberOn, {code(100, 1, 5)}) << M::Version4
                                     << QByteArray::fromHex("04FF64000105FFFF");
    QTest::newRow("three codes unpadded")
        << message(lamps(1, 1, 0, 0, 0, 0, 0, 0), {code(100, 1, 5), code(520192, 3, 127), code(0x3A7F9, 9, 1)})
        << M::Version4 << QByteArray::fromHex("50006400010500F0E37FF9A76901");
    QTest::newRow("version 1 sets CM") << message(amberOn, {code(0x3A7F9, 9, 2)}) << M::Version1
                                       << QByteArray::fromHex("04FF74FF2982FFFF");
    QTest::newRow("version 2") << message(amberOn, {code(0x3A7F9, 9, 2)}) << M::Version2
                               << QByteArray::fromHex("04FFFF742982FFFF");
    QTest::newRow("version 3") << message(amberOn, {code(0x3A7F9, 9, 2)}) << M::Version3
                               << QByteArray::fromHex("04FFF9A76982FFFF");
    QTest::newRow("version 4 clears the code's CM") << message(amberOn, {code(0x3A7F9, 9, 2, 1)}) << M::Version4
                                                    << QByteArray::fromHex("04FFF9A76902FFFF");
    QTest::newRow("fields cut to their bits") << message(lamps(5, 0, 0, 0, 0, 0, 0, 4), {code(0xFFFFF, 33, 129)})
                                              << M::Version4 << QByteArray::fromHex("4000FFFFE101FFFF");
}

void TestDm1::encode()
{
    QFETCH(Dm1::Message, message);
    QFETCH(Dm1::SpnMethod, method);
    QFETCH(QByteArray, payload);
    QCOMPARE(Dm1::encode(message, method).toHex(), payload.toHex());
}

// Random messages written in each method and read again with it.
void TestDm1::roundTrip()
{
    QRandomGenerator rng(1939);
    const Dm1::SpnMethod methods[] = {Dm1::SpnMethod::Version4, Dm1::SpnMethod::Version1, Dm1::SpnMethod::Version2,
                                      Dm1::SpnMethod::Version3};
    for (int n = 0; n < 2000; ++n) {
        const Dm1::SpnMethod method = methods[rng.bounded(4)];
        const int cm = method == Dm1::SpnMethod::Version4 ? 0 : 1;
        Dm1::Message m;
        m.lamps = lamps(rng.bounded(4), rng.bounded(4), rng.bounded(4), rng.bounded(4), rng.bounded(4),
                        rng.bounded(4), rng.bounded(4), rng.bounded(4));
        const int count = rng.bounded(12);
        for (int i = 0; i < count; ++i) {
            // SPN 0 and all-ones codes stand for "none" and padding.
            const uint32_t spn = 1 + rng.bounded(0x7FFFE);
            m.codes.append(code(spn, rng.bounded(32), rng.bounded(128), cm));
        }
        const QByteArray payload = Dm1::encode(m, method);
        QCOMPARE(payload.size(), std::max(8, 2 + 4 * int(std::max(1, count))));
        Dm1::Message back;
        QVERIFY(Dm1::decode(payload, &back, method == Dm1::SpnMethod::Version4 ? Dm1::SpnMethod::Version1 : method));
        QVERIFY2(back == m, (describe(back) + " not " + describe(m)).constData());
    }
}

void TestDm1::fmiTexts()
{
    QCOMPARE(Dm1::fmiText(3), QStringLiteral("Voltage above normal or shorted to a high source"));
    for (int fmi = 0; fmi <= 31; ++fmi)
        QVERIFY(!Dm1::fmiText(fmi).isEmpty());
    QVERIFY(Dm1::fmiText(-1).isEmpty());
    QVERIFY(Dm1::fmiText(32).isEmpty());
}

void TestDm1::lampTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("flash");
    QTest::addColumn<QString>("text");
    QTest::newRow("off") << 0 << 3 << "off";
    QTest::newRow("off, flash bits ignored") << 0 << 0 << "off";
    QTest::newRow("on, steady") << 1 << 3 << "on";
    QTest::newRow("on, slow") << 1 << 0 << "on, slow flash";
    QTest::newRow("on, fast") << 1 << 1 << "on, fast flash";
    QTest::newRow("on, flash in error") << 1 << 2 << "on";
    QTest::newRow("error") << 2 << 0 << "error";
    QTest::newRow("not available") << 3 << 3 << "n/a";
}

void TestDm1::lampTexts()
{
    QFETCH(int, state);
    QFETCH(int, flash);
    QFETCH(QString, text);
    QCOMPARE(Dm1::lampText(state, flash), text);
}

// The largest SPN goes through both ways whole; one more wraps to 0.
void TestDm1::largestSpn()
{
    Dm1::Message m;
    Dm1::TroubleCode c;
    c.spn = Dm1::kMaxSpn;
    c.fmi = 31;
    c.oc = 1;
    m.codes << c;
    Dm1::Message back;
    QVERIFY(Dm1::decode(Dm1::encode(m), &back));
    QCOMPARE(back.codes.size(), 1);
    QCOMPARE(back.codes[0].spn, Dm1::kMaxSpn);
    m.codes[0].spn = Dm1::kMaxSpn + 1;
    QVERIFY(Dm1::decode(Dm1::encode(m), &back));
    QCOMPARE(back.codes.value(0).spn, 0u);
}

QTEST_APPLESS_MAIN(TestDm1)
#include "tst_dm1.moc"
