// NAMEs (every field at its bit position, the function names, the text
// form) and the address-claim table: contention settled by the lower NAME,
// Cannot Claim, a node moving to another address, two buses apart, the
// Commanded Address and the bound on NAMEs kept.
#include "AddressClaims.h"
#include "J1939Name.h"

#include <QtTest>

using J1939::AddressClaims;
using J1939::Name;

namespace {

// Writes the NAME low byte first, as it is sent: 0x1000 gives 00 10 00 00 00 00 00 00. out needs
// room for eight bytes; in a longer buffer the rest is left alone, which commandedAddress() relies
// on for its ninth.
void bytesOf(uint64_t name, uint8_t out[8])
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(name >> (8 * i));
}

// An Address Claimed frame: priority 6, PF 0xEE, to global, from source.
uint32_t claimId(int source) { return (6u << 26) | (0xEEFFu << 8) | uint32_t(source); }

// A claim table with shorthand: claim() feeds it one frame, rows() lists it as strings to compare.
struct Bus {
    AddressClaims table;
    // source must fit in eight bits, since claimId() puts it right below the destination byte. A
    // refused frame fails the test, but QVERIFY returns only from claim(), so the calling slot
    // runs on.
    void claim(int channel, int source, uint64_t name, int64_t tUs)
    {
        uint8_t b[8];
        bytesOf(name, b);
        QVERIFY(table.takeFrame(channel, claimId(source), b, 8, tUs));
    }
    // "ch/sa name state claims" per entry, in the table's order.
    QStringList rows() const
    {
        QStringList out;
        for (const AddressClaims::Entry &e : table.entries())
            out << QStringLiteral("%1/%2 %3 %4 x%5")
                       .arg(e.channel)
                       .arg(e.sourceAddress)
                       .arg(J1939::nameText(e.name), AddressClaims::stateText(e))
                       .arg(e.claims);
        return out;
    }
};

constexpr uint64_t kLow = 0x0000000000001000ull;
// Bit 63 is set, so this is the highest of the three only when NAMEs are compared unsigned; a
// signed comparison would put it lowest.
constexpr uint64_t kHigh = 0x8000000000002000ull;
constexpr uint64_t kMid = 0x0000000000001800ull;

} // namespace

// Checks NAMEs on their own first, then the table built from address claims. fields(),
// functionNames() and text() test the J1939 functions on single values. The other slots feed an
// AddressClaims table and look at its entries: claims() replays a list of frames and compares the
// rows, and the rest cover commands, frames to refuse, the size limit and the CSV export. The
// order of the frames matters, since each one meets the state left by those before.
class TestNames : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void functionNames_data();
    void functionNames();
    void text_data();
    void text();
    void claims_data();
    void claims();
    void commandedAddress();
    void otherFramesNotTaken();
    void boundedTable();
    void csvRow();
};

void TestNames::fields_data()
{
    // One field set to all ones at a time: only its bits may be set, and
    // decoding gives it back with every other field 0.
    QTest::addColumn<uint64_t>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<uint>("expected");
    QTest::newRow("identity number, bits 0-20") << uint64_t(0x00000000001FFFFFull) << "identity" << 0x1FFFFFu;
    QTest::newRow("manufacturer code, bits 21-31") << uint64_t(0x00000000FFE00000ull) << "manufacturer" << 0x7FFu;
    QTest::newRow("ECU instance, bits 32-34") << uint64_t(0x0000000700000000ull) << "ecu" << 7u;
    QTest::newRow("function instance, bits 35-39") << uint64_t(0x000000F800000000ull) << "functionInstance" << 31u;
    QTest::newRow("function, bits 40-47") << uint64_t(0x0000FF0000000000ull) << "function" << 255u;
    QTest::newRow("reserved, bit 48") << uint64_t(0x0001000000000000ull) << "reserved" << 1u;
    QTest::newRow("vehicle system, bits 49-55") << uint64_t(0x00FE000000000000ull) << "vehicleSystem" << 127u;
    QTest::newRow("vehicle system instance, bits 56-59") << uint64_t(0x0F00000000000000ull) << "vsInstance" << 15u;
    QTest::newRow("industry group, bits 60-62") << uint64_t(0x7000000000000000ull) << "industry" << 7u;
    QTest::newRow("arbitrary address capable, bit 63") << uint64_t(0x8000000000000000ull) << "aac" << 1u;
}

