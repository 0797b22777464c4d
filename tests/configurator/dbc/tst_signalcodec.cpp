// A DBC signal's value in message bytes: gathering the raw bits in both byte
// orders, reading them as the signal's type, judging the value, and writing
// it back.
#include "SignalCodec.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <iterator>
#include <limits>

using SignalCodec::Validity;
Q_DECLARE_METATYPE(Dbc::ByteOrder)
Q_DECLARE_METATYPE(Dbc::ValueType)
Q_DECLARE_METATYPE(SignalCodec::Validity)

namespace {

Dbc::Signal sig(Dbc::ByteOrder order, int start, int length, Dbc::ValueType type = Dbc::ValueType::Unsigned,
                double factor = 1, double offset = 0, double min = 0, double max = 0)
{
    Dbc::Signal s;
    s.name = QStringLiteral("S");
    s.byteOrder = order;
    s.startBit = start;
    s.length = length;
    s.valueType = type;
    s.factor = factor;
    s.offset = offset;
    s.minimum = min;
    s.maximum = max;
    return s;
}

constexpr auto Intel = Dbc::ByteOrder::Intel;
constexpr auto Motorola = Dbc::ByteOrder::Motorola;

// The DBC rule read directly, one bit at a time. Little endian: bit i of the
// value is message bit start + i. Big endian: the message is a stream of
// bits, each byte from bit 7 down; the start bit is the value's most
// significant bit and the rest follow it in the stream.
QVector<int> referencePositions(Dbc::ByteOrder order, int start, int length)
{
    QVector<int> lsbFirst;
    if (order == Intel) {
        for (int i = 0; i < length; ++i)
            lsbFirst << start + i;
        return lsbFirst;
    }
    const int msbInStream = (start / 8) * 8 + (7 - start % 8);
    for (int k = msbInStream + length - 1; k >= msbInStream; --k)
        lsbFirst << (k / 8) * 8 + (7 - k % 8);
    return lsbFirst;
}

bool referenceExtract(Dbc::ByteOrder order, int start, int length, const QByteArray &bytes, uint64_t *raw)
{
    *raw = 0;
    const QVector<int> pos = referencePositions(order, start, length);
    for (int i = 0; i < pos.size(); ++i) {
        const int byte = pos[i] / 8, bit = pos[i] % 8;
        if (byte >= bytes.size()) {
            *raw = 0;
            return false;
        }
        if ((uint8_t(bytes[byte]) >> bit) & 1)
            *raw |= uint64_t(1) << i;
    }
    return true;
}

QByteArray randomBytes(QRandomGenerator &rng, int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

// A start bit that keeps the whole signal inside `bytes` bytes.
int randomStart(QRandomGenerator &rng, Dbc::ByteOrder order, int length, int bytes)
{
    const int bits = bytes * 8;
    if (order == Intel)
        return rng.bounded(bits - length + 1);
    // Stream position of the most significant bit, then back to a bit number.
    const int msbInStream = rng.bounded(bits - length + 1);
    return (msbInStream / 8) * 8 + (7 - msbInStream % 8);
}

uint64_t mask(int length)
{
    return length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
}

Dbc::Message muxMessage()
{
    Dbc::Message m;
    m.name() = QStringLiteral("MUX");
    m.length = 8;
    Dbc::Signal sel = sig(Intel, 0, 8);
    sel.name = QStringLiteral("Selector");
    sel.multiplex = QStringLiteral("M");
    Dbc::Signal a = sig(Intel, 8, 16);
    a.name = QStringLiteral("A");
    a.multiplex = QStringLiteral("m1");
    Dbc::Signal b = sig(Motorola, 23, 16);
    b.name = QStringLiteral("B");
    b.multiplex = QStringLiteral("m2");
    Dbc::Signal plain = sig(Intel, 40, 8);
    plain.name = QStringLiteral("Plain");
    Dbc::Signal both = sig(Intel, 48, 8);
    both.name = QStringLiteral("Both");
    both.multiplex = QStringLiteral("m10M"); // selected by 10, selecting others
    m.signalList = {sel, a, b, plain, both};
    return m;
}

} // namespace

class TestSignalCodec : public QObject
{
    Q_OBJECT
private slots:
    void extract_data();
    void extract();
    void randomAgainstReference();
    void readAsType_data();
    void readAsType();
    void validity_data();
    void validity();
    void multiplex_data();
    void multiplex();
    void extendedMultiplex_data();
    void extendedMultiplex();
    void encode_data();
    void encode();
    void roundTrip();
    void insertKeepsOtherBits();
};

void TestSignalCodec::extract_data()
{
    QTest::addColumn<Dbc::ByteOrder>("order");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("raw");

    const QByteArray b = QByteArray::fromHex("3CA5960FE15A7788");
    QTest::newRow("intel 1 bit in byte 1") << Intel << 13 << 1 << b << true << quint64(1);
    QTest::newRow("intel 2 bits across bytes") << Intel << 7 << 2 << QByteArray::fromHex("8001") << true << quint64(3);
    QTest::newRow("intel 8 bits aligned") << Intel << 0 << 8 << b << true << quint64(0x3C);
    QTest::newRow("intel 12 bits at bit 3") << Intel << 3 << 12 << QByteArray::fromHex("A85B") << true << quint64(0xB75);
    QTest::newRow("intel 12 bits at bit 3 of 8") << Intel << 3 << 12 << b << true << quint64(0x4A7);
    QTest::newRow("intel 16 bits") << Intel << 8 << 16 << QByteArray::fromHex("003412") << true << quint64(0x1234);
    QTest::newRow("intel 32 bits at bit 5") << Intel << 5 << 32 << b << true << quint64(0x87CB529);
    QTest::newRow("intel 64 bits") << Intel << 0 << 64 << QByteArray::fromHex("0102030405060708") << true
                                   << quint64(0x0807060504030201ull);
    QTest::newRow("motorola 1 bit in byte 1") << Motorola << 13 << 1 << b << true << quint64(1);
    QTest::newRow("motorola 2 bits across bytes") << Motorola << 0 << 2 << b << true << quint64(1);
    QTest::newRow("motorola 2 bits in a byte") << Motorola << 4 << 2 << QByteArray::fromHex("18") << true << quint64(3);
    QTest::newRow("motorola 8 bits aligned") << Motorola << 7 << 8 << b << true << quint64(0x3C);
    QTest::newRow("motorola 12 bits at bit 3") << Motorola << 3 << 12 << b << true << quint64(0xCA5);
    QTest::newRow("motorola 16 bits") << Motorola << 7 << 16 << QByteArray::fromHex("1234") << true << quint64(0x1234);
    QTest::newRow("motorola 32 bits at bit 21") << Motorola << 21 << 32 << b << true << quint64(0x583F8569);
    QTest::newRow("motorola 64 bits") << Motorola << 7 << 64 << QByteArray::fromHex("0102030405060708") << true
                                      << quint64(0x0102030405060708ull);
    QTest::newRow("intel past the end") << Intel << 60 << 8 << b << false << quint64(0);
    QTest::newRow("intel last bit missing") << Intel << 1 << 8 << QByteArray::fromHex("FF") << false << quint64(0);
    QTest::newRow("motorola into a missing byte") << Motorola << 63 << 16 << b << false << quint64(0);
    QTest::newRow("motorola no bytes") << Motorola << 7 << 8 << QByteArray() << false << quint64(0);
    QTest::newRow("length 0") << Intel << 0 << 0 << b << false << quint64(0);
    QTest::newRow("length 65") << Intel << 0 << 65 << (b + b) << false << quint64(0);
}

void TestSignalCodec::extract()
{
    QFETCH(Dbc::ByteOrder, order);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(quint64, raw);
    const Dbc::Signal s = sig(order, start, length);
    uint64_t got = 12345;
    QCOMPARE(SignalCodec::extractRaw(s, bytes, &got), ok);
    QCOMPARE(quint64(got), raw);
    if (length >= 1 && length <= 64) {
        uint64_t ref = 0;
        QCOMPARE(referenceExtract(order, start, length, bytes, &ref), ok);
        QCOMPARE(quint64(ref), raw);
        QCOMPARE(SignalCodec::bitPositions(s), referencePositions(order, start, length));
    }
    if (ok)
        QCOMPARE(SignalCodec::validity(Dbc::Message(), s, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                       int(bytes.size())) != Validity::Missing,
                 true);
}

// Many signals at random places in random bytes, each read both ways, and
// written back into other random bytes.
void TestSignalCodec::randomAgainstReference()
{
    QRandomGenerator rng(20261219);
    for (int n = 0; n < 5000; ++n) {
        const Dbc::ByteOrder order = rng.bounded(2) ? Intel : Motorola;
        const int length = 1 + rng.bounded(64);
        const int size = 1 + rng.bounded(16);
        const int sizeNeeded = (length + 7) / 8;
        // Mostly inside, sometimes reaching past the bytes given.
        const int place = std::max(size, sizeNeeded) + (rng.bounded(4) == 0 ? 1 : 0);
        const int start = randomStart(rng, order, length, place);
        const QByteArray bytes = randomBytes(rng, size);
        const Dbc::Signal s = sig(order, start, length);
        const QByteArray what = QStringLiteral("%1 start %2 length %3 size %4")
                                    .arg(order == Intel ? "intel" : "motorola")
                                    .arg(start)
                                    .arg(length)
                                    .arg(size)
                                    .toUtf8();
        uint64_t got = 0, ref = 0;
        const bool okRef = referenceExtract(order, start, length, bytes, &ref);
        QVERIFY2(SignalCodec::extractRaw(s, bytes, &got) == okRef, what.constData());
        QVERIFY2(got == ref, what.constData());
        QVERIFY2(SignalCodec::bitPositions(s) == referencePositions(order, start, length), what.constData());

        // Writing: the reference reads what was written, every other bit
        // stays, bits past the end are left out.
        const uint64_t value = (uint64_t(rng.generate()) << 32 | rng.generate()) & mask(length);
        QByteArray target = randomBytes(rng, size);
        const QByteArray before = target;
        SignalCodec::insertRaw(s, value, &target);
        QByteArray expected = before;
        const QVector<int> pos = referencePositions(order, start, length);
        for (int i = 0; i < pos.size(); ++i) {
            const int byte = pos[i] / 8, bit = pos[i] % 8;
            if (byte >= size)
                continue;
            expected[byte] = char((uint8_t(expected[byte]) & ~(1 << bit)) | (((value >> i) & 1) << bit));
        }
        QVERIFY2(target == expected, (what + " wrote " + target.toHex() + " not " + expected.toHex()).constData());
    }
}

void TestSignalCodec::readAsType_data()
{
    QTest::addColumn<Dbc::Signal>("signal");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<double>("physical");

    using T = Dbc::ValueType;
    QTest::newRow("unsigned 12") << sig(Intel, 4, 12, T::Unsigned, 0.5, -10) << QByteArray::fromHex("F0FF") << 4095.0
                                 << "4095" << 2037.5;
    QTest::newRow("signed 12 all ones") << sig(Intel, 4, 12, T::Signed, 0.5, -10) << QByteArray::fromHex("F0FF")
                                        << -1.0 << "-1" << -10.5;
    QTest::newRow("signed 12 lowest") << sig(Intel, 4, 12, T::Signed) << QByteArray::fromHex("0080") << -2048.0
                                      << "-2048" << -2048.0;
    QTest::newRow("signed 12 highest") << sig(Intel, 4, 12, T::Signed) << QByteArray::fromHex("F07F") << 2047.0
                                       << "2047" << 2047.0;
    QTest::newRow("signed motorola 12 across bytes") << sig(Motorola, 3, 12, T::Signed) << QByteArray::fromHex("0F FE")
                                                     << -2.0 << "-2" << -2.0;
    QTest::newRow("signed 2") << sig(Intel, 6, 2, T::Signed) << QByteArray::fromHex("80") << -2.0 << "-2" << -2.0;
    QTest::newRow("signed 1") << sig(Intel, 0, 1, T::Signed) << QByteArray::fromHex("01") << -1.0 << "-1" << -1.0;
    QTest::newRow("signed 64 lowest") << sig(Intel, 0, 64, T::Signed) << QByteArray::fromHex("0000000000000080")
                                      << -9223372036854775808.0 << "-9223372036854775808" << -9223372036854775808.0;
    QTest::newRow("unsigned 64 highest") << sig(Intel, 0, 64) << QByteArray::fromHex("FFFFFFFFFFFFFFFF")
                                         << 18446744073709551615.0 << "18446744073709551615" << 18446744073709551615.0;
    QTest::newRow("float intel") << sig(Intel, 0, 32, T::Float, 2, 1) << QByteArray::fromHex("0000C03F") << 1.5
                                 << "1069547520" << 4.0;
    QTest::newRow("float motorola") << sig(Motorola, 7, 32, T::Float) << QByteArray::fromHex("3FC00000") << 1.5
                                    << "1069547520" << 1.5;
    QTest::newRow("double intel at byte 1") << sig(Intel, 8, 64, T::Double, 1, 0.25)
                                            << QByteArray::fromHex("AA00000000000002C0") << -2.25
                                            << "13835621005235585024" << -2.0;
    QTest::newRow("double motorola") << sig(Motorola, 7, 64, T::Double) << QByteArray::fromHex("C002000000000000")
                                     << -2.25 << "13835621005235585024" << -2.25;
}

void TestSignalCodec::readAsType()
{
    QFETCH(Dbc::Signal, signal);
    QFETCH(QByteArray, bytes);
    QFETCH(double, number);
    QFETCH(QString, rawText);
    QFETCH(double, physical);
    uint64_t raw = 0;
    QVERIFY(SignalCodec::extractRaw(signal, bytes, &raw));
    QCOMPARE(SignalCodec::rawAsNumber(signal, raw), number);
    QCOMPARE(SignalCodec::rawText(signal, raw), rawText);
    QCOMPARE(SignalCodec::physical(signal, raw), physical);
}

void TestSignalCodec::validity_data()
{
    QTest::addColumn<Dbc::Signal>("signal");
    QTest::addColumn<quint64>("raw");
    QTest::addColumn<Validity>("expected");

    using T = Dbc::ValueType;
    const struct {
        int length;
        quint64 raw;
        Validity v;
    } ranges[] = {
        {8, 0xFF, Validity::NotAvailable},
        {8, 0xFE, Validity::Error},
        {8, 0xFD, Validity::Valid},
        {16, 0xFFFF, Validity::NotAvailable},
        {16, 0xFF00, Validity::NotAvailable},
        {16, 0xFEFF, Validity::Error},
        {16, 0xFE00, Validity::Error},
        {16, 0xFDFF, Validity::Valid},
        {32, 0xFFFFFFFF, Validity::NotAvailable},
        {32, 0xFF000000, Validity::NotAvailable},
        {32, 0xFEFFFFFF, Validity::Error},
        {32, 0xFE000000, Validity::Error},
        {32, 0xFDFFFFFF, Validity::Valid},
        {2, 3, Validity::NotAvailable},
        {2, 2, Validity::Error},
        {2, 1, Validity::Valid},
        {1, 1, Validity::Valid},
        {4, 0xF, Validity::NotAvailable},
        {4, 0xE, Validity::Valid},
        {12, 0xFFF, Validity::NotAvailable},
        {12, 0xFFE, Validity::Valid},
        {24, 0xFFFFFF, Validity::NotAvailable},
        {24, 0xFEFFFF, Validity::Valid},
        {64, ~0ull, Validity::NotAvailable},
        {64, ~0ull - 1, Validity::Valid},
    };
    for (const auto &r : ranges)
        QTest::addRow("%d bits 0x%llX", r.length, r.raw) << sig(Intel, 0, r.length) << r.raw << r.v;

    QTest::newRow("signed all ones is -1") << sig(Intel, 0, 8, T::Signed) << quint64(0xFF) << Validity::Valid;
    QTest::newRow("float bits are not checked") << sig(Intel, 0, 32, T::Float) << quint64(0xFF800000)
                                                << Validity::Valid;
    QTest::newRow("top of range after rounding") << sig(Intel, 0, 16, T::Unsigned, 0.1, 0, 0, 250) << quint64(2500)
                                                 << Validity::Valid;
    QTest::newRow("a step above the range") << sig(Intel, 0, 16, T::Unsigned, 0.1, 0, 0, 250) << quint64(2501)
                                            << Validity::OutOfRange;
    QTest::newRow("offset range, above") << sig(Intel, 0, 8, T::Unsigned, 1, -40, -40, 210) << quint64(251)
                                         << Validity::OutOfRange;
    QTest::newRow("offset range, lowest") << sig(Intel, 0, 8, T::Unsigned, 1, -40, -40, 210) << quint64(0)
                                          << Validity::Valid;
    QTest::newRow("signed below range") << sig(Intel, 0, 8, T::Signed, 1, 0, -5, 5) << quint64(0xFA)
                                        << Validity::OutOfRange;
    QTest::newRow("signed in range") << sig(Intel, 0, 8, T::Signed, 1, 0, -5, 5) << quint64(0xFB) << Validity::Valid;
    QTest::newRow("no range given") << sig(Intel, 0, 8, T::Unsigned, 1, 0, 0, 0) << quint64(0xFD) << Validity::Valid;
    QTest::newRow("reversed range is none") << sig(Intel, 0, 8, T::Unsigned, 1, 0, 10, 5) << quint64(0xFD)
                                            << Validity::Valid;
    QTest::newRow("not available before range") << sig(Intel, 0, 8, T::Unsigned, 1, 0, 0, 100) << quint64(0xFF)
                                                 << Validity::NotAvailable;
    QTest::newRow("NaN float out of range") << sig(Intel, 0, 32, T::Float, 1, 0, 0, 100) << quint64(0x7FC00000)
                                            << Validity::OutOfRange;
}

void TestSignalCodec::validity()
{
    QFETCH(Dbc::Signal, signal);
    QFETCH(quint64, raw);
    QFETCH(Validity, expected);
    uint8_t bytes[8] = {};
    SignalCodec::insertRaw(signal, raw, bytes, 8);
    const Validity got = SignalCodec::validity(Dbc::Message(), signal, bytes, 8);
    QVERIFY2(got == expected, SignalCodec::validityName(got));
    QCOMPARE(SignalCodec::isNotAvailable(signal.length, raw) && signal.valueType == Dbc::ValueType::Unsigned,
             expected == Validity::NotAvailable);
    // Missing comes first: the same signal cut short.
    QCOMPARE(SignalCodec::validity(Dbc::Message(), signal, bytes, (signal.length - 1) / 8), Validity::Missing);
}

void TestSignalCodec::multiplex_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Validity>("expected");
    QTest::newRow("selected") << 1 << QByteArray::fromHex("0134120000000000") << Validity::Valid;
    QTest::newRow("other selected") << 2 << QByteArray::fromHex("0134120000000000") << Validity::OtherMultiplex;
    QTest::newRow("motorola selected") << 2 << QByteArray::fromHex("0212340000000000") << Validity::Valid;
    QTest::newRow("none selected") << 1 << QByteArray::fromHex("0734120000000000") << Validity::OtherMultiplex;
    QTest::newRow("multiplexor itself") << 0 << QByteArray::fromHex("0734120000000000") << Validity::Valid;
    QTest::newRow("plain signal") << 3 << QByteArray::fromHex("0734120000000000") << Validity::Valid;
    QTest::newRow("two digits selected") << 4 << QByteArray::fromHex("0A00000000000500") << Validity::Valid;
    QTest::newRow("two digits not selected") << 4 << QByteArray::fromHex("0100000000000500")
                                             << Validity::OtherMultiplex;
    QTest::newRow("missing before multiplex") << 2 << QByteArray::fromHex("0134") << Validity::Missing;
    QTest::newRow("wrong multiplex before not available") << 1 << QByteArray::fromHex("02FFFF0000000000")
                                                          << Validity::OtherMultiplex;
    QTest::newRow("not available when selected") << 1 << QByteArray::fromHex("01FFFF0000000000")
                                                 << Validity::NotAvailable;
}

