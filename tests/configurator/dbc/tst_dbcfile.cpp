// The DBC reader and the CSV writer it prints with.
#include "Csv.h"
#include "DbcFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>
#include <limits>

namespace {

Dbc::File parsed(const QByteArray &text)
{
    Dbc::File f;
    Dbc::ParseError e;
    if (!Dbc::parse(text, &f, &e))
        qWarning("refused: %s", qPrintable(e.text()));
    return f;
}

QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(GW_TESTDATA_DIR "/dbc/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Dbc::Signal *findSignal(const Dbc::File &f, const QString &name)
{
    for (const Dbc::Message &m : f.messages)
        for (const Dbc::Signal &s : m.signalList)
            if (s.name == name)
                return &s;
    return nullptr;
}

} // namespace

class TestDbcFile : public QObject
{
    Q_OBJECT
private slots:
    void identifiers_data();
    void identifiers();
    void fixtureMessages();
    void readFileKeepsBytes();
    void signalDefinitions();
    void bytesOfSignals_data();
    void bytesOfSignals();
    void attributes();
    void multiplexing();
    void namedSignals_data();
    void namedSignals();
    void commentsAndQuotes();
    void valueNumbers_data();
    void valueNumbers();
    void encodingsAndLineEnds();
    void toleratedSections();
    void brokenFiles_data();
    void brokenFiles();
    void duplicateIdentifiers();
    void longNames();
    void readerNotes_data();
    void readerNotes();
    void extendedMultiplexing_data();
    void extendedMultiplexing();
    void multiplexingLoops();
    void numbersBeyondDouble_data();
    void numbersBeyondDouble();
    void signalsOutsideMessage_data();
    void signalsOutsideMessage();
    void hugeSignalsFile();
    void repeatedTextsShared();
    void pseudoMessageAmongMessages();
    void largeFileInPieces();
    void csvFields_data();
    void csvFields();
    void csvNumbers_data();
    void csvNumbers();
    void csvNumbersReadBack();
};

void TestDbcFile::identifiers_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("dataPage");
    QTest::addColumn<uint>("pgn");
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("source");
    // PDU2: the PS byte is the group extension.
    QTest::newRow("EEC1 with flag") << "2364539904" << true << 0x0CF00400u << 3 << 0 << 0xF004u << 255 << 0;
    // PDU1: the PS byte is a destination and not part of the PGN.
    QTest::newRow("request to 0xFF") << "2565537569" << true << 0x18EAFF21u << 6 << 0 << 0xEA00u << 255 << 0x21;
    QTest::newRow("PDU1 to 0x2A") << "2565810693" << true << 0x18EF2A05u << 6 << 0 << 0xEF00u << 0x2A << 5;
    QTest::newRow("data page 1") << "2583560215" << true << 0x19FE0017u << 6 << 1 << 0xFE00u << 255 << 0x17;
    QTest::newRow("priority 7") << "2633943555" << true << 0x1CFECA03u << 7 << 0 << 0xFECAu << 255 << 3;
    QTest::newRow("priority 0, PGN 0") << "2147483902" << true << 0x000000FEu << 0 << 0 << 0u << 0 << 0xFE;
    // Without the flag a number above 0x7FF can only be extended.
    QTest::newRow("no flag, above 0x7FF") << "419360256" << true << 0x18FEEE00u << 6 << 0 << 0xFEEEu << 255 << 0;
    QTest::newRow("no flag, 0x800") << "2048" << true << 0x800u << 0 << 0 << 0u << 8 << 0;
    QTest::newRow("standard 0x7FF") << "2047" << false << 0x7FFu << 0 << 0 << 0u << 0 << 0;
    QTest::newRow("standard 0") << "0" << false << 0u << 0 << 0 << 0u << 0 << 0;
    // The flag makes even a small number extended.
    QTest::newRow("flag with 0x7FF") << "2147485695" << true << 0x7FFu << 0 << 0 << 0u << 7 << 0xFF;
    // The largest identifiers of 29 bits, with and without the flag.
    QTest::newRow("29 bits, no flag") << "536870911" << true << 0x1FFFFFFFu << 7 << 1 << 0xFFFFu << 255 << 0xFF;
    QTest::newRow("29 bits with flag") << "2684354559" << true << 0x1FFFFFFFu << 7 << 1 << 0xFFFFu << 255 << 0xFF;
}

void TestDbcFile::identifiers()
{
    QFETCH(QString, number);
    QFETCH(bool, extended);
    QFETCH(uint, id);
    // The flag wins over a frame format attribute that says otherwise.
    const Dbc::File f = parsed("BO_ " + number.toLatin1() + " M: 8 Ecu\n"
                               "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\";\n"
                               "BA_ \"VFrameFormat\" BO_ " + number.toLatin1() + (extended ? " 0;\n" : " 1;\n"));
    QCOMPARE(f.messages.size(), 1);
    const Dbc::Message &m = f.messages.first();
    QCOMPARE(m.rawId, uint32_t(number.toULongLong()));
    QCOMPARE(m.extended, extended);
    QCOMPARE(m.id, uint32_t(id));
    if (!extended)
        return;
    QTEST(m.j1939().priority, "priority");
    QTEST(m.j1939().dataPage, "dataPage");
    QTEST(uint(m.j1939().pgn), "pgn");
    QTEST(m.j1939().source, "source");
    if (m.j1939().isPdu1())
        QTEST(m.j1939().destination, "destination");
}

void TestDbcFile::fixtureMessages()
{
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(fixture("messages.dbc"), &f, &e), qPrintable(e.text()));
    QCOMPARE(f.version, QStringLiteral("fixture 1"));
    QCOMPARE(f.nodes, (QStringList{"Engine", "Gateway", "Brake"}));
    QStringList names;
    for (const Dbc::Message &m : f.messages)
        names << m.name();
    // File order; the pseudo-message of signals without a message is left out.
    QCOMPARE(names, (QStringList{"EEC1", "RQST", "PropB_DP1", "TSC1", "Std123", "Std7FF", "Ext800", "DM1", "Std064"}));
    QCOMPARE(f.messages[0].comment(), QStringLiteral("Electronic engine controller 1"));
    QCOMPARE(f.messages[0].line, 18);
    QCOMPARE(f.messages[7].length, 20);
    QVERIFY(!findSignal(f, "Orphan"));
    QCOMPARE(f.messages[1].signalList.first().receivers, (QStringList{"Engine", "Brake"}));
}

void TestDbcFile::signalDefinitions()
{
    const Dbc::File f = parsed("BO_ 2364539904 EEC1: 8 Engine\n"
                               " SG_ A : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" Gw\n"
                               " SG_ B : 7|8@0- (1,-125) [-125|125] \"%\" Gw\n"
                               " SG_ C : 32|32@1- (1E-3,+2.5) [-1e+10|.5] \"\" Vector__XXX\n"
                               " SG_ D:0|64@1-(1,0)[0|0]\"\"Gw\n"
                               "SIG_VALTYPE_ 2364539904 C : 1;\n"
                               "SIG_VALTYPE_ 2364539904 D 2;\n");
    QCOMPARE(f.messages.size(), 1);
    const QVector<Dbc::Signal> &s = f.messages[0].signalList;
    QCOMPARE(s.size(), 4);
    QCOMPARE(s[0].startBit, 24);
    QCOMPARE(s[0].length, 16);
    QCOMPARE(s[0].byteOrder, Dbc::ByteOrder::Intel);
    QCOMPARE(s[0].valueType, Dbc::ValueType::Unsigned);
    QCOMPARE(s[0].factor, 0.125);
    QCOMPARE(s[0].maximum, 8031.875);
    QCOMPARE(s[0].unit, QStringLiteral("rpm"));
    QCOMPARE(s[1].byteOrder, Dbc::ByteOrder::Motorola);
    QCOMPARE(s[1].valueType, Dbc::ValueType::Signed);
    QCOMPARE(s[1].offset, -125.0);
    QCOMPARE(s[1].minimum, -125.0);
    QCOMPARE(s[2].valueType, Dbc::ValueType::Float);
    QCOMPARE(s[2].factor, 0.001);
    QCOMPARE(s[2].offset, 2.5);
    QCOMPARE(s[2].minimum, -1e10);
    QCOMPARE(s[2].maximum, 0.5);
    QCOMPARE(s[3].valueType, Dbc::ValueType::Double);
    QCOMPARE(s[3].length, 64);
}

