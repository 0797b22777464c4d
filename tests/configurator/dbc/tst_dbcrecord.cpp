// The message record kept small: texts in a block the file's messages
// share, rare members behind one pointer, signals behind another. Copies
// must stay apart when one of them changes, and every value must read back
// as it was set, at the edges of what each compact form holds.
#include "DbcFile.h"

#include <QtTest>

#include <limits>

namespace {

// Two messages, so that both share the names' block and a change of one
// shows in the other if the block were changed in place.
const QByteArray kFile = "BU_: Engine Body\n"
                         "BO_ 2364539904 EEC1: 8 Engine\n"
                         " SG_ Mode M : 0|4@1+ (1,0) [0|15] \"\" Body\n"
                         " SG_ Speed m1 : 8|16@1+ (0.125,0) [0|8031.875] \"rpm\" Body\n"
                         "BO_ 2566852641 PropA: 8 Body\n"
                         "CM_ BO_ 2364539904 \"engine\";\n"
                         "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
                         "BA_ \"GenMsgCycleTime\" BO_ 2364539904 50;\n"
                         "BO_TX_BU_ 2364539904 : Body;\n"
                         "SG_MUL_VAL_ 2364539904 Speed Mode 1-1;\n";

// A snapshot by value of what a message shows, so it cannot follow a later change of the message
// it was taken from. Rules and signals are held as counts, with only the first signal's name, so a
// change inside a rule or in the second signal would not show here.
struct Seen {
    QString name, transmitter, comment;
    QStringList transmitters;
    int rules = 0, signalCount = 0;
    QString firstSignal;
    std::optional<int64_t> cycle;
    QString cycleAttribute;
    // A field added to the struct must be compared here too, or a difference in it passes unseen.
    bool operator==(const Seen &o) const
    {
        return name == o.name && transmitter == o.transmitter && comment == o.comment &&
               transmitters == o.transmitters && rules == o.rules && signalCount == o.signalCount &&
               firstSignal == o.firstSignal && cycle == o.cycle && cycleAttribute == o.cycleAttribute;
    }
};

Seen seen(const Dbc::Message &m)
{
    // Filled by position, so the order must be that of the fields in Seen; name and transmitter
    // are both strings, and swapping them would still compile. The first signal is read only when
    // there is one, which PropA needs, as it has none.
    return {m.name(),
            m.transmitter(),
            m.comment(),
            m.transmitters(),
            int(m.extendedMultiplex().size()),
            int(m.signalList.size()),
            m.signalList.isEmpty() ? QString() : m.signalList[0].name,
            m.cycleTimeMs(),
            m.attributes().value(QStringLiteral("GenMsgCycleTime"))};
}

} // namespace

class TestDbcRecord : public QObject
{
    Q_OBJECT
private slots:
    void readAsWritten();
    void copyChangedAlone_data();
    void copyChangedAlone();
    void cycleTimes_data();
    void cycleTimes();
    void attributeValues_data();
    void attributeValues();
    void longAndForeignNames();
};

void TestDbcRecord::readAsWritten()
{
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(kFile, &f, &e), qPrintable(e.text()));
    QCOMPARE(f.messages.size(), 2);
    // References into f.messages, good only as long as that list is left alone.
    const Dbc::Message &a = f.messages[0], &b = f.messages[1];
    QCOMPARE(a.name(), QStringLiteral("EEC1"));
    QCOMPARE(a.transmitter(), QStringLiteral("Engine"));
    QCOMPARE(a.comment(), QStringLiteral("engine"));
    QCOMPARE(a.transmitters(), QStringList{QStringLiteral("Body")});
    QCOMPARE(a.extendedMultiplex().size(), 1);
    QCOMPARE(a.cycleTimeMs(), std::optional<int64_t>(50));
    // 2364539904 is 0x8CF00400. Bit 31 marks a 29-bit identifier, which leaves 0x0CF00400: the top
    // three bits give priority 3, the middle gives 0xF004 and the last byte is source address 0.
    QCOMPARE(a.j1939().pgn, 0xF004u);
    QCOMPARE(a.j1939().priority, 3);
    QCOMPARE(b.name(), QStringLiteral("PropA"));
    QCOMPARE(b.transmitter(), QStringLiteral("Body"));
    // 2566852641 is 0x98FF1021, so the last byte gives source address 0x21.
    QCOMPARE(b.j1939().source, 0x21);
    // Nothing rare, nothing of it shows.
    QVERIFY(b.comment().isEmpty());
    QVERIFY(b.transmitters().isEmpty());
    QVERIFY(b.extendedMultiplex().isEmpty());
    QVERIFY(b.attributes().isEmpty());
    QVERIFY(b.signalList.isEmpty());
    // Equal ends let a loop over a message without signals run zero times.
    QCOMPARE(b.signalList.begin(), b.signalList.end());
    // No cycle time must read as none and not as 0, because 0 is a value that can be set, as
    // cycleTimes() does.
    QCOMPARE(b.cycleTimeMs(), std::nullopt);
}