void TestSignalCodec::multiplex()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, bytes);
    QFETCH(Validity, expected);
    const Dbc::Message m = muxMessage();
    const Validity got = SignalCodec::validity(m, m.signalList[signal],
                                               reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    QVERIFY2(got == expected, SignalCodec::validityName(got));
}

void TestSignalCodec::extendedMultiplex_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QByteArray>("bytes"); // Oil, -, -, Mode, -, -, -, SubMode
    QTest::addColumn<Validity>("expected");
    QTest::newRow("in a range") << "Oil" << QByteArray::fromHex("2000000100000005") << Validity::Valid;
    QTest::newRow("range end") << "Oil" << QByteArray::fromHex("2000000100000006") << Validity::Valid;
    QTest::newRow("beyond the ranges") << "Oil" << QByteArray::fromHex("2000000100000007") << Validity::OtherMultiplex;
    // SubMode is not in the frame, so nothing it selects is.
    QTest::newRow("its multiplexor not selected") << "Oil" << QByteArray::fromHex("2000000200000005")
                                                  << Validity::OtherMultiplex;
    QTest::newRow("the middle of the chain") << "SubMode" << QByteArray::fromHex("2000000100000005") << Validity::Valid;
    QTest::newRow("signed multiplexor") << "Low" << QByteArray::fromHex("20000001000000FF") << Validity::Valid;
    QTest::newRow("signed multiplexor, other") << "Low" << QByteArray::fromHex("2000000100000001")
                                               << Validity::OtherMultiplex;
    // A multiplexor up the chain cut short: missing.
    QTest::newRow("multiplexor cut short") << "Oil" << QByteArray::fromHex("20000001") << Validity::Missing;
}