void TestDbcFile::bytesOfSignals_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("intel in one byte") << "8|8@1+" << 1 << 1;
    QTest::newRow("intel over two bytes") << "12|8@1+" << 1 << 2;
    QTest::newRow("intel 64 bits") << "0|64@1+" << 0 << 7;
    // Big endian: from the start bit (the most significant) down, then on
    // to bit 7 of the next byte.
    QTest::newRow("motorola in one byte") << "39|8@0+" << 4 << 4;
    QTest::newRow("motorola over two bytes") << "43|12@0+" << 5 << 6;
    QTest::newRow("motorola bit 0 to the next byte") << "8|2@0+" << 1 << 2;
    QTest::newRow("motorola 16 bits aligned") << "7|16@0+" << 0 << 1;
}

void TestDbcFile::bytesOfSignals()
{
    QFETCH(QString, definition);
    const Dbc::File f = parsed("BO_ 2364539904 M: 8 E\n SG_ S : " + definition.toLatin1() + " (1,0) [0|0] \"\" E\n");
    QCOMPARE(f.messages.size(), 1);
    const Dbc::Signal &s = f.messages[0].signalList.at(0);
    QTEST(s.firstByte(), "first");
    QTEST(s.lastByte(), "last");
}

void TestDbcFile::attributes()
{
    const QByteArray head = "BO_ 2364539904 A: 8 E\n SG_ S1 : 0|8@1+ (1,0) [0|0] \"\" E\n SG_ S2 : 8|8@1+ (1,0) [0|0] \"\" E\n"
                            " SG_ S3 : 16|8@1+ (1,0) [0|0] \"\" E\n"
                            "BO_ 2364540160 B: 8 E\n"
                            "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
                            "BA_DEF_ SG_ \"SPN\" INT 0 524287;\n"
                            "BA_DEF_  \"BusType\" STRING ;\n"
                            "BA_DEF_ BU_ \"NmStationAddress\" HEX 0 255;\n"
                            "BA_DEF_ BO_ \"Weight\" FLOAT -1.5 1e3;\n";
    const QByteArray values = "BA_ \"BusType\" \"CAN\";\n"
                              "BA_ \"GenMsgCycleTime\" BO_ 2364539904 100;\n"
                              "BA_ \"SPN\" SG_ 2364539904 S1 190;\n"
                              "BA_ \"SPN\" SG_ 2364539904 S3 0;\n"
                              "BA_ \"NmStationAddress\" BU_ E 3;\n"
                              "BA_ \"GenMsgCycleTime\" BO_ 99 5;\n"; // no such message: ignored

    // With defaults: the cycle time falls back to its default; the SPN default
    // (usually 0) is no SPN, a signal's own 0 is.
    Dbc::File f = parsed(head + "BA_DEF_DEF_ \"GenMsgCycleTime\" 500;\nBA_DEF_DEF_ \"SPN\" 0;\n"
                                "BA_DEF_DEF_ \"BusType\" \"\";\n" + values);
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.messages[0].cycleTimeMs(), std::optional<int64_t>(100));
    QCOMPARE(f.messages[1].cycleTimeMs(), std::optional<int64_t>(500));
    QCOMPARE(f.messages[0].signalList[0].spn, std::optional<int64_t>(190));
    QVERIFY(!f.messages[0].signalList[1].spn);
    QCOMPARE(f.messages[0].signalList[2].spn, std::optional<int64_t>(0));
    QCOMPARE(f.attributes.value("BusType"), QStringLiteral("CAN"));
    QCOMPARE(f.attributeDefinitions.size(), 5);
    const Dbc::AttributeDefinition *d = f.definition("GenMsgCycleTime");
    QVERIFY(d);
    QCOMPARE(d->object, Dbc::AttributeDefinition::Message);
    QCOMPARE(d->type, Dbc::AttributeDefinition::Int);
    QCOMPARE(d->defaultValue, std::optional<QString>("500"));
    QCOMPARE(f.definition("Weight")->minimum, QStringLiteral("-1.5"));
    QCOMPARE(f.definition("Weight")->type, Dbc::AttributeDefinition::Float);
    QCOMPARE(f.definition("NmStationAddress")->object, Dbc::AttributeDefinition::Node);
    QCOMPARE(f.definition("BusType")->defaultValue, std::optional<QString>(""));

    // Without a default, a message without its own value has none.
    f = parsed(head + values);
    QCOMPARE(f.messages[0].cycleTimeMs(), std::optional<int64_t>(100));
    QVERIFY(!f.messages[1].cycleTimeMs());

    // Tools that write every number as a float.
    f = parsed(head + "BA_DEF_DEF_ \"GenMsgCycleTime\" 200.0;\n");
    QCOMPARE(f.messages[1].cycleTimeMs(), std::optional<int64_t>(200));
}

void TestDbcFile::multiplexing()
{
    const Dbc::File f = parsed("BO_ 2364539904 Mux: 8 E\n"
                               " SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" E\n"
                               " SG_ A m0 : 8|8@1+ (1,0) [0|0] \"\" E\n"
                               " SG_ B m12 : 8|16@1+ (1,0) [0|0] \"\" E\n"
                               " SG_ Sub m3M : 16|8@1+ (1,0) [0|0] \"\" E\n"
                               " SG_ Plain : 24|8@1+ (1,0) [0|0] \"\" E\n"
                               "SG_MUL_VAL_ 2364539904 B Sub 12-12, 14-15;\n");
    const QVector<Dbc::Signal> &s = f.messages.value(0).signalList;
    QCOMPARE(s.size(), 5);
    QCOMPARE(s[0].multiplex, QStringLiteral("M"));
    QVERIFY(s[0].isMultiplexor());
    QVERIFY(!s[0].multiplexValue());
    QCOMPARE(s[1].multiplex, QStringLiteral("m0"));
    QCOMPARE(s[1].multiplexValue(), std::optional<int64_t>(0));
    QCOMPARE(s[2].multiplexValue(), std::optional<int64_t>(12));
    QVERIFY(!s[2].isMultiplexor());
    QCOMPARE(s[3].multiplex, QStringLiteral("m3M"));
    QVERIFY(s[3].isMultiplexor());
    QCOMPARE(s[3].multiplexValue(), std::optional<int64_t>(3));
    QVERIFY(s[4].multiplex.isEmpty());
}

void TestDbcFile::namedSignals_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("few signals") << 5;
    QTest::newRow("many signals") << 40; // large messages are looked up through an index
}