void TestDbcRecord::copyChangedAlone_data()
{
    QTest::addColumn<QString>("what");
    // Each word picks a branch in copyChangedAlone(). The last one, "attribute", is taken by the
    // plain else there, so a new word without a branch of its own would run as a change of the
    // attribute.
    for (const char *w : {"name", "transmitter", "comment", "transmitters", "rules", "signals", "signal", "cycle",
                          "attribute"})
        QTest::newRow(w) << QString::fromLatin1(w);
}

// One thing is changed in a copy and the same change is made to the expected snapshot. Then three
// messages are compared: the copy with what is wanted, and its source and the other message with
// how they were before.
void TestDbcRecord::copyChangedAlone()
{
    QFETCH(QString, what);
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(kFile, &f, &e), qPrintable(e.text()));
    // Both snapshots are taken before anything is copied or changed; later they would only compare
    // the messages with themselves.
    const Seen original = seen(f.messages[0]), sibling = seen(f.messages[1]);
    Dbc::Message copy = f.messages[0];
    Seen want = original;
    if (what == QLatin1String("name")) {
        copy.setName(QStringLiteral("Renamed"));
        want.name = QStringLiteral("Renamed");
    } else if (what == QLatin1String("transmitter")) {
        copy.setTransmitter(QStringLiteral("Gateway"));
        want.transmitter = QStringLiteral("Gateway");
    } else if (what == QLatin1String("comment")) {
        copy.setComment(QStringLiteral("changed"));
        want.comment = QStringLiteral("changed");
    } else if (what == QLatin1String("transmitters")) {
        // The list is changed through what the call returns. It starts as Body alone, so the copy
        // must read Body, Engine while the source still reads Body.
        copy.transmittersToChange() << QStringLiteral("Engine");
        want.transmitters << QStringLiteral("Engine");
    } else if (what == QLatin1String("rules")) {
        copy.extendedMultiplexToChange().clear();
        want.rules = 0;
    } else if (what == QLatin1String("signals")) {
        copy.signalList.append(Dbc::Signal());
        want.signalCount += 1;
    } else if (what == QLatin1String("signal")) {
        // An element is changed in place and the count stays 2, so only the first name can tell
        // whether the source was changed with it.
        copy.signalList[0].name = QStringLiteral("Other");
        want.firstSignal = QStringLiteral("Other");
    } else if (what == QLatin1String("cycle")) {
        // The cast comes before the shift, as shifting an int by 40 would be undefined. The
        // expected attribute text stays "50": the cycle time and the attribute are held apart, and
        // the branch below relies on the same in the other direction.
        copy.setCycleTimeMs(int64_t(1) << 40);
        want.cycle = int64_t(1) << 40;
    } else {
        copy.attributesToChange().insert(QStringLiteral("GenMsgCycleTime"), QStringLiteral("100"));
        want.cycleAttribute = QStringLiteral("100");
    }
    QVERIFY(seen(copy) == want);
    QVERIFY(seen(f.messages[0]) == original);
    QVERIFY(seen(f.messages[1]) == sibling);
    // Both names of the copy hold after one of them changed.
    copy.setTransmitter(QStringLiteral("Node"));
    QCOMPARE(copy.name(), want.name);
    // Now the other order: the name changes after the transmitter, and the transmitter must hold.
    copy.setName(QStringLiteral("Last"));
    QCOMPARE(copy.transmitter(), QStringLiteral("Node"));
    QCOMPARE(f.messages[0].name(), QStringLiteral("EEC1"));
    QCOMPARE(f.messages[1].name(), QStringLiteral("PropA"));
}

void TestDbcRecord::cycleTimes_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::newRow("0") << qint64(0);
    QTest::newRow("100") << qint64(100);
    QTest::newRow("-1") << qint64(-1);
    QTest::newRow("largest int32") << qint64(std::numeric_limits<int32_t>::max());
    // Widened before 1 is added, so the sum is 2147483648 and not an int overflow.
    QTest::newRow("beyond int32") << qint64(std::numeric_limits<int32_t>::max()) + 1;
    // The smallest int32 marks "none" in the record itself.
    QTest::newRow("smallest int32") << qint64(std::numeric_limits<int32_t>::min());
    QTest::newRow("above smallest int32") << qint64(std::numeric_limits<int32_t>::min()) + 1;
    QTest::newRow("below int32") << qint64(std::numeric_limits<int32_t>::min()) - 1;
    QTest::newRow("largest int64") << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest int64") << std::numeric_limits<qint64>::min();
}

void TestDbcRecord::cycleTimes()
{
    QFETCH(qint64, ms);
    Dbc::Message m;
    QCOMPARE(m.cycleTimeMs(), std::nullopt);
    m.setCycleTimeMs(ms);
    QCOMPARE(m.cycleTimeMs(), std::optional<int64_t>(ms));
    // Taken while m still holds ms, and read at the end, after m has been overwritten three times
    // and cleared.
    const Dbc::Message copy = m;
    // One replacing the other, whichever form each takes.
    for (const qint64 next : {qint64(7), qint64(1) << 40, ms}) {
        // With ms = 100 the message goes 100, 7, 2^40, 100, so values inside and beyond int32
        // replace each other in both directions.
        m.setCycleTimeMs(next);
        QCOMPARE(m.cycleTimeMs(), std::optional<int64_t>(next));
    }
    // What is cleared here is ms again, the last value of the loop, so the rows clear small and
    // large values alike.
    m.setCycleTimeMs(std::nullopt);
    QCOMPARE(m.cycleTimeMs(), std::nullopt);
    QCOMPARE(copy.cycleTimeMs(), std::optional<int64_t>(ms));
}