void TestSignalCodec::extendedMultiplex()
{
    QFETCH(QString, signal);
    QFETCH(QByteArray, bytes);
    QFETCH(Validity, expected);
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse("BO_ 2566844926 Mux: 8 E\n"
                        " SG_ Oil m2 : 0|8@1+ (1,0) [0|255] \"\" G\n"
                        " SG_ Mode M : 24|8@1+ (1,0) [0|255] \"\" G\n"
                        " SG_ SubMode m1M : 56|8@1- (1,0) [-128|127] \"\" G\n"
                        " SG_ Low m9 : 8|8@1+ (1,0) [0|255] \"\" G\n"
                        "SG_MUL_VAL_ 2566844926 Oil SubMode 2-2, 4-6;\n"
                        "SG_MUL_VAL_ 2566844926 Low SubMode 18446744073709551615-18446744073709551615;\n",
                        &f, &e),
             qPrintable(e.text()));
    const Dbc::Message &m = f.messages.value(0);
    const Dbc::Signal *s = nullptr;
    for (const Dbc::Signal &x : m.signalList)
        if (x.name == signal)
            s = &x;
    QVERIFY(s);
    const Validity got =
        SignalCodec::validity(m, *s, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()));
    QVERIFY2(got == expected, SignalCodec::validityName(got));
}