void TestDbcFile::namedSignals()
{
    QFETCH(int, count);
    QByteArray text = "BO_ 2364539904 Big: 8 E\n";
    for (int i = 0; i < count; ++i)
        text += " SG_ S" + QByteArray::number(i) + " : 0|1@1+ (1,0) [0|1] \"\" E\n";
    text += " SG_ S2 : 5|1@1+ (1,0) [0|1] \"\" E\n"; // a second signal of a name: statements name the first
    text += "BO_ 2364540160 Other: 8 E\n SG_ S2 : 0|8@1+ (1,0) [0|1] \"\" E\n";
    const QByteArray last = "S" + QByteArray::number(count - 1);
    text += "CM_ SG_ 2364539904 S2 \"second\";\nCM_ SG_ 2364539904 " + last + " \"last\";\n"
            "CM_ SG_ 2364540160 S2 \"other\";\nSIG_VALTYPE_ 2364539904 " + last + " : 2;\n"
            "VAL_ 2364539904 S0 1 \"one\" ;\nCM_ SG_ 2364539904 Nope \"ignored\";\n";
    const Dbc::File f = parsed(text);
    QCOMPARE(f.messages.size(), 2);
    const QVector<Dbc::Signal> &s = f.messages[0].signalList;
    QCOMPARE(s.size(), count + 1);
    QCOMPARE(s[2].comment, QStringLiteral("second"));
    QVERIFY(s[count].comment.isEmpty());
    QCOMPARE(s[count - 1].comment, QStringLiteral("last"));
    QCOMPARE(s[count - 1].valueType, Dbc::ValueType::Double);
    QCOMPARE(s[0].values.value(0).text, QStringLiteral("one"));
    QCOMPARE(f.messages[1].signalList[0].comment, QStringLiteral("other"));
}

void TestDbcFile::commentsAndQuotes()
{
    const Dbc::File f = parsed("// a comment line before everything\n"
                               "VERSION \"say \\\"hi\\\"\"\n"
                               "BU_: E G // nodes\n"
                               "BO_ 2364539904 A: 8 E\n"
                               "  // between signals\n"
                               " SG_ S : 0|8@1+ (1,0) [0|0] \"a//b\" G\n"
                               "CM_ \"The file,\nover two lines\";\n"
                               "CM_ BU_ E \"Engine \\\"ECU\\\"\";\n"
                               "CM_ BO_ 2364539904 \"back\\\\slash \\n kept\";\n"
                               "CM_ SG_ 2364539904 S \"line 1\r\nline 2\";\n"
                               "CM_ EV_ Var \"unused\";\n"
                               "CM_ SG_ 2364539904 Missing \"ignored\";\n"
                               "CM_ BO_ 7 \"no such message\";\n"
                               "VAL_TABLE_ Onoff 1 \"On\" 0 \"Off \\\"x\\\"\" ;\n"
                               "VAL_ 2364539904 S 0 \"Off\" 1 \"On\" -1 \"Error\" ;\n");
    QCOMPARE(f.version, QStringLiteral("say \"hi\""));
    QCOMPARE(f.nodes, (QStringList{"E", "G"}));
    QCOMPARE(f.comment, QStringLiteral("The file,\nover two lines"));
    QCOMPARE(f.nodeComments.value("E"), QStringLiteral("Engine \"ECU\""));
    QCOMPARE(f.messages.value(0).comment(), QStringLiteral("back\\slash \\n kept"));
    const Dbc::Signal &s = f.messages.value(0).signalList.value(0);
    QCOMPARE(s.unit, QStringLiteral("a//b"));
    QCOMPARE(s.comment, QStringLiteral("line 1\nline 2"));
    QCOMPARE(s.values.size(), 3);
    QCOMPARE(s.values[2].value, int64_t(-1));
    QCOMPARE(s.values[2].text, QStringLiteral("Error"));
    QCOMPARE(f.valueTables.value("Onoff").value(1).text, QStringLiteral("Off \"x\""));
}

void TestDbcFile::valueNumbers_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("zero") << QByteArray("0") << true << 0LL;
    QTest::newRow("negative") << QByteArray("-128") << true << -128LL;
    QTest::newRow("smallest signed 64-bit") << QByteArray("-9223372036854775808") << true
                                            << std::numeric_limits<qlonglong>::min();
    QTest::newRow("largest signed 64-bit") << QByteArray("9223372036854775807") << true
                                           << std::numeric_limits<qlonglong>::max();
    // "Not available" of a 64-bit unsigned signal: all ones, kept as its bits.
    QTest::newRow("all ones of 64 bits") << QByteArray("18446744073709551615") << true << -1LL;
    QTest::newRow("2^63") << QByteArray("9223372036854775808") << true << std::numeric_limits<qlonglong>::min();
    QTest::newRow("above 64 bits") << QByteArray("18446744073709551616") << false << 0LL;
    QTest::newRow("below the signed range") << QByteArray("-9223372036854775809") << false << 0LL;
}

void TestDbcFile::valueNumbers()
{
    QFETCH(QByteArray, number);
    QFETCH(bool, readable);
    QFETCH(qlonglong, value);
    // The same numbers in a value table and in a signal's value descriptions.
    const QByteArray text = "VAL_TABLE_ T " + number + " \"x\" 1 \"y\" ;\n"
                            "BO_ 2364539904 A: 8 E\n SG_ S : 0|64@1+ (1,0) [0|1.8446744073709552E+019] \"\" E\n"
                            "VAL_ 2364539904 S " + number + " \"x\" 1 \"y\" ;\n";
    Dbc::File f;
    Dbc::ParseError e;
    QCOMPARE(Dbc::parse(text, &f, &e), readable);
    if (!readable) {
        QCOMPARE(e.line, 1);
        QCOMPARE(e.column, 14);
        QVERIFY2(e.what.contains(QLatin1String(number)), qPrintable(e.what));
        return;
    }
    QCOMPARE(f.valueTables.value("T").value(0).value, int64_t(value));
    const Dbc::Signal &s = f.messages.value(0).signalList.value(0);
    QCOMPARE(s.values.size(), 2);
    QCOMPARE(s.values[0].value, int64_t(value));
    QCOMPARE(s.values[1].value, int64_t(1));
}

void TestDbcFile::encodingsAndLineEnds()
{
    // Windows-1252 with CRLF: the degree sign and the euro sign.
    const QByteArray cp1252 = "BO_ 2364539904 A: 8 E\r\n SG_ T : 0|8@1+ (1,-40) [-40|210] \"\xB0" "C\" E\r\n"
                              "CM_ SG_ 2364539904 T \"\x80 \x96 \xE9\";\r\n";
    Dbc::File f = parsed(cp1252);
    QCOMPARE(f.messages.value(0).signalList.value(0).unit, QString::fromUtf8("°C"));
    QCOMPARE(f.messages.value(0).signalList.value(0).comment, QString::fromUtf8("€ – é"));

    // UTF-8, with and without a byte-order mark.
    const QByteArray utf8 = "BO_ 2364539904 A: 8 E\n SG_ T : 0|8@1+ (1,-40) [-40|210] \"\xC2\xB0" "C\" E\n";
    for (const QByteArray &bytes : {utf8, QByteArray("\xEF\xBB\xBF") + utf8}) {
        f = parsed(bytes);
        QCOMPARE(f.messages.value(0).signalList.value(0).unit, QString::fromUtf8("°C"));
    }

    // Lines are counted alike with CRLF and LF.
    for (const QByteArray &eol : {QByteArray("\n"), QByteArray("\r\n")}) {
        Dbc::ParseError e;
        QVERIFY(!Dbc::parse("VERSION \"\"" + eol + eol + "BO_ 1 A: 8 E" + eol + " SG_ x : 0|8@1+ (1,0) [0|0] \"\" E" + eol +
                                " SG_ y : 0|8@1* (1,0) [0|0] \"\" E" + eol,
                            &f, &e));
        QCOMPARE(e.line, 5);
        QCOMPARE(e.column, 15);
    }
}