void TestDbcRecord::attributeValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("replaced");
    QTest::newRow("plain") << "GenMsgSendType" << "0" << "Cyclic";
    // An empty value is still an entry: find() must give an empty string and not nullopt.
    QTest::newRow("empty value") << "Empty" << "" << "now set";
    // The literal is split before the "e" because a hex escape takes every hex digit that follows,
    // and \x9Fe would be one oversized character.
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Gr\xC3\xB6\xC3\x9F" "e") << QString::fromUtf8("\xE2\x82\xAC 5")
                                          << QString::fromUtf8("\xF0\x9F\x94\xA7");
    // Lengths of 127 and 128 bytes: where a length needs a second byte.
    QTest::newRow("length 127") << "A" << QString(127, QLatin1Char('x')) << QString(128, QLatin1Char('y'));
    // Here the length shrinks from two bytes to one, so the entry after it has to be found at a
    // new place.
    QTest::newRow("length 128 to 1") << "B" << QString(128, QLatin1Char('x')) << "1";
    // 70000 does not fit in 16 bits either, and the replacement takes the value down to nothing.
    QTest::newRow("long name and value") << QString(300, QLatin1Char('N')) << QString(70000, QLatin1Char('v')) << "";
}

void TestDbcRecord::attributeValues()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, replaced);
    Dbc::AttributeValues a;
    // The entry under test stands between two others, so a wrong length or a bad move when its
    // value is replaced shows in First or Last.
    a.insert(QStringLiteral("First"), QStringLiteral("1"));
    a.insert(name, value);
    a.insert(QStringLiteral("Last"), QString::fromUtf8("\xC3\xA9"));
    QCOMPARE(a.size(), 3);
    QCOMPARE(a.find(name), std::optional<QString>(value));
    QVERIFY(a.contains(name));
    // One letter more and one letter less must both miss, which rules out matching by prefix. For
    // the name "A" the shorter one is the empty name.
    QVERIFY(!a.contains(name + QLatin1Char('x')));
    QVERIFY(!a.contains(name.left(name.size() - 1)));
    // Inserting a name that is there replaces its value: the size stays 3 and the entry keeps its
    // place between First and Last.
    a.insert(name, replaced);
    QCOMPARE(a.size(), 3);
    const QVector<QPair<QString, QString>> want = {
        {QStringLiteral("First"), QStringLiteral("1")}, {name, replaced}, {QStringLiteral("Last"), QString::fromUtf8("\xC3\xA9")}};
    QCOMPARE(a.entries(), want);
    // Squeezing may change the storage, not what is read from it.
    a.squeeze();
    QCOMPARE(a.value(name), replaced);
    QCOMPARE(a.value(QStringLiteral("Last")), QString::fromUtf8("\xC3\xA9"));
    QCOMPARE(a.value(QStringLiteral("None"), QStringLiteral("default")), QStringLiteral("default"));
}

// Names whose length takes two bytes in the block, in letters beyond
// ASCII, through long name attributes too.
void TestDbcRecord::longAndForeignNames()
{
    const QString longName = QString(200, QChar(0x00D6)); // 400 bytes of UTF-8
    const QString node = QString::fromUtf8("Steuerger\xC3\xA4t");
    const QByteArray text = "BU_: " + node.toUtf8() + "\n"
                            "BO_ 2364539904 Short: 8 " + node.toUtf8() + "\n"
                            "BO_ 2566852641 " + longName.toUtf8() + ": 8 " + node.toUtf8() + "\n"
                            "BA_DEF_ BO_ \"SystemMessageLongSymbol\" STRING;\n"
                            "BA_ \"SystemMessageLongSymbol\" BO_ 2364539904 \"K\xC3\xBChlung_Vorlauf\";\n";
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY2(Dbc::parse(text, &f, &e), qPrintable(e.text()));
    QCOMPARE(f.messages.size(), 2);
    // The attribute's text takes the place of "Short" from the BO_ line, so this name is set after
    // the record already had one, and the transmitter checked below must survive that.
    QCOMPARE(f.messages[0].name(), QString::fromUtf8("K\xC3\xBChlung_Vorlauf"));
    QCOMPARE(f.messages[1].name(), longName);
    QCOMPARE(f.messages[0].transmitter(), node);
    QCOMPARE(f.messages[1].transmitter(), node);
}

// The tests run without an application object. The moc file is included below because the Q_OBJECT
// class stands in this source file and not in a header.
QTEST_APPLESS_MAIN(TestDbcRecord)
#include "tst_dbcrecord.moc"
