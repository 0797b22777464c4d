// --explain-image, --compare-image and --recover, run as the program.
#include "OutputsFixture.h"
#include "ProgramRun.h"

#include <QFileInfo>

using namespace OutputsFixture;
using ProgramRun::Result;

namespace {

// Runs the configurator's three image modes on the golden image and on spoiled copies of it:
// explaining its fields, comparing it with a project and building a project from it. golden()
// gives the bytes, a test cuts or alters them, and writeImage() puts them in a temporary folder
// for the program to read. Offsets and row counts in the tests follow from the layout of that one
// image, so another golden image needs them worked out again. Exit 0 means done or equal, 1 a
// difference or refused input, 2 wrong arguments.
QByteArray golden() { return readAll(goldenDir() + QStringLiteral("/bank.bin")); }

QString writeImage(const QTemporaryDir &tmp, const QString &name, const QByteArray &bytes)
{
    const QString path = tmp.path() + QLatin1Char('/') + name;
    QFile f(path);
    // A warning instead of QVERIFY, which returns without a value and so does not compile in a
    // function that returns a path. The file is closed when f goes out of scope, before the caller
    // starts the program.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qWarning() << "cannot write" << path;
    return path;
}

} // namespace

class TestImageCli : public QObject
{
    Q_OBJECT
private slots:
    void usageErrors_data();
    void usageErrors();
    void explain();
    void compareSame();
    void compareOneField_data();
    void compareOneField();
    void compareUnreadable_data();
    void compareUnreadable();
    void recover();
};

// The rows have too few arguments, too many or an empty one. They must end in exit 2, not in the 1
// that a file that cannot be read gives.
void TestImageCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("explain without file") << QStringList{"--explain-image"};
    QTest::newRow("explain with two files") << QStringList{"--explain-image", "a", "b"};
    QTest::newRow("compare without image") << QStringList{"--compare-image", "a"};
    QTest::newRow("compare empty argument") << QStringList{"--compare-image", "a", ""};
    QTest::newRow("recover without folder") << QStringList{"--recover", "a"};
}

void TestImageCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Result r = ProgramRun::configurator(args);
    QCOMPARE(r.code, 2);
    QVERIFY(r.out.isEmpty());
    // The usage names all three modes, whichever of them was called wrongly.
    for (const char *o : {"--explain-image <image-file>", "--compare-image <project-folder> <image-file>",
                          "--recover <image-file> <new-project-folder>"})
        QVERIFY2(r.err.contains(QLatin1String(o)), qPrintable(r.err));
}

void TestImageCli::explain()
{
    Result r = ProgramRun::configurator({"--explain-image", goldenDir() + QStringLiteral("/bank.bin")});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Header, 3 receive records of 10 fields, 2 send records of 5, the block, 2 timers.
    QCOMPARE(lines.size(), 1 + 4 + 30 + 10 + 17 + 2);
    // The numbers are offset, size and value. Receive records start at 16 and take 14 bytes, so
    // the second starts at 30 and its SA, 3 bytes in, is at 33.
    QVERIFY(lines.contains(QStringLiteral("receive record,2,SA,33,1,255")));
    QVERIFY(lines.contains(QStringLiteral("receive record,3,OnReq_Time,54,4,2500")));
    QCOMPARE(lines.last(), QStringLiteral("timer,2,Timer,93,4,250"));

    QTemporaryDir tmp;
    // The two timers take 4 bytes each from offset 89, so the whole image ends at 97. Cut to 95 it
    // leaves 6 bytes for the table, which is no whole number of timers.
    r = ProgramRun::configurator({"--explain-image", writeImage(tmp, QStringLiteral("cut.bin"), golden().left(95))});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QLatin1String("cut.bin\": The image is not valid at byte offset 89: the timer table takes 6 bytes")),
             qPrintable(r.err));
}

void TestImageCli::compareSame()
{
    Project p;
    p.copyGoldenProject();
    const Result r = ProgramRun::configurator({"--compare-image", p.dir, goldenDir() + QStringLiteral("/bank.bin")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("The image is this project's.\n"));
    QVERIFY(r.err.isEmpty());
    QVERIFY(QDir(p.path(QStringLiteral("bin"))).isEmpty()); // writes nothing
}

// Each row changes one byte of the golden image and gives the line expected for it: section,
// record, field, the project's value and the image's.
void TestImageCli::compareOneField_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<char>("byte");
    QTest::addColumn<QString>("line");
    // The golden image: receive records at 16, send at 58, block at 70, timers at 89.
    QTest::newRow("receive record") << 16 + 14 + 3 << char(7) << "receive record,2,SA,255,7";
    // Send records take 6 bytes each, so this is the last byte of the second one, at offset 69.
    QTest::newRow("send record") << 58 + 6 + 5 << char(3) << "send record,2,TT,10,3";
    QTest::newRow("parameters") << 70 + 7 << char(21) << "parameters,,Profi_ID,20,21";
    // The second timer starts at 93 with its lowest byte: 250 is FA, and FB there makes it 251.
    QTest::newRow("timer") << 89 + 4 << char(0xFB) << "timer,2,Timer,250,251";
}