void TestDbcFile::toleratedSections()
{
    const Dbc::File f = parsed("VERSION \"\"\n\nNS_ :\n\tNS_DESC_\n\tCM_\n\tBA_DEF_\n\tSGTYPE_\n\n"
                               "BS_: 500 : 12,34\n\n"
                               "BU_: E G\n"
                               "VAL_TABLE_ T 3 \"x\" ;\n\n"
                               "BO_ 2364539904 A: 8 E\n"
                               " SG_ S : 0|8@1+ (1,0) [0|0] \"\" G\n\n"
                               "BO_TX_BU_ 2364539904 : E,G;\n"
                               "EV_ Var: 0 [0|100] \"\" 0 1 DUMMY_NODE_VECTOR0 Vector__XXX;\n"
                               "ENVVAR_DATA_ Data: 4;\n"
                               "SGTYPE_ Kind : 8@1+ (1,0) [0|0] \"\" 0 , T;\n"
                               "BA_DEF_REL_ BU_SG_REL_ \"Rel\" INT 0 1;\n"
                               "BA_DEF_DEF_REL_ \"Rel\" 0;\n"
                               "BA_REL_ \"Rel\" BU_SG_REL_ E SG_ 2364539904 S 1;\n"
                               "BU_SG_REL_ E SG_ 2364539904 S;\n"
                               "SIG_GROUP_ 2364539904 Group 1 : S;\n"
                               "VAL_ Var 0 \"zero\" ;\n"
                               "CAT_DEF_ 1 Cat 0;\n"
                               "FILTER 0 A;\n");
    QCOMPARE(f.nodes, (QStringList{"E", "G"}));
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].signalList.size(), 1);
    QCOMPARE(f.messages[0].transmitters(), (QStringList{"E", "G"}));
    QCOMPARE(f.valueTables.value("T").value(0).value, int64_t(3));

    // A symbol of NS_ at the line start that begins no statement.
    const Dbc::File g = parsed("NS_ :\nNS_DESC_\n\tCM_\nBO_ 2364539904 A: 8 E\n");
    QCOMPARE(g.messages.size(), 1);
}

void TestDbcFile::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("what");
    QTest::newRow("no colon after the name") << QByteArray("BO_ 1 X 8 N\n") << 1 << 9 << "expected ':'";
    QTest::newRow("signal before any message")
        << QByteArray("VERSION \"\"\n\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" X\n") << 3 << 2 << "before any message";
    QTest::newRow("text not closed") << QByteArray("VERSION \"\"\nCM_ \"abc\n\nBO_ 1 X: 8 N\n") << 2 << 5
                                     << "not closed";
    QTest::newRow("no semicolon at the end") << QByteArray("CM_ \"a\"") << 1 << 8 << "expected ';'";
    // The end of the file on a later line: said once, without a column.
    QTest::newRow("no semicolon, then a line end") << QByteArray("CM_ \"a\"\n\n") << 1 << 0
                                                   << "expected ';' but found the end of the file";
    QTest::newRow("fault on a later line of the statement")
        << QByteArray("BA_DEF_ BO_ \"A\"\n  INT 0 x;\n") << 1 << 0 << "(at line 2, column 9)";
    QTest::newRow("unknown keyword") << QByteArray("BO_ 1 X: 8 N\nBO_X 1;\n") << 2 << 1 << "unknown keyword";
    QTest::newRow("byte order 2") << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@2+ (1,0) [0|1] \"\" N\n") << 2 << 14
                                  << "byte order";
    QTest::newRow("sign missing") << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@1 (1,0) [0|1] \"\" N\n") << 2 << 16
                                  << "expected '+' or '-'";
    QTest::newRow("stray character") << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" N\n BO_ 2 # 8 N\n")
                                     << 3 << 8 << "unexpected character '#'";
    QTest::newRow("control character") << QByteArray("BU_: A\x01\n") << 1 << 7 << "unexpected character 0x01";
    QTest::newRow("identifier too large") << QByteArray("BO_ 4294967296 X: 8 N\n") << 1 << 5 << "4294967296";
    QTest::newRow("digits then letters") << QByteArray("BO_ 12abc X: 8 N\n") << 1 << 7 << "in a number";
    QTest::newRow("length above the transport limit") << QByteArray("BO_ 1 X: 1786 N\n") << 1 << 10 << "1786";
    QTest::newRow("bad multiplexer") << QByteArray("BO_ 1 X: 8 N\n SG_ A mx : 0|8@1+ (1,0) [0|1] \"\" N\n") << 2 << 8
                                     << "multiplexer";
    QTest::newRow("factor not a number") << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@1+ (a,0) [0|1] \"\" N\n") << 2 << 18
                                         << "the factor";
    // No CAN identifier once the extended flag (bit 31) is taken away.
    QTest::newRow("identifier of 32 bits") << QByteArray("BO_ 4294967295 X: 8 N\n") << 1 << 5 << "4294967295";
    QTest::newRow("2^29 without the flag") << QByteArray("BO_ 1 A: 8 N\n\nBO_ 536870912 X: 8 N\n") << 3 << 5
                                           << "536870912";
    QTest::newRow("2^29 with the flag") << QByteArray("BO_ 2684354560 X: 8 N\n") << 1 << 5 << "2684354560";
    QTest::newRow("multiplexor range without its end")
        << QByteArray("BO_ 1 X: 8 N\n SG_ A m1 : 0|8@1+ (1,0) [0|1] \"\" N\nSG_MUL_VAL_ 1 A S 1-;\n") << 3 << 21
        << "the highest multiplexor value";
    QTest::newRow("multiplexor ranges without a comma")
        << QByteArray("SG_MUL_VAL_ 1 A S 1-1 2-2;\n") << 1 << 23 << "expected ','";
    QTest::newRow("value type 3") << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" N\nSIG_VALTYPE_ 1 A : 3;\n")
                                  << 3 << 20 << "value type";
    QTest::newRow("skipped section not ended") << QByteArray("BO_ 1 X: 8 N\n\nEV_ V: 0 [0|1] \"\" 0 1\n") << 3 << 0
                                               << "does not end with ';'";
    // A type word not known is read with a note (readerNotes); no word is a fault.
    QTest::newRow("attribute type not a word") << QByteArray("BA_DEF_ \"A\" 12;\n") << 1 << 13 << "INT, HEX";
    QTest::newRow("message without transmitter")
        << QByteArray("BO_ 1 X: 8\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" N\n") << 1 << 0 << "(at line 2, column 2)";
    QTest::newRow("CRLF file") << QByteArray("BO_ 1 X: 8 N\r\n\r\nCM_ BO_ 1 nope;\r\n") << 3 << 11 << "in quotes";
}

// The import copies the very bytes it read into the project, also of a file
// it then refuses (the window shows why); a file that is not there has none.
void TestDbcFile::readFileKeepsBytes()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.dbc"));
    const QString broken = dir.filePath(QStringLiteral("broken.dbc"));
    const QByteArray brokenText = "VERSION \"x\"\nBO_ 100 M: 8 N\n SG_ broken\n";
    {
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(fixture("messages.dbc")) > 0);
        QFile b(broken);
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write(brokenText) == brokenText.size());
    }
    Dbc::File file;
    QString error;
    QByteArray bytes;
    QVERIFY2(Dbc::readFile(good, &file, &error, &bytes), qPrintable(error));
    QCOMPARE(bytes, fixture("messages.dbc"));
    QCOMPARE(file.messages.size(), 9);

    bytes = "stale";
    QVERIFY(!Dbc::readFile(broken, &file, &error, &bytes));
    QCOMPARE(bytes, brokenText);
    QVERIFY2(error.startsWith(QDir::toNativeSeparators(broken) + QStringLiteral(": line 3")), qPrintable(error));
    QVERIFY(file.messages.isEmpty());

    bytes = "stale";
    QVERIFY(!Dbc::readFile(dir.filePath(QStringLiteral("absent.dbc")), &file, &error, &bytes));
    QVERIFY2(error.contains(QStringLiteral("cannot be opened")), qPrintable(error));
    QCOMPARE(bytes, QByteArray("stale"));
}