void TestSignalCodec::encode_data()
{
    QTest::addColumn<Dbc::Signal>("signal");
    QTest::addColumn<double>("value");
    QTest::addColumn<quint64>("raw");

    using T = Dbc::ValueType;
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("half rounds up") << sig(Intel, 0, 8) << 2.5 << quint64(3);
    QTest::newRow("below half rounds down") << sig(Intel, 0, 8) << 2.4999 << quint64(2);
    QTest::newRow("negative half away from zero") << sig(Intel, 0, 8, T::Signed) << -2.5 << quint64(0xFD);
    QTest::newRow("scaled half") << sig(Intel, 0, 8, T::Unsigned, 0.5) << 1.25 << quint64(3);
    QTest::newRow("offset and factor") << sig(Intel, 0, 16, T::Unsigned, 0.125, -40) << 20.0 << quint64(480);
    QTest::newRow("unsigned above the bits") << sig(Intel, 0, 8) << 300.0 << quint64(255);
    QTest::newRow("unsigned below zero") << sig(Intel, 0, 8) << -5.0 << quint64(0);
    QTest::newRow("signed above the bits") << sig(Intel, 0, 8, T::Signed) << 200.0 << quint64(0x7F);
    QTest::newRow("signed below the bits") << sig(Intel, 0, 8, T::Signed) << -200.0 << quint64(0x80);
    QTest::newRow("12 bits above") << sig(Motorola, 3, 12) << 1e9 << quint64(0xFFF);
    QTest::newRow("to the DBC maximum") << sig(Intel, 0, 8, T::Unsigned, 1, 0, 0, 100) << 150.0 << quint64(100);
    QTest::newRow("to the DBC minimum") << sig(Intel, 0, 8, T::Unsigned, 1, -40, -40, 210) << -100.0 << quint64(0);
    QTest::newRow("to a whole step inside the range") << sig(Intel, 0, 16, T::Unsigned, 0.3, 0, 0, 250.1) << 250.1
                                                      << quint64(833);
    QTest::newRow("negative factor") << sig(Intel, 0, 8, T::Signed, -1, 0, -100, 0) << 5.0 << quint64(0);
    QTest::newRow("negative factor inside") << sig(Intel, 0, 8, T::Signed, -1, 0, -100, 0) << -7.0 << quint64(7);
    QTest::newRow("unsigned 64 huge") << sig(Intel, 0, 64) << 1e30 << quint64(~0ull);
    QTest::newRow("unsigned 64 2^63") << sig(Intel, 0, 64) << 9223372036854775808.0 << quint64(1ull << 63);
    QTest::newRow("signed 64 huge") << sig(Intel, 0, 64, T::Signed) << 1e30 << quint64(0x7FFFFFFFFFFFFFFFull);
    QTest::newRow("signed 64 lowest") << sig(Intel, 0, 64, T::Signed) << -inf << quint64(1ull << 63);
    QTest::newRow("infinity") << sig(Intel, 0, 16) << inf << quint64(0xFFFF);
    QTest::newRow("NaN is not available") << sig(Intel, 0, 12) << std::nan("") << quint64(0xFFF);
    QTest::newRow("float bits") << sig(Intel, 0, 32, T::Float, 2, 1) << 4.0 << quint64(0x3FC00000);
    QTest::newRow("float clamped") << sig(Intel, 0, 32, T::Float, 1, 0, 0, 1.5) << 7.0 << quint64(0x3FC00000);
    QTest::newRow("double bits") << sig(Motorola, 7, 64, T::Double) << -2.25 << quint64(0xC002000000000000ull);
}