void TestNames::fields()
{
    QFETCH(uint64_t, value);
    QFETCH(QString, field);
    QFETCH(uint, expected);
    const Name n = Name::decode(value);
    const QMap<QString, uint> got{{"identity", n.identityNumber},
                                  {"manufacturer", uint(n.manufacturerCode)},
                                  {"ecu", uint(n.ecuInstance)},
                                  {"functionInstance", uint(n.functionInstance)},
                                  {"function", uint(n.function)},
                                  {"reserved", uint(n.reserved)},
                                  {"vehicleSystem", uint(n.vehicleSystem)},
                                  {"vsInstance", uint(n.vehicleSystemInstance)},
                                  {"industry", uint(n.industryGroup)},
                                  {"aac", n.arbitraryAddressCapable ? 1u : 0u}};
    // Walks all the fields, not just the one under test, so a bit that leaks into a neighbour is
    // caught too. encode() must then rebuild the value from the fields.
    for (auto it = got.begin(); it != got.end(); ++it)
        QCOMPARE(it.value(), it.key() == field ? expected : 0u);
    QCOMPARE(n.encode(), value);
    // Sent low byte first.
    uint8_t b[8];
    bytesOf(value, b);
    QCOMPARE(J1939::nameFromBytes(b), value);
    QCOMPARE(Name::fromBytes(b).encode(), value);
}

void TestNames::functionNames_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("industryGroup");
    QTest::addColumn<QString>("name");
    QTest::newRow("engine") << 0 << 1 << "Engine";
    QTest::newRow("transmission") << 3 << 0 << "Transmission";
    QTest::newRow("brakes") << 9 << 2 << "Brakes, System Controller";
    QTest::newRow("instrument cluster") << 19 << 1 << "Instrument Cluster";
    QTest::newRow("off-vehicle gateway") << 28 << 0 << "Off-Vehicle Gateway";
    QTest::newRow("exhaust emission control") << 44 << 1 << "Exhaust Emission Control";
    QTest::newRow("beyond the named common ones") << 120 << 0 << "";
    QTest::newRow("128 and up depend on the industry group") << 130 << 1 << "";
    // 255 is above 128, yet it has a text of its own where 130 has none.
    QTest::newRow("not available") << 255 << 0 << "Not Available";
}

void TestNames::functionNames()
{
    QFETCH(int, function);
    QFETCH(int, industryGroup);
    QFETCH(QString, name);
    QCOMPARE(J1939::functionName(function, industryGroup), name);
}

void TestNames::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint64_t>("value");
    QTest::newRow("with 0x") << "0x8000000000001000" << true << uint64_t(0x8000000000001000ull);
    QTest::newRow("without, lower case") << "a00000000000ffff" << true << uint64_t(0xA00000000000FFFFull);
    QTest::newRow("short") << " 0x1f " << true << uint64_t(0x1F);
    // This is 2^64, one more than 64 bits hold; it must be refused and not wrap to 0.
    QTest::newRow("17 digits") << "0x10000000000000000" << false << uint64_t(0);
    QTest::newRow("empty") << "0x" << false << uint64_t(0);
    QTest::newRow("not hex") << "0x12G4" << false << uint64_t(0);
    QTest::newRow("sign") << "-1" << false << uint64_t(0);
}

void TestNames::text()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint64_t, value);
    uint64_t got = 0;
    QCOMPARE(J1939::nameOfText(text, &got), ok);
    // A refused text has no value to compare; the 0 in those rows only fills the column.
    if (!ok)
        return;
    QCOMPARE(got, value);
    QVERIFY(J1939::nameOfText(J1939::nameText(value), &got));
    QCOMPARE(got, value);
    QCOMPARE(J1939::nameText(0x8000000000001000ull), QStringLiteral("0x8000000000001000"));
}