void TestDbcFile::brokenFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, what);
    Dbc::File f;
    f.version = QStringLiteral("stale");
    Dbc::ParseError e;
    QVERIFY(!Dbc::parse(text, &f, &e));
    QCOMPARE(e.line, line);
    QCOMPARE(e.column, column);
    QVERIFY2(e.what.contains(what), qPrintable(e.what));
    QVERIFY2(e.what.count(QStringLiteral("end of the file")) <= 1, qPrintable(e.what));
    QVERIFY2(e.text().startsWith(QStringLiteral("line %1").arg(line) +
                                 (column ? QStringLiteral(", column %1: ").arg(column) : QStringLiteral(": "))),
             qPrintable(e.text()));
    // Nothing of a refused file is kept.
    QVERIFY(f.messages.isEmpty() && f.version.isEmpty() && f.nodes.isEmpty());
}

void TestDbcFile::duplicateIdentifiers()
{
    // Two messages of one identifier (a file merged from two tools): what
    // the file gives for that identifier goes to both.
    const Dbc::File f = parsed("BO_ 2566844926 First: 8 E\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" G\n"
                               "BO_ 2566844926 Second: 8 E\n SG_ A : 8|8@1+ (1,0) [0|1] \"\" G\n"
                               " SG_ B : 16|8@1+ (1,0) [0|1] \"\" G\n"
                               "BO_ 2566844927 Other: 8 E\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" G\n"
                               "BO_TX_BU_ 2566844926 : T1;\n"
                               "CM_ BO_ 2566844926 \"shared\";\nCM_ SG_ 2566844926 A \"signal A\";\n"
                               "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_DEF_ SG_ \"SPN\" INT 0 524287;\n"
                               "BA_ \"GenMsgCycleTime\" BO_ 2566844926 250;\nBA_ \"SPN\" SG_ 2566844926 A 190;\n"
                               "BA_ \"SPN\" SG_ 2566844926 B 191;\nVAL_ 2566844926 A 1 \"one\" ;\n"
                               "SIG_VALTYPE_ 2566844926 A : 1;\n");
    QCOMPARE(f.messages.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const Dbc::Message &m = f.messages[i];
        QCOMPARE(m.comment(), QStringLiteral("shared"));
        QCOMPARE(m.cycleTimeMs(), std::optional<int64_t>(250));
        QCOMPARE(m.transmitters(), QStringList{"T1"});
        const Dbc::Signal &a = m.signalList[0];
        QCOMPARE(a.comment, QStringLiteral("signal A"));
        QCOMPARE(a.spn, std::optional<int64_t>(190));
        QCOMPARE(a.values.value(0).text, QStringLiteral("one"));
        QCOMPARE(a.valueType, Dbc::ValueType::Float);
    }
    QCOMPARE(f.messages[1].signalList[1].spn, std::optional<int64_t>(191));
    const Dbc::Message &other = f.messages[2];
    QVERIFY(other.comment().isEmpty() && !other.cycleTimeMs() && other.transmitters().isEmpty());
    QVERIFY(other.signalList[0].comment.isEmpty() && !other.signalList[0].spn);
}

void TestDbcFile::longNames()
{
    // Names cut to 32 characters, in full in the long name attributes; the
    // statements go on naming the objects by their cut names.
    const Dbc::File f = parsed(
        "BU_: Engine_Control_Module_Cut_To_32 Gateway\n"
        "BO_ 2566844926 Proprietary_Status_Message_Cut_T: 8 Engine_Control_Module_Cut_To_32\n"
        " SG_ Temperature_Of_The_Oil_In_The_G : 0|8@1+ (1,-40) [-40|210] \"degC\" Engine_Control_Module_Cut_To_32,Gateway\n"
        " SG_ Short : 8|8@1+ (1,0) [0|255] \"\" Gateway\n"
        "BO_TX_BU_ 2566844926 : Engine_Control_Module_Cut_To_32,Gateway;\n"
        "CM_ BU_ Engine_Control_Module_Cut_To_32 \"the engine\";\n"
        "BA_DEF_ BO_ \"SystemMessageLongSymbol\" STRING ;\nBA_DEF_ SG_ \"SystemSignalLongSymbol\" STRING ;\n"
        "BA_DEF_ BU_ \"SystemNodeLongSymbol\" STRING ;\n"
        "BA_ \"SystemMessageLongSymbol\" BO_ 2566844926 \"Proprietary_Status_Message_Cut_To_32_Characters\";\n"
        "BA_ \"SystemSignalLongSymbol\" SG_ 2566844926 Temperature_Of_The_Oil_In_The_G "
        "\"Temperature_Of_The_Oil_In_The_Gearbox\";\n"
        "BA_ \"SystemSignalLongSymbol\" SG_ 2566844926 Short \"\";\n"
        "BA_ \"SystemNodeLongSymbol\" BU_ Gateway \"Two\nlines\";\n"
        "BA_ \"SystemNodeLongSymbol\" BU_ Engine_Control_Module_Cut_To_32 \"Engine_Control_Module_Cut_To_32_Characters\";\n"
        "CM_ SG_ 2566844926 Temperature_Of_The_Oil_In_The_G \"named by its cut name\";\n");
    const QString node = QStringLiteral("Engine_Control_Module_Cut_To_32_Characters");
    QCOMPARE(f.nodes, (QStringList{node, "Gateway"}));
    QCOMPARE(f.nodeComments.value(node), QStringLiteral("the engine"));
    QCOMPARE(f.messages.size(), 1);
    const Dbc::Message &m = f.messages[0];
    QCOMPARE(m.name(), QStringLiteral("Proprietary_Status_Message_Cut_To_32_Characters"));
    QCOMPARE(m.transmitter(), node);
    QCOMPARE(m.transmitters(), (QStringList{node, "Gateway"}));
    QCOMPARE(m.signalList[0].name, QStringLiteral("Temperature_Of_The_Oil_In_The_Gearbox"));
    QCOMPARE(m.signalList[0].comment, QStringLiteral("named by its cut name"));
    QCOMPARE(m.signalList[0].receivers, (QStringList{node, "Gateway"}));
    // An empty long name, or one that is no name, keeps the name.
    QCOMPARE(m.signalList[1].name, QStringLiteral("Short"));
}

// What the reader passes over with a note instead of refusing the file:
// long names that are no names (the short name stays) and attribute
// definitions of a type it does not know.
void TestDbcFile::readerNotes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");       // of the one note; 0: none
    QTest::addColumn<int>("message");    // its message, -1 the file
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("firstName"); // of the first message, as read
    const QByteArray eec1 = "BU_: ECU\nBO_ 2364540158 EEC1: 8 ECU\n SG_ EngSpeed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" ECU\n";
    QTest::newRow("message long name with spaces")
        << eec1 + "BA_ \"SystemMessageLongSymbol\" BO_ 2364540158 \"Electronic Engine Controller 1\";\n" << 4 << 0
        << "the long name \"Electronic Engine Controller 1\" of message EEC1 is not a name (letters, digits and _ "
           "only): EEC1 is kept"
        << "EEC1";
    QTest::newRow("signal long name with spaces")
        << eec1 + "BA_DEF_ SG_ \"SystemSignalLongSymbol\" STRING;\n"
                  "BA_ \"SystemSignalLongSymbol\" SG_ 2364540158 EngSpeed \"Engine Speed\";\n"
        << 5 << 0 << "the long name \"Engine Speed\" of signal EngSpeed of message EEC1 is not a name" << "EEC1";
    QTest::newRow("node long name over two lines")
        << eec1 + "BA_ \"SystemNodeLongSymbol\" BU_ ECU \"Engine\ncontrol\";\n" << 4 << -1
        << "of node ECU is not a name" << "EEC1";
    QTest::newRow("a long name that is a name: no note")
        << eec1 + "BA_ \"SystemMessageLongSymbol\" BO_ 2364540158 \"Electronic_Engine_Controller_1\";\n" << 0 << -1
        << "" << "Electronic_Engine_Controller_1";
    QTest::newRow("an empty long name: no note")
        << eec1 + "BA_ \"SystemMessageLongSymbol\" BO_ 2364540158 \"\";\n" << 0 << -1 << "" << "EEC1";
    QTest::newRow("after the pseudo-message, by its place among the listed")
        << "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n SG_ Free : 0|8@1+ (1,0) [0|0] \"\" X\n" + eec1
               + "BA_ \"SystemMessageLongSymbol\" BO_ 2364540158 \"Engine 1\";\n"
        << 6 << 0 << "of message EEC1" << "EEC1";
    QTest::newRow("BOOL attribute definition")
        << "BA_DEF_ BO_ \"Flag\" BOOL;\n" + eec1 + "BA_ \"Flag\" BO_ 2364540158 1;\n" << 1 << -1
        << "the attribute definition \"Flag\" has the unknown type BOOL: passed over" << "EEC1";
    QTest::newRow("unknown type with bounds, a default after it")
        << "BA_DEF_ \"Kind\" BOOLEAN 0 1;\nBA_DEF_DEF_ \"Kind\" 0;\n" + eec1 << 1 << -1
        << "has the unknown type BOOLEAN: passed over" << "EEC1";
}

