// Reading a configuration image back: its fields, its refusals, the
// comparison with a project's image and the project made back from it.
#include "ConfigImage.h"
#include "ImageContents.h"
#include "ImageRecovery.h"
#include "OutputsFixture.h"

#include <QDir>
#include <QDirIterator>

using namespace OutputsFixture;

namespace {

struct Docs {
    std::optional<XmlElement> parGen, receive, send, timers;
    QByteArray image() const
    {
        QByteArray img;
        QString e;
        if (!BuildConfigurationImage(parGen ? &*parGen : nullptr, receive ? &*receive : nullptr,
                                     send ? &*send : nullptr, timers ? &*timers : nullptr, &img, &e))
            qWarning() << "build failed:" << e;
        return img;
    }
};

// One row of each kind, a timer: small enough to work out by hand.
QByteArray smallImage()
{
    Docs d;
    d.receive = rows({receiveRow("1", "0xFECA", "33", "Y", "2", "12", "Y", "Y", "70000")});
    d.send = rows({sendRow("3", "0", "61184", "128", "2")});
    d.parGen = parGen(false, false);
    d.timers = timers({"500"});
    return d.image();
}

void put(QByteArray *img, int offset, int size, uint32_t v)
{
    for (int i = 0; i < size; ++i)
        (*img)[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// The image built from the project folder's documents.
QByteArray folderImage(const QString &dir)
{
    Workspace ws;
    ws.useProjectDir(dir);
    QByteArray img;
    QString e;
    if (!BuildConfigurationImage(ws, &img, &e))
        qWarning() << dir << e;
    return img;
}

} // namespace

class TestImageRead : public QObject
{
    Q_OBJECT
private slots:
    void explainHandWorked();
    void refusals_data();
    void refusals();
    void lengthFromTheStart();
    void roundTrip_data();
    void roundTrip();
    void noProjectGivesIt_data();
    void noProjectGivesIt();
    void compareOneField_data();
    void compareOneField();
    void compareRecordCounts();
    void newFolderOnly();
};

void TestImageRead::explainHandWorked()
{
    const QByteArray img = smallImage();
    QCOMPARE(img.size(), 59);
    ImageLayout::Contents c;
    QString error;
    QVERIFY2(ImageLayout::parse(img, &c, &error), qPrintable(error));
    const QByteArray expected = "section,record,field,offset,size,value\n"
                                "header,,Receive_Offset,0,4,16\n"
                                "header,,Send_Offset,4,4,30\n"
                                "header,,Parameters_Offset,8,4,36\n"
                                "header,,Timers_Offset,12,4,55\n"
                                "receive record,1,DataPage,16,1,1\n"
                                "receive record,1,PGN,17,2,65226\n"
                                "receive record,1,SA,19,1,33\n"
                                "receive record,1,TP,20,1,1\n"
                                "receive record,1,TP_Start,21,2,2\n"
                                "receive record,1,TP_NByte,23,1,12\n"
                                "receive record,1,Data_Offset,24,1,0\n"
                                "receive record,1,Delete,25,1,1\n"
                                "receive record,1,OnRequest,25,1,1\n"
                                "receive record,1,OnReq_Time,26,4,70000\n"
                                "send record,1,Priority,30,1,3\n"
                                "send record,1,DataPage,31,1,0\n"
                                "send record,1,PGN,32,2,61184\n"
                                "send record,1,SA,34,1,128\n"
                                "send record,1,TT,35,1,2\n"
                                "parameters,,Can_Baud,36,1,5\n"
                                "parameters,,Can_Type,37,1,1\n"
                                "parameters,,Can_Send_Data,38,1,0\n"
                                "parameters,,Can_Delay_Send,39,2,1000\n"
                                "parameters,,Can_TimeOut,41,1,5\n"
                                "parameters,,Can_Peer,42,1,0\n"
                                "parameters,,Profi_ID,43,1,20\n"
                                "parameters,,Profi_Baud,44,1,10\n"
                                "parameters,,Receive_Data_Total,45,1,12\n"
                                "parameters,,Send_Data_Total,46,1,8\n"
                                "parameters,,Profi_Module,47,1,0\n"
                                "parameters,,Receive_Count,48,1,1\n"
                                "parameters,,Send_Count,49,1,1\n"
                                "parameters,,Filter_FECA,50,1,0\n"
                                "parameters,,TimeOut_FECA,51,2,50\n"
                                "parameters,,Profi_Send_J1939,53,1,0\n"
                                "parameters,,Timer_Count,54,1,1\n"
                                "timer,1,Timer,55,4,500\n";
    QCOMPARE(ImageLayout::explainCsv(c), expected);
}

void TestImageRead::refusals_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("why");

    const QByteArray good = smallImage(); // offsets 16, 30, 36, 55; 59 bytes
    auto with = [&](int offset, int size, uint32_t v) {
        QByteArray b = good;
        put(&b, offset, size, v);
        return b;
    };
    QTest::newRow("empty file") << QByteArray() << 0 << "the image is cut; it has 0 bytes";
    QTest::newRow("cut header") << good.left(10) << 10 << "the image is cut; it has 10 bytes";
    QTest::newRow("cut in the timers") << good.left(57) << 55 << "the timer table takes 2 bytes";
    QTest::newRow("cut in the records") << good.left(28) << 4 << "the send records begin at 30, past the end";
    QTest::newRow("receive records elsewhere") << with(0, 4, 20) << 0 << "the receive records begin at 20";
    QTest::newRow("send before receive") << with(4, 4, 12) << 4 << "the send records begin at 12, before";
    QTest::newRow("parameters before send") << with(8, 4, 20) << 8 << "the parameter block begins at 20, before";
    QTest::newRow("timers past the end") << with(12, 4, 60) << 12 << "the timer table begins at 60, past the end";
    QTest::newRow("receive records not whole") << with(4, 4, 31) << 16 << "the receive records take 15 bytes";
    QTest::newRow("send records not whole") << with(8, 4, 35) << 30 << "the send records take 5 bytes";
    QTest::newRow("parameter block short") << with(12, 4, 51) << 36 << "the parameter block takes 15 bytes";
    QTest::newRow("timer count wrong") << with(54, 1, 2) << 54 << "counts 2 timers; the timer table holds 1";
    QTest::newRow("unknown flag") << with(25, 1, 0x07) << 25 << "flag bits 0x04";
    QTest::newRow("larger than the device")
        << good + QByteArray(ImageLayout::kMaxImageSize, '\0') << ImageLayout::kMaxImageSize
        << "the device holds at most 16384";
}

void TestImageRead::refusals()
{
    QFETCH(QByteArray, image);
    QFETCH(int, offset);
    QFETCH(QString, why);
    ImageLayout::Contents c;
    QString error;
    QVERIFY(!ImageLayout::parse(image, &c, &error));
    QVERIFY2(error.startsWith(QStringLiteral("The image is not valid at byte offset %1: ").arg(offset)),
             qPrintable(error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY(c.values.empty());
    ImageRecovery::Documents d;
    QString recoverError;
    QVERIFY(!ImageRecovery::recover(image, &d, &recoverError));
    QCOMPARE(recoverError, error);
}

void TestImageRead::lengthFromTheStart()
{
    // The device's region holds more than the image: the header and the
    // parameter block tell where it ends.
    const QByteArray img = smallImage();
    const QByteArray region = img + QByteArray(ImageLayout::kMaxImageSize - img.size(), char(0xFF));
    QString error;
    QCOMPARE(ImageLayout::imageLength(region, &error), img.size());
    QCOMPARE(ImageLayout::imageLength(img.left(56), &error), img.size());
    // Not yet through the parameter block: not known.
    QCOMPARE(ImageLayout::imageLength(img.left(40), &error), -1);
    QVERIFY(error.contains(QLatin1String("cut")));
    // Without a parameter block the image ends at the timer offset.
    QCOMPARE(ImageLayout::imageLength(Docs().image() + "\xFF\xFF", &error), 16);
    // A header of erased memory is no image.
    QCOMPARE(ImageLayout::imageLength(QByteArray(64, char(0xFF)), &error), -1);
    QVERIFY(error.contains(QLatin1String("byte offset 0")));
}

void TestImageRead::roundTrip_data()
{
    QTest::addColumn<QByteArray>("image");

    // Every fixture project of the tests.
    QDirIterator it(QStringLiteral(GW_TESTDATA_DIR), {QStringLiteral("Receive_Frame.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    QStringList folders;
    while (it.hasNext())
        folders << QFileInfo(it.next()).absolutePath();
    folders.sort();
    QVERIFY(folders.size() >= 5);
    for (const QString &f : folders)
        QTest::newRow(qPrintable(QDir(QStringLiteral(GW_TESTDATA_DIR)).relativeFilePath(f))) << folderImage(f);

    QTest::newRow("empty project") << Docs().image();
    Docs p;
    p.parGen = parGen(true, true);
    QTest::newRow("pargen only") << p.image();
    Docs t;
    t.receive = rows({transportReceive("20"), receiveRow("1", "65226", "", "Y", "0", "244"),
                      receiveRow("0", "60416", "255", "y", "7", "1"), plainReceive(3)});
    t.parGen = parGen(false, false);
    QTest::newRow("transport rows") << t.image();
    Docs r;
    r.receive = rows({receiveRow("0", "61444", "0", "N", "", "", "N", "Y", "100"),
                      receiveRow("0", "65262", "3", "Y", "1", "9", "Y", "Y", "2500"),
                      receiveRow("0", "65263", "4", "N", "", "", "Y", "N", "")});
    r.send = rows({sendRow("6", "0", "59904", "37", "0")});
    r.parGen = parGen(false, true);
    QTest::newRow("on-request rows") << r.image();
    Docs s;
    s.parGen = parGen(true, false);
    s.send = rows(repeat(30, [](int i) { return sendRow("7", "1", QString::number(0xFF00 + i), "37", QString::number(i % 11)); }));
    s.timers = timers({"1", "10", "100", "1000", "2500", "5000", "10000", "60000", "120000", "7"});
    QTest::newRow("several timers") << s.image();
    Docs w;
    w.receive = rows({receiveRow("2", "0x1FECA", "0x1FF", "Y", "0x10002", "300", "Y", "N", "-1")});
    w.send = rows({sendRow("0x109", "3", "-1", "256", "260")});
    XmlElement wide = parGen(false, false);
    for (XmlElement &e : wide.children)
        if (e.name == QLatin1String("Can_Delay_Send"))
            e.text = QStringLiteral("70000");
        else if (e.name == QLatin1String("Profi_ID"))
            e.text = QStringLiteral("-3");
    w.parGen = wide;
    w.timers = timers({"$FFFFFFFF", "0x80000000", "-2"});
    QTest::newRow("values cut to their field width") << w.image();
}

void TestImageRead::roundTrip()
{
    QFETCH(QByteArray, image);
    QVERIFY(!image.isEmpty());
    ImageRecovery::Documents d;
    QString error;
    QVERIFY2(ImageRecovery::recover(image, &d, &error), qPrintable(error));

    // On disk, as --recover writes it, and built again as --image builds it.
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/Recovered");
    QVERIFY2(ImageRecovery::writeProject(dir, image, &error), qPrintable(error));
    QCOMPARE(folderImage(dir).toHex(' '), image.toHex(' '));
    QCOMPARE(readAll(dir + QStringLiteral("/bin/bank.bin")), image);
    // The mnemonics the image does not hold are filled plainly.
    for (size_t i = 0; i < d.receive.children.size(); ++i)
        QCOMPARE(d.receive.children[i].attribute(QStringLiteral("Mnemonic")), QStringLiteral("Row %1").arg(i + 1));
    QCOMPARE(QFileInfo::exists(dir + QStringLiteral("/pargen.xml")), d.parGen.has_value());
}

void TestImageRead::noProjectGivesIt_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<QString>("named");
    // smallImage with a second, single-frame receive row: records at 16 and 30.
    QTest::newRow("single frame of 12 bytes") << 30 + 7 << 1 << 12u << "receive record 2, field TP_NByte holds 12";
    QTest::newRow("single frame from byte 3") << 30 + 5 << 2 << 3u << "receive record 2, field TP_Start holds 3";
    QTest::newRow("transport flag 2") << 30 + 4 << 1 << 2u << "receive record 2, field TP holds 2";
    QTest::newRow("data offset") << 30 + 8 << 1 << 0u << "receive record 2, field Data_Offset holds 0";
    QTest::newRow("send data total") << 50 + 10 << 1 << 16u << "parameters, field Send_Data_Total holds 16";
    QTest::newRow("receive count") << 50 + 12 << 1 << 9u << "parameters, field Receive_Count holds 9";
}

void TestImageRead::noProjectGivesIt()
{
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(uint32_t, value);
    QFETCH(QString, named);
    Docs d;
    d.receive = rows({receiveRow("1", "0xFECA", "33", "Y", "2", "12"), plainReceive(1)});
    d.send = rows({plainSend(0)});
    d.parGen = parGen(false, false);
    QByteArray img = d.image();
    QCOMPARE(img.size(), 16 + 28 + 6 + 19);
    put(&img, offset, size, value);
    ImageRecovery::Documents docs;
    QString error;
    QVERIFY(!ImageRecovery::recover(img, &docs, &error));
    QVERIFY2(error.startsWith(QStringLiteral("No project gives this image: ") + named), qPrintable(error));
    QTemporaryDir tmp;
    QVERIFY(!ImageRecovery::writeProject(tmp.path() + QStringLiteral("/P"), img, &error));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/P")));
}

void TestImageRead::compareOneField_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("receive PGN") << 17 << 2 << 65227u << QByteArray("receive record,1,PGN,65226,65227");
    QTest::newRow("receive on request") << 25 << 1 << 0x01u << QByteArray("receive record,1,OnRequest,1,0");
    QTest::newRow("send SA") << 34 << 1 << 129u << QByteArray("send record,1,SA,128,129");
    QTest::newRow("parameters baud") << 36 << 1 << 3u << QByteArray("parameters,,Can_Baud,5,3");
    QTest::newRow("parameters FECA time-out") << 51 << 2 << 51u << QByteArray("parameters,,TimeOut_FECA,50,51");
    QTest::newRow("timer") << 55 << 4 << 501u << QByteArray("timer,1,Timer,500,501");
}

void TestImageRead::compareOneField()
{
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(uint32_t, value);
    QFETCH(QByteArray, line);
    const QByteArray own = smallImage();
    QByteArray other = own;
    put(&other, offset, size, value);
    ImageLayout::Contents a, b;
    QString error;
    QVERIFY(ImageLayout::parse(own, &a, &error));
    QVERIFY(ImageLayout::parse(other, &b, &error));
    QVERIFY(ImageLayout::compare(a, a).empty());
    const auto diff = ImageLayout::compare(a, b);
    QCOMPARE(int(diff.size()), 1);
    QCOMPARE(ImageLayout::differencesCsv(diff), "section,record,field,project,image\n" + line + '\n');
}

void TestImageRead::compareRecordCounts()
{
    // A record only one side has: every field of it, and the header offsets
    // and counts that follow from it.
    Docs d;
    d.parGen = parGen(false, false);
    d.timers = timers({"500"});
    Docs e = d;
    e.timers = timers({"500", "600"});
    ImageLayout::Contents a, b;
    QString error;
    QVERIFY(ImageLayout::parse(d.image(), &a, &error));
    QVERIFY(ImageLayout::parse(e.image(), &b, &error));
    QCOMPARE(ImageLayout::differencesCsv(ImageLayout::compare(a, b)),
             QByteArray("section,record,field,project,image\n"
                        "parameters,,Timer_Count,1,2\n"
                        "timer,2,Timer,,600\n"));
}

void TestImageRead::newFolderOnly()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/P");
    QVERIFY(QDir().mkpath(dir));
    QFile keep(dir + QStringLiteral("/pargen.xml"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    QString error;
    QVERIFY(!ImageRecovery::writeProject(dir, smallImage(), &error));
    QVERIFY2(error.contains(QLatin1String("exists already")), qPrintable(error));
    QCOMPARE(readAll(dir + QStringLiteral("/pargen.xml")), QByteArray("mine"));
    QVERIFY(!ImageRecovery::writeProject(tmp.path() + QStringLiteral("/no/such/P"), smallImage(), &error));
    QVERIFY2(error.contains(QLatin1String("does not exist")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/no")));
}

QTEST_GUILESS_MAIN(TestImageRead)
#include "tst_imageread.moc"