void TestNames::claims_data()
{
    // Claims in order: channel, source, NAME (as text), time in ms.
    QTest::addColumn<QStringList>("claims");
    QTest::addColumn<QStringList>("rows");
    const QString low = J1939::nameText(kLow), high = J1939::nameText(kHigh), mid = J1939::nameText(kMid);
    // The table keeps one row per channel and NAME, so a repeated claim only raises the count.
    QTest::newRow("one claim, repeated")
        << QStringList{"0 0 " + low + " 0", "0 0 " + low + " 100"} << QStringList{"0/0 " + low + " claimed x2"};
    // high holds address 0 until low claims it 10 ms later. The loser's row stays and names the
    // NAME that beat it, and the holder is listed first although it came second.
    QTest::newRow("the lower NAME wins, claiming second")
        << QStringList{"0 0 " + high + " 0", "0 0 " + low + " 10"}
        << QStringList{"0/0 " + low + " claimed x1", "0/0 " + high + " lost to " + low + " x1"};
    QTest::newRow("the lower NAME keeps it, the higher claiming second")
        << QStringList{"0 0 " + low + " 0", "0 0 " + high + " 10"}
        << QStringList{"0/0 " + low + " claimed x1", "0/0 " + high + " lost to " + low + " x1"};
    // mid beats high first, then low beats mid. The row of high keeps the NAME it lost to at the
    // time, mid, and is not rewritten when low takes over.
    QTest::newRow("three on one address: the lowest holds")
        << QStringList{"0 7 " + high + " 0", "0 7 " + mid + " 1", "0 7 " + low + " 2"}
        << QStringList{"0/7 " + low + " claimed x1", "0/7 " + mid + " lost to " + low + " x1",
                       "0/7 " + high + " lost to " + mid + " x1"};
    // A claim from a new address moves the row of that NAME: high leaves 0 for 1, drops its lost
    // state and keeps its count, so the two claims make x2.
    QTest::newRow("the loser moves on to another address")
        << QStringList{"0 0 " + low + " 0", "0 0 " + high + " 10", "0 1 " + high + " 20"}
        << QStringList{"0/0 " + low + " claimed x1", "0/1 " + high + " claimed x2"};
    // Source 254 is the null address: a claim from it says the node has no address, so high is
    // listed under 254.
    QTest::newRow("the loser cannot claim")
        << QStringList{"0 0 " + low + " 0", "0 0 " + high + " 10", "0 254 " + high + " 20"}
        << QStringList{"0/0 " + low + " claimed x1", "0/254 " + high + " cannot claim x2"};
    // When low moves from 5 to 6 its hold on 5 must end, or high would lose there to a node that
    // has gone.
    QTest::newRow("the address left is free for the next")
        << QStringList{"0 5 " + low + " 0", "0 6 " + low + " 10", "0 5 " + high + " 20"}
        << QStringList{"0/5 " + high + " claimed x1", "0/6 " + low + " claimed x2"};
    QTest::newRow("one address on two buses is no contention")
        << QStringList{"0 0 " + high + " 0", "1 0 " + low + " 5"}
        << QStringList{"0/0 " + high + " claimed x1", "1/0 " + low + " claimed x1"};
    // Channel 1 claims first, yet the row of channel 0 leads: rows are ordered by channel, not by
    // time.
    QTest::newRow("one NAME on two buses is two rows")
        << QStringList{"1 3 " + low + " 0", "0 3 " + low + " 5"}
        << QStringList{"0/3 " + low + " claimed x1", "1/3 " + low + " claimed x1"};
}

void TestNames::claims()
{
    QFETCH(QStringList, claims);
    QFETCH(QStringList, rows);
    Bus bus;
    for (const QString &c : claims) {
        const QStringList p = c.split(QLatin1Char(' '));
        uint64_t name = 0;
        QVERIFY(J1939::nameOfText(p.at(2), &name));
        bus.claim(p.at(0).toInt(), p.at(1).toInt(), name, p.at(3).toLongLong() * 1000);
    }
    QCOMPARE(bus.rows(), rows);
    // The holder of each claimed row is its NAME.
    for (const AddressClaims::Entry &e : bus.table.entries()) {
        uint64_t holder = 0;
        // Lost and cannot-claim rows are skipped, as their NAME holds no address.
        if (e.state == AddressClaims::State::Claimed) {
            QVERIFY(bus.table.holder(e.channel, e.sourceAddress, &holder));
            QCOMPARE(holder, e.name);
        }
    }
}