void TestDbcFile::readerNotes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(int, message);
    QFETCH(QString, says);
    QFETCH(QString, firstName);
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(text, &f, &e), qPrintable(e.text()));
    QVERIFY(!f.messages.isEmpty());
    QCOMPARE(f.messages[0].name(), firstName);
    QCOMPARE(f.messages.last().signalList.size(), 1); // the rest of the file is read
    if (line == 0) {
        QVERIFY(f.notes.isEmpty());
        return;
    }
    QCOMPARE(f.notes.size(), 1);
    QCOMPARE(f.notes[0].line, line);
    QCOMPARE(f.notes[0].message, message);
    QVERIFY2(f.notes[0].text.contains(says), qPrintable(f.notes[0].text));
    QVERIFY(f.notes[0].lineText().startsWith(QStringLiteral("line %1: ").arg(line)));
    // A type not known defines nothing; its values stay text as any other.
    QVERIFY(!f.definition(QStringLiteral("Flag")) && !f.definition(QStringLiteral("Kind")));
    if (says.contains(QLatin1String("\"Flag\"")))
        QCOMPARE(f.messages[0].attributes().value(QStringLiteral("Flag")), QStringLiteral("1"));
}

namespace {

// A message with extended multiplexing: Mode selects SubMode (at 1) and
// Direct (at 7); SubMode selects Oil (2 or 4 to 6) and Pressure (3);
// Plain "m5" goes by the "M" alone; Level is never multiplexed.
const QByteArray kExtendedMux =
    "BO_ 2566844926 Mux: 8 E\n"
    " SG_ Mode M : 0|8@1+ (1,0) [0|255] \"\" G\n"
    " SG_ SubMode m1M : 8|8@1+ (1,0) [0|255] \"\" G\n"
    " SG_ Oil m2 : 16|8@1+ (1,0) [0|255] \"\" G\n"
    " SG_ Pressure m3 : 16|16@1+ (1,0) [0|255] \"\" G\n"
    " SG_ Direct m7 : 24|8@1+ (1,0) [0|255] \"\" G\n"
    " SG_ Plain m5 : 32|8@1+ (1,0) [0|255] \"\" G\n"
    " SG_ Level : 40|8@1+ (1,0) [0|255] \"\" G\n"
    "SG_MUL_VAL_ 2566844926 SubMode Mode 1-1;\n"
    "SG_MUL_VAL_ 2566844926 Oil SubMode 2-2, 4-6;\n"
    "SG_MUL_VAL_ 2566844926 Oil Mode 9-9;\n" // a second rule for a signal: the first counts
    "SG_MUL_VAL_ 2566844926 Pressure SubMode 3-3;\n"
    "SG_MUL_VAL_ 2566844926 Direct Mode 7-7;\n"
    "SG_MUL_VAL_ 2566844926 Nope Mode 1-1;\n"; // no such signal: ignored

} // namespace

void TestDbcFile::extendedMultiplexing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("subMode");
    QTest::addColumn<QString>("selected");
    QTest::newRow("mode 1, sub 2") << 1 << 2 << "Mode SubMode Oil Level";
    QTest::newRow("mode 1, sub 5 (inside a range)") << 1 << 5 << "Mode SubMode Oil Level";
    QTest::newRow("mode 1, sub 6 (range end)") << 1 << 6 << "Mode SubMode Oil Level";
    QTest::newRow("mode 1, sub 3") << 1 << 3 << "Mode SubMode Pressure Level";
    QTest::newRow("mode 1, sub 7") << 1 << 7 << "Mode SubMode Level";
    // SubMode is not in the frame, so neither is what it selects.
    QTest::newRow("mode 2, sub 2") << 2 << 2 << "Mode Level";
    QTest::newRow("mode 7") << 7 << 2 << "Mode Direct Level";
    QTest::newRow("mode 5") << 5 << 3 << "Mode Plain Level";
    QTest::newRow("mode 9: the second rule of Oil does not count") << 9 << 2 << "Mode Level";
}

void TestDbcFile::extendedMultiplexing()
{
    QFETCH(int, mode);
    QFETCH(int, subMode);
    const Dbc::File f = parsed(kExtendedMux);
    QCOMPARE(f.messages.size(), 1);
    const Dbc::Message &m = f.messages[0];
    const auto raw = [&](const Dbc::Signal &mux, uint64_t *v) {
        if (mux.name == QLatin1String("Mode"))
            *v = uint64_t(mode);
        else if (mux.name == QLatin1String("SubMode"))
            *v = uint64_t(subMode);
        else
            return false;
        return true;
    };
    QStringList selected;
    for (const Dbc::Signal &s : m.signalList)
        if (m.isSelected(s, raw))
            selected << s.name;
    QTEST(selected.join(QLatin1Char(' ')), "selected");

    QStringList texts, multiplexors;
    for (const Dbc::Signal &s : m.signalList) {
        texts << m.multiplexText(s);
        const Dbc::Signal *x = m.multiplexorOf(s);
        multiplexors << (x ? x->name : QString());
    }
    // As written where SG_MUL_VAL_ says nothing; SubMode is both.
    QCOMPARE(texts, (QStringList{"M", "m1M", "m2,4-6", "m3", "m7", "m5", ""}));
    QCOMPARE(multiplexors, (QStringList{"", "Mode", "SubMode", "SubMode", "Mode", "Mode", ""}));
    // A copy of a signal (as the signal map keeps them) is the same signal.
    const Dbc::Signal copy = m.signalList[2];
    QCOMPARE(m.isSelected(copy, raw), m.isSelected(m.signalList[2], raw));
    QCOMPARE(m.multiplexText(copy), QStringLiteral("m2,4-6"));
    // The value written in the indicator stays as written.
    QCOMPARE(m.signalList[2].multiplex, QStringLiteral("m2"));
}