void TestSignalCodec::encode()
{
    QFETCH(Dbc::Signal, signal);
    QFETCH(double, value);
    QFETCH(quint64, raw);
    const uint64_t got = SignalCodec::rawFromPhysical(signal, value);
    QVERIFY2(got == raw, QByteArray::number(quint64(got), 16).constData());
    // What is written reads back inside the DBC range.
    if (SignalCodec::hasRange(signal)) {
        const double back = SignalCodec::physical(signal, got);
        QVERIFY(back >= signal.minimum - 1e-9 && back <= signal.maximum + 1e-9);
    }
}

// Values the bits can hold, written and read again, for random signals.
void TestSignalCodec::roundTrip()
{
    QRandomGenerator rng(4711);
    const double factors[] = {1, 0.5, 0.125, 2, 0.1, 0.05, -0.25};
    const double offsets[] = {0, -40, 1000, -0.5};
    for (int n = 0; n < 4000; ++n) {
        const Dbc::ByteOrder order = rng.bounded(2) ? Intel : Motorola;
        const bool isSigned = rng.bounded(2);
        // Lengths whose values a double holds exactly after scaling.
        const int length = 1 + rng.bounded(48);
        const double factor = factors[rng.bounded(int(std::size(factors)))];
        const double offset = offsets[rng.bounded(int(std::size(offsets)))];
        const Dbc::Signal s = sig(order, randomStart(rng, order, length, 8), length,
                                  isSigned ? Dbc::ValueType::Signed : Dbc::ValueType::Unsigned, factor, offset);
        const uint64_t raw = (uint64_t(rng.generate()) << 32 | rng.generate()) & mask(length);
        // The value, computed here from the raw bits.
        double number = double(raw);
        if (isSigned && (raw >> (length - 1)) & 1)
            number = double(int64_t(raw | ~mask(length)));
        const double value = factor * number + offset;

        QByteArray bytes = randomBytes(rng, 8);
        SignalCodec::insertRaw(s, SignalCodec::rawFromPhysical(s, value), &bytes);
        uint64_t back = 0;
        QVERIFY(SignalCodec::extractRaw(s, bytes, &back));
        QVERIFY2(back == raw, qPrintable(QStringLiteral("%1 bits %2 factor %3 offset %4: %5 gave %6")
                                             .arg(length)
                                             .arg(isSigned ? "signed" : "unsigned")
                                             .arg(factor)
                                             .arg(offset)
                                             .arg(value, 0, 'g', 17)
                                             .arg(back)));
        QCOMPARE(SignalCodec::physical(s, back), value);
    }
}

void TestSignalCodec::insertKeepsOtherBits()
{
    // Two signals sharing bytes: writing one leaves the other.
    const Dbc::Signal a = sig(Intel, 4, 12), b = sig(Motorola, 3, 4);
    QByteArray bytes = QByteArray::fromHex("FFFFFFFF");
    SignalCodec::insertRaw(a, 0, &bytes);
    QCOMPARE(bytes.toHex(), QByteArray("0f00ffff"));
    SignalCodec::insertRaw(b, 0x5, &bytes);
    QCOMPARE(bytes.toHex(), QByteArray("0500ffff"));
    // Bits past the end are left out; the array keeps its size.
    QByteArray shortBytes = QByteArray::fromHex("00");
    SignalCodec::insertRaw(sig(Intel, 4, 12), 0xABC, &shortBytes);
    QCOMPARE(shortBytes.toHex(), QByteArray("c0"));
    QCOMPARE(SignalCodec::notAvailableRaw(sig(Intel, 0, 12)), uint64_t(0xFFF));
    QCOMPARE(SignalCodec::notAvailableRaw(sig(Intel, 0, 64)), ~uint64_t(0));
}

QTEST_APPLESS_MAIN(TestSignalCodec)
#include "tst_signalcodec.moc"