void TestNames::commandedAddress()
{
    Bus bus;
    bus.claim(0, 0x80, kHigh, 0);
    // The command is nine bytes: the NAME it is meant for, low byte first, then the address to
    // take.
    uint8_t cmd[9];
    bytesOf(kHigh, cmd);
    cmd[8] = 0x21;
    bus.table.commanded(0, 0xF9, cmd, 9, 500000);
    bus.table.commanded(0, 0xF9, cmd, 8, 600000); // too short: nothing
    const AddressClaims::Entry e = bus.table.entries().at(0);
    QCOMPARE(e.commandedAddress, 0x21);
    QCOMPARE(e.commandedBy, 0xF9);
    QCOMPARE(e.commandedUs, int64_t(500000));
    // A command for a NAME not seen yet lists it, without a claim.
    bytesOf(kLow, cmd);
    bus.table.commanded(1, 0xF9, cmd, 9, 700000);
    // A command alone moves nothing: kHigh is still listed at 128 (0x80), where it claimed. kLow
    // has made no claim, so it stands at the null address, 254, with a count of 0.
    QCOMPARE(bus.rows(), (QStringList{"0/128 " + J1939::nameText(kHigh) + " claimed x1",
                                      "1/254 " + J1939::nameText(kLow) + " cannot claim x0"}));
}

void TestNames::otherFramesNotTaken()
{
    AddressClaims t;
    uint8_t b[8] = {};
    QVERIFY(!t.takeFrame(0, claimId(0), b, 7, 0));                       // short
    QVERIFY(!t.takeFrame(0, claimId(0) | (1u << 24), b, 8, 0));          // data page 1
    QVERIFY(!t.takeFrame(0, claimId(0) | (1u << 25), b, 8, 0));          // extended data page
    QVERIFY(!t.takeFrame(0, (6u << 26) | (0xEAFFu << 8), b, 8, 0));      // a request
    QVERIFY(t.takeFrame(0, (6u << 26) | (0xEE21u << 8) | 3u, b, 8, 0)); // to one address is a claim too
    // Only the last frame made an entry; the refused ones left the table as it was.
    QCOMPARE(t.entries().size(), 1);
}

void TestNames::boundedTable()
{
    Bus bus;
    // Each i gives a new NAME, so the loop offers ten more than the table may hold. i % 250 keeps
    // the addresses below 254, where a claim would mean Cannot Claim. takeFrame() must return true
    // past the limit too, as claim() checks; those ten are only counted, in otherClaims().
    for (int i = 0; i < AddressClaims::kMaxEntries + 10; ++i)
        bus.claim(0, i % 250, uint64_t(i) + 1, i);
    QCOMPARE(bus.table.entries().size(), AddressClaims::kMaxEntries);
    QCOMPARE(bus.table.otherClaims(), int64_t(10));
}

void TestNames::csvRow()
{
    Name n;
    n.arbitraryAddressCapable = true;
    n.industryGroup = 1;
    n.vehicleSystemInstance = 2;
    n.vehicleSystem = 3;
    n.function = 0;
    n.functionInstance = 4;
    n.ecuInstance = 5;
    n.manufacturerCode = 1234;
    n.identityNumber = 654321;
    Bus bus;
    bus.claim(0, 0, n.encode(), 1500000);
    bus.claim(0, 0, n.encode(), 2750000);
    // The last argument is the time origin in microseconds: claims at 1500000 and 2750000 are
    // written as 0.500000 and 1.750000 seconds after it. The comma that ends the expected text
    // stands for an empty last field.
    const QStringList fields = AddressClaims::csvFields(bus.table.entries().at(0), QStringLiteral("can0"), 1000000);
    QCOMPARE(fields.join(QLatin1Char(',')),
             QStringLiteral("can0,0,%1,1,1,2,3,0,Engine,4,5,1234,654321,2,0.500000,1.750000,claimed,")
                 .arg(J1939::nameText(n.encode())));
    // A field added to csvFields() needs its column in csvHeader(), or the counts differ here.
    QCOMPARE(fields.size(), AddressClaims::csvHeader().split(QLatin1Char(',')).size());
}

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