void TestDbcFile::multiplexingLoops()
{
    // Each selects the other: no frame holds either. "m2M" named by
    // SG_MUL_VAL_ shows as both.
    const Dbc::File f = parsed("BO_ 2566844926 Loop: 8 E\n"
                               " SG_ A m1M : 0|8@1+ (1,0) [0|255] \"\" G\n"
                               " SG_ B m1M : 8|8@1+ (1,0) [0|255] \"\" G\n"
                               " SG_ C m3 : 16|8@1+ (1,0) [0|255] \"\" G\n"
                               " SG_ D M : 24|8@1+ (1,0) [0|255] \"\" G\n"
                               "SG_MUL_VAL_ 2566844926 A B 1-1;\nSG_MUL_VAL_ 2566844926 B A 1-1;\n"
                               "BO_ 2566844927 NoSwitch: 8 E\n SG_ C m3 : 16|8@1+ (1,0) [0|255] \"\" G\n"
                               "BO_ 2566844928 Both: 8 E\n SG_ Top M : 0|8@1+ (1,0) [0|255] \"\" G\n"
                               " SG_ Inner M : 8|8@1+ (1,0) [0|255] \"\" G\n"
                               "SG_MUL_VAL_ 2566844928 Inner Top 2-2;\n");
    QCOMPARE(f.messages.size(), 3);
    const auto ones = [](const Dbc::Signal &, uint64_t *v) {
        *v = 1;
        return true;
    };
    const auto none = [](const Dbc::Signal &, uint64_t *) { return false; };
    const Dbc::Message &loop = f.messages[0];
    QVERIFY(!loop.isSelected(loop.signalList[0], ones));
    QVERIFY(!loop.isSelected(loop.signalList[1], ones));
    // The plain "M" of that message selects C; D is always there.
    QVERIFY(!loop.isSelected(loop.signalList[2], ones));
    QVERIFY(loop.isSelected(loop.signalList[3], none));
    // Nothing selects it: the file does not say, so it is there.
    const Dbc::Message &noSwitch = f.messages[1];
    QVERIFY(noSwitch.isSelected(noSwitch.signalList[0], none));
    QVERIFY(!noSwitch.multiplexorOf(noSwitch.signalList[0]));
    const Dbc::Message &both = f.messages[2];
    QCOMPARE(both.multiplexText(both.signalList[1]), QStringLiteral("m2M"));
    // Not read: not in the frame. A signal of another message is not one of its.
    QVERIFY(!both.isSelected(both.signalList[1], none));
    QVERIFY(!both.isSelected(loop.signalList[2], ones));
    QVERIFY(both.isSelected(loop.signalList[3], none));
}

void TestDbcFile::numbersBeyondDouble_data()
{
    QTest::addColumn<QByteArray>("numbers"); // (factor,offset) [minimum|maximum]
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("beyond");
    const double big = std::numeric_limits<double>::max();
    QTest::newRow("maximum 4.4E+481") << QByteArray("(1,0) [0|4.4E+481]") << 1.0 << 0.0 << 0.0 << big
                                      << int(Dbc::Signal::BeyondMaximum);
    QTest::newRow("minimum -4.4E+481") << QByteArray("(1,0) [-4.4E+481|0]") << 1.0 << 0.0 << -big << 0.0
                                       << int(Dbc::Signal::BeyondMinimum);
    QTest::newRow("factor and offset") << QByteArray("(1e999,-123456789e400) [0|1]") << big << -big << 0.0 << 1.0
                                       << int(Dbc::Signal::BeyondFactor | Dbc::Signal::BeyondOffset);
    QTest::newRow("digits beyond, no exponent")
        << QByteArray("(1,0) [0|" + QByteArray(400, '9') + "]") << 1.0 << 0.0 << 0.0 << big
        << int(Dbc::Signal::BeyondMaximum);
    // Too small for a double: 0 of its sign.
    QTest::newRow("factor 1e-999") << QByteArray("(1e-999,0) [0|1]") << 0.0 << 0.0 << 0.0 << 1.0
                                   << int(Dbc::Signal::BeyondFactor);
    QTest::newRow("minimum -0.000...1e-330") << QByteArray("(1,0) [-0.0001e-330|1]") << 1.0 << 0.0 << -0.0 << 1.0
                                             << int(Dbc::Signal::BeyondMinimum);
    QTest::newRow("largest double itself") << QByteArray("(1,0) [0|1.7976931348623157e308]") << 1.0 << 0.0 << 0.0 << big
                                           << 0;
    QTest::newRow("large exponent of 0") << QByteArray("(0e999,0) [0|1]") << 0.0 << 0.0 << 0.0 << 1.0 << 0;
}

void TestDbcFile::numbersBeyondDouble()
{
    QFETCH(QByteArray, numbers);
    // The rest of the file is read.
    const Dbc::File f = parsed("BO_ 2566844926 J: 8 E\n SG_ A : 0|8@1+ " + numbers + " \"\" G\n"
                               " SG_ B : 8|8@1+ (1,0) [0|1] \"\" G\nBO_ 2566844927 K: 8 E\n");
    QCOMPARE(f.messages.size(), 2);
    const Dbc::Signal &s = f.messages[0].signalList[0];
    QTEST(s.factor, "factor");
    QTEST(s.offset, "offset");
    QTEST(s.minimum, "minimum");
    QTEST(s.maximum, "maximum");
    QTEST(int(s.beyondRange), "beyond");
    QCOMPARE(int(f.messages[0].signalList[1].beyondRange), 0);
}

void TestDbcFile::signalsOutsideMessage_data()
{
    QTest::addColumn<QByteArray>("bits");
    QTest::addColumn<int>("length"); // of the message, bytes
    QTest::addColumn<bool>("outside");
    QTest::newRow("intel last bit") << QByteArray("63|1@1+") << 8 << false;
    QTest::newRow("intel one bit beyond") << QByteArray("63|2@1+") << 8 << true;
    QTest::newRow("intel start beyond") << QByteArray("64|1@1+") << 8 << true;
    QTest::newRow("intel 64 bits") << QByteArray("0|64@1+") << 8 << false;
    QTest::newRow("motorola 64 bits") << QByteArray("7|64@0+") << 8 << false;
    QTest::newRow("motorola into the next byte") << QByteArray("0|2@0+") << 8 << false;
    QTest::newRow("motorola out of the last byte") << QByteArray("56|2@0+") << 8 << true;
    QTest::newRow("65535 bits") << QByteArray("65535|65535@1+") << 8 << true;
    QTest::newRow("message of 2 bytes") << QByteArray("16|1@1+") << 2 << true;
    QTest::newRow("message of 0 bytes") << QByteArray("0|1@1+") << 0 << true;
    QTest::newRow("no bits") << QByteArray("200|0@1+") << 8 << false;
    QTest::newRow("transport message") << QByteArray("152|8@1+") << 20 << false;
    QTest::newRow("transport message, beyond") << QByteArray("153|8@1+") << 20 << true;
}

void TestDbcFile::signalsOutsideMessage()
{
    QFETCH(QByteArray, bits);
    QFETCH(int, length);
    const Dbc::File f = parsed("BO_ 2566844926 J: " + QByteArray::number(length) + " E\n SG_ A : " + bits +
                               " (1,0) [0|1] \"\" G\n SG_ B : 0|0@1+ (1,0) [0|1] \"\" G\n");
    QCOMPARE(f.messages.value(0).signalList.size(), 2);
    QTEST(f.messages[0].signalList[0].outsideMessage, "outside");
}

void TestDbcFile::hugeSignalsFile()
{
    // About 1 MB: 20,000 signals of 65,535 bits each in one message of 8
    // bytes. Read, and every one marked as outside.
    QByteArray text = "BO_ 2566844926 Huge: 8 E\n";
    for (int i = 0; i < 20000; ++i)
        text += " SG_ Signal_" + QByteArray::number(i) + " : 0|65535@1+ (1,0) [0|1] \"bits\" Gateway\n";
    QVERIFY(text.size() > 1000 * 1000);
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(text, &f, &e), qPrintable(e.text()));
    QCOMPARE(f.messages.value(0).signalList.size(), 20000);
    int outside = 0;
    for (const Dbc::Signal &s : f.messages[0].signalList)
        outside += s.outsideMessage ? 1 : 0;
    QCOMPARE(outside, 20000);
}