void TestImageCli::compareOneField()
{
    QFETCH(int, offset);
    QFETCH(char, byte);
    QFETCH(QString, line);
    Project p;
    p.copyGoldenProject();
    QByteArray other = golden();
    other[offset] = byte;
    const Result r =
        ProgramRun::configurator({"--compare-image", p.dir, writeImage(p.tmp, QStringLiteral("device.bin"), other)});
    QCOMPARE(r.code, 1);
    // The whole output is compared, so a second differing field, or a value shown under the wrong
    // name, fails the test.
    QCOMPARE(r.out, QStringLiteral("section,record,field,project,image\n") + line +
                        QStringLiteral("\nThe image differs from this project in 1 field.\n"));
}

void TestImageCli::compareUnreadable_data()
{
    QTest::addColumn<int>("which"); // 0 the project, 1 the image
    // The content "-" is a mark for a path that does not exist; an empty content is a real file of
    // no bytes. The two must give different reasons.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty image") << 1 << QByteArray() << "byte offset 0: the image is cut";
    QTest::newRow("no image") << 1 << QByteArray("-") << "does not exist";
    QTest::newRow("unreadable project") << 0 << QByteArray("<Receive_Frames><row") << "Receive_Frame.xml";
    QTest::newRow("no project") << 0 << QByteArray("-") << "does not exist";
}

void TestImageCli::compareUnreadable()
{
    QFETCH(int, which);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    Project p;
    p.copyGoldenProject();
    // Both sides start out good and one is then spoiled, so the reason in the message can only
    // come from that side.
    QString project = p.dir, image = writeImage(p.tmp, QStringLiteral("device.bin"), golden());
    if (which == 0 && content == "-")
        project = p.tmp.path() + QStringLiteral("/missing");
    else if (which == 0)
        p.write(QStringLiteral("Receive_Frame.xml"), content);
    else if (content == "-")
        image = p.tmp.path() + QStringLiteral("/missing.bin");
    else
        image = writeImage(p.tmp, QStringLiteral("device.bin"), content);
    const Result r = ProgramRun::configurator({"--compare-image", project, image});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
}

void TestImageCli::recover()
{
    QTemporaryDir tmp;
    const QString image = goldenDir() + QStringLiteral("/bank.bin");
    // The folder must not exist yet: --recover makes it.
    const QString dir = tmp.path() + QStringLiteral("/Found");
    Result r = ProgramRun::configurator({"--recover", image, dir});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    for (const char *n : {"pargen.xml", "Receive_Frame.xml", "Send_Frame.xml", "TimerDef.xml", "bin/bank.bin"})
        QVERIFY2(QFileInfo(dir + QLatin1Char('/') + QLatin1String(n)).isFile(), n);
    // The recovered project's image is the image.
    const QString rebuilt = tmp.path() + QStringLiteral("/rebuilt.bin");
    // The way back: an image built from the recovered project must equal the golden one byte for
    // byte, so recovering lost nothing the image holds. --compare-image must then agree.
    r = ProgramRun::configurator({"--image", dir, rebuilt});
    QCOMPARE(r.code, 0);
    QCOMPARE(readAll(rebuilt), golden());
    r = ProgramRun::configurator({"--compare-image", dir, image});
    QCOMPARE(r.code, 0);

    // Nothing is overwritten.
    const QByteArray before = readAll(dir + QStringLiteral("/pargen.xml"));
    // The folder now exists, so the same command must be refused and leave the documents as they
    // are.
    r = ProgramRun::configurator({"--recover", image, dir});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QLatin1String("exists already")), qPrintable(r.err));
    QCOMPARE(readAll(dir + QStringLiteral("/pargen.xml")), before);

    // A damaged image makes no folder.
    const QString bad = writeImage(tmp, QStringLiteral("bad.bin"), golden().left(20));
    r = ProgramRun::configurator({"--recover", bad, tmp.path() + QStringLiteral("/Other")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QLatin1String("byte offset 4")), qPrintable(r.err));
    // The image has to be checked before anything is created, or a refused one would leave a
    // folder behind that blocks the next try.
    QVERIFY(!QFileInfo::exists(tmp.path() + QStringLiteral("/Other")));
}

QTEST_GUILESS_MAIN(TestImageCli)
#include "tst_imagecli.moc"
