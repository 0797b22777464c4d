// Read-back names, the comparison and the progress value.
#include "ImageStep.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray pattern(int n, int seed = 0)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}
} // namespace

class TestImageStep : public QObject
{
    Q_OBJECT
private slots:
    void readBackName()
    {
        const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 2, 45));
        QCOMPARE(ImageStep::readBackName("C:\\Prog\\MASTER\\", "USB", when),
                 QString("C:\\Prog\\MASTER\\USB20243597245.b79"));
        const QDateTime late(QDate(2025, 12, 31), QTime(23, 59, 59, 999));
        QCOMPARE(ImageStep::readBackName("bin/", "ParGen_", late), QString("bin/ParGen_2025123123595999" "9.b79"));
    }

    void images()
    {
        const ImageStep::Image fw = ImageStep::firmware("C:\\Prog\\MASTER\\sim40918.sim");
        QCOMPARE(fw.region, 0);
        QCOMPARE(fw.folder, QString("C:\\Prog\\MASTER\\"));
        QCOMPARE(fw.prefix, QString("USB"));
        QCOMPARE(ImageStep::firmware("/opt/gw/MASTER/sim40918.sim").folder, QString("/opt/gw/MASTER/"));
        QCOMPARE(ImageStep::firmware("sim40918.sim").folder, QString());
        const ImageStep::Image pr = ImageStep::project("C:\\P\\bin\\");
        QCOMPARE(pr.region, 1);
        QCOMPARE(pr.source, QString("C:\\P\\bin\\bank.bin"));
        QCOMPARE(pr.folder, QString("C:\\P\\bin\\"));
        QCOMPARE(pr.prefix, QString("ParGen_"));
        // Without its separator the folder name is glued to the file name.
        QCOMPARE(ImageStep::project("/p/bin").source, QString("/p/binbank.bin"));
    }

    // The firmware is taken from the workspace's MASTER folder, else from
    // MASTER beside the program; the read-back stays in the workspace, and
    // "not found" names every folder looked in.
    void firmwareSearchOrder_data()
    {
        QTest::addColumn<bool>("inWorkspace");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<bool>("relative");     // given relative to the working folder
        QTest::addColumn<bool>("programIsWork"); // the workspace is the program's folder
        QTest::addColumn<QString>("found");      // "work", "program" or "" for none
        QTest::newRow("in both: the workspace's") << true << true << false << false << "work";
        QTest::newRow("only beside the program") << false << true << false << false << "program";
        QTest::newRow("relative, only beside the program") << false << true << true << false << "program";
        QTest::newRow("relative, in the workspace") << true << false << true << false << "work";
        QTest::newRow("nowhere") << false << false << false << false << "";
        QTest::newRow("nowhere, one folder only") << false << false << false << true << "";
    }
    void firmwareSearchOrder()
    {
        QFETCH(bool, inWorkspace);
        QFETCH(bool, besideProgram);
        QFETCH(bool, relative);
        QFETCH(bool, programIsWork);
        QFETCH(QString, found);
        QTemporaryDir dir;
        const QString work = dir.filePath("Work Place"), program = dir.filePath("Programs/Marvold");
        QVERIFY(QDir().mkpath(work + "/MASTER"));
        QVERIFY(QDir().mkpath(program + "/MASTER"));
        const QString programDir = programIsWork ? work : program;
        if (inWorkspace)
            put(work + "/MASTER/sim40918.sim", "w");
        if (besideProgram)
            put(program + "/MASTER/sim40918.sim", "p");
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        const QString given = relative ? QString("MASTER/sim40918.sim") : work + "/MASTER/sim40918.sim";
        const ImageStep::Image image = ImageStep::findFirmware(given, programDir);
        const QString message = ImageStep::firmwareNotFound(given, programDir);
        QDir::setCurrent(cwd);
        QCOMPARE(image.region, 0);
        QCOMPARE(image.folder, relative ? QString("MASTER/") : work + "/MASTER/");
        if (found == "work")
            QCOMPARE(image.source, given);
        else if (found == "program")
            QCOMPARE(image.source, program + "/MASTER/sim40918.sim");
        else
            QCOMPARE(image.source, QString());
        const QString inWork = QDir::toNativeSeparators(work + "/MASTER");
        const QString inProgram = QDir::toNativeSeparators(program + "/MASTER");
        QCOMPARE(message, programIsWork ? "Firmware sim40918.sim not found in " + inWork
                                        : "Firmware sim40918.sim not found in " + inWork + " nor in " + inProgram);
    }

    void compareFiles_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QByteArray>("readBack");
        QTest::addColumn<bool>("equal");
        const QByteArray img = pattern(300);
        QTest::newRow("equal, padded to whole blocks") << img << img + QByteArray(84, 0) << true;
        QTest::newRow("differs only past the image") << img << img + QByteArray(84, '\x55') << true;
        QByteArray late = img;
        late[299] = char(late[299] ^ 1);
        QTest::newRow("last byte differs") << img << late << false;
        QByteArray early = img + QByteArray(84, 0);
        early[0] = char(early[0] ^ 0x80);
        QTest::newRow("first byte differs") << img << early << false;
        QTest::newRow("read-back shorter") << img << img.left(299) << false;
        QTest::newRow("large, equal") << pattern(131072, 3) << pattern(131072, 3) << true;
        QByteArray big = pattern(131072, 3);
        big[100000] = char(big[100000] + 1);
        QTest::newRow("large, one byte off") << pattern(131072, 3) << big << false;
    }
    void compareFiles()
    {
        QFETCH(QByteArray, image);
        QFETCH(QByteArray, readBack);
        QFETCH(bool, equal);
        QTemporaryDir dir;
        const QString a = dir.filePath("image.bin"), b = dir.filePath("USB1.b79");
        put(a, image);
        put(b, readBack);
        QCOMPARE(ImageStep::CompareFiles(a, b), equal);
        QVERIFY(!QFile::exists(b)); // gone whatever the outcome
        QVERIFY(QFile::exists(a));
    }

    void compareMissingReadBack()
    {
        QTemporaryDir dir;
        put(dir.filePath("image.bin"), pattern(10));
        QVERIFY(!ImageStep::CompareFiles(dir.filePath("image.bin"), dir.filePath("none.b79")));
    }

    void progress_data()
    {
        QTest::addColumn<uint>("cur");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("end");
        QTest::addColumn<int>("value");
        // 4096-byte file, 17 blocks acknowledged
        QTest::newRow("17 of 32 blocks") << 0x4000u + 2176 << 0x4000u << 0x4000u + 4095 << 53;
        QTest::newRow("first tick") << 0x4000u << 0x4000u << 0x4000u + 4095 << 0;
        QTest::newRow("one-byte file") << 0x24080u << 0x24000u << 0x24000u << 0;
        QTest::newRow("last block carries past the end") << 0x24000u + 768 << 0x24000u << 0x24000u + 674 << 100;
        QTest::newRow("half of the firmware region") << 0x14000u << 0x4000u << 0x23FFFu << 50;
    }
    void progress()
    {
        QFETCH(uint, cur);
        QFETCH(uint, start);
        QFETCH(uint, end);
        QFETCH(int, value);
        QCOMPARE(ImageStep::progress(cur, start, end), value);
    }
};

QTEST_APPLESS_MAIN(TestImageStep)
#include "tst_imagestep.moc"