void TestDbcFile::pseudoMessageAmongMessages()
{
    // The pseudo-message between others, a comment whose lines start like
    // message statements, a message after a tab: each message keeps its own
    // signals, comment and attributes, in file order.
    const QByteArray text = "BO_ 1 First: 8 E\n SG_ A : 0|8@1+ (1,0) [0|1] \"\" G\n"
                            "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
                            " SG_ Loose : 0|8@1+ (1,0) [0|1] \"\" G\n"
                            "BO_\t2 Second: 4 E\n SG_ B : 0|8@1+ (1,0) [0|1] \"\" G\n"
                            "CM_ BO_ 2 \"first line\nBO_ 7 Not: 8 E\nBO_ 8 Nor: 8 E\";\n"
                            "BO_ 3 Third: 2 E\n"
                            "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
                            "BA_ \"GenMsgCycleTime\" BO_ 3 50;\n";
    const Dbc::File f = parsed(text);
    QCOMPARE(f.messages.size(), 3);
    QCOMPARE(f.messages[0].name(), QStringLiteral("First"));
    QCOMPARE(f.messages[1].name(), QStringLiteral("Second"));
    QCOMPARE(f.messages[2].name(), QStringLiteral("Third"));
    QCOMPARE(f.messages[0].signalList.value(0).name, QStringLiteral("A"));
    QCOMPARE(f.messages[1].signalList.value(0).name, QStringLiteral("B"));
    QCOMPARE(f.messages[1].comment(), QStringLiteral("first line\nBO_ 7 Not: 8 E\nBO_ 8 Nor: 8 E"));
    QCOMPARE(f.messages[2].cycleTimeMs(), std::optional<int64_t>(50));
    QCOMPARE(f.messages[2].line, 10);
    QVERIFY(f.findMessage(2) == &f.messages[1]);
}

void TestDbcFile::repeatedTextsShared()
{
    // Units, receivers and value tables that repeat are kept once.
    QByteArray text = "BO_ 2566844926 M: 8 E\n";
    for (int i = 0; i < 8; ++i)
        text += " SG_ S" + QByteArray::number(i) + " : " + QByteArray::number(i * 8) +
                "|8@1+ (1,0) [0|1] \"rpm\" Gateway,Body\n";
    for (int i = 0; i < 8; ++i)
        text += "BA_ \"GenSigStartValue\" SG_ 2566844926 S" + QByteArray::number(i) + " 0;\n";
    for (int i = 0; i < 8; ++i)
        text += "VAL_ 2566844926 S" + QByteArray::number(i) + " 1 \"On\" 0 \"Off\" ;\n";
    const Dbc::File f = parsed(text);
    const QVector<Dbc::Signal> &s = f.messages.value(0).signalList;
    QCOMPARE(s.size(), 8);
    for (int i = 1; i < 8; ++i) {
        QCOMPARE(s[i].receivers, (QStringList{"Gateway", "Body"}));
        QVERIFY(s[i].receivers.isSharedWith(s[0].receivers));
        QVERIFY(s[i].unit.isSharedWith(s[0].unit));
        QCOMPARE(s[i].attributes.value(QStringLiteral("GenSigStartValue")), QStringLiteral("0"));
        QCOMPARE(s[i].values.size(), 2);
        QVERIFY(s[i].values.isSharedWith(s[0].values));
    }
}

void TestDbcFile::largeFileInPieces()
{
    // Large files are decoded a megabyte at a time; a text in quotes runs
    // over the pieces (one of 3 MB over several), and lines, columns and
    // the choice of UTF-8 or Windows-1252 are those of the whole file.
    QByteArray text = "BO_ 1 X: 8 N\n SG_ A : 0|8@1+ (1,0) [0|1] \"\xC2\xB0" "C\" N\n";
    int lines = 2;
    while (text.size() < (1 << 20) - 40) {
        text += "CM_ BO_ 1 \"filler line\";\n";
        ++lines;
    }
    const QByteArray tail = QByteArray(3 << 20, 'y');
    text += "CM_ BO_ 1 \"ab" + QByteArray(100, 'x') + "\nsecond \\\"line\\\"\r\n" + tail + "\";\n";
    lines += 3;
    text += "CM_ SG_ 1 A \"after\";\nBO_ 2 Y: 8 N\n";
    lines += 2;
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(text, &f, &e), qPrintable(e.text()));
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.messages[0].comment(), QString::fromLatin1("ab" + QByteArray(100, 'x') + "\nsecond \"line\"\n" + tail));
    QCOMPARE(f.messages[0].signalList.value(0).comment, QStringLiteral("after"));
    QCOMPARE(f.messages[0].signalList.value(0).unit, QString::fromUtf8("\xC2\xB0" "C"));
    QCOMPARE(f.messages[1].line, lines);

    // A fault after the pieces: its own line and column.
    QVERIFY(!Dbc::parse(text + " SG_ B : 0|8@1+ (1,0) [0|1] N\n", &f, &e));
    QCOMPARE(e.line, lines + 1);
    QCOMPARE(e.column, 29);
    // A byte that is no UTF-8 far into the file makes the whole of it
    // Windows-1252, the unit at its start included.
    QVERIFY2(Dbc::parse(text + "CM_ \"\xB0\";\n", &f, &e), qPrintable(e.text()));
    QCOMPARE(f.messages.value(0).signalList.value(0).unit, QString::fromUtf8("\xC3\x82\xC2\xB0" "C"));
    QCOMPARE(f.comment, QString::fromUtf8("\xC2\xB0"));
}

void TestDbcFile::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "EEC1" << "EEC1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blanks stay") << " a b " << " a b ";
    QTest::newRow("comma") << "km,h" << "\"km,h\"";
    QTest::newRow("quote") << "say \"hi\"" << "\"say \"\"hi\"\"\"";
    QTest::newRow("line feed") << "a\nb" << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb" << "\"a\rb\"";
    QTest::newRow("non-ASCII") << QString::fromUtf8("°C") << QString::fromUtf8("°C");
}

void TestDbcFile::csvFields()
{
    QFETCH(QString, text);
    QTEST(Csv::field(text), "field");
    QCOMPARE(Csv::line({text, QStringLiteral("x")}), Csv::field(text) + QStringLiteral(",x\n"));
}

void TestDbcFile::csvNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.125") << 0.125 << "0.125";
    QTest::newRow("-40") << -40.0 << "-40";
    QTest::newRow("1e-05") << 1e-5 << "1e-05";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("0.1") << 0.1 << "0.1";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("100000") << 100000.0 << "100000";
    QTest::newRow("8031.875") << 8031.875 << "8031.875";
    QTest::newRow("a third") << 1.0 / 3 << "0.3333333333333333";
    QTest::newRow("0.03125") << 0.03125 << "0.03125";
    QTest::newRow("1e15") << 1e15 << "1000000000000000";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("-3.4e38") << -3.4e38 << "-3.4e+38";
    QTest::newRow("1.5e-300") << 1.5e-300 << "1.5e-300";
    QTest::newRow("4294967295") << 4294967295.0 << "4294967295";
}

void TestDbcFile::csvNumbers()
{
    QFETCH(double, value);
    QTEST(Csv::number(value), "text");
}

void TestDbcFile::csvNumbersReadBack()
{
    QRandomGenerator rng(40918);
    for (int i = 0; i < 20000; ++i) {
        quint64 bits = rng.generate64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            continue;
        const QString text = Csv::number(d);
        bool ok = false;
        QCOMPARE(text.toDouble(&ok), d);
        QVERIFY(ok);
        QVERIFY2(!text.contains(QLatin1Char(',')) && text.size() <= 24, qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestDbcFile)
#include "tst_dbcfile.moc"
