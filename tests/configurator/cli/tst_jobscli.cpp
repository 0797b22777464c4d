// --jobs: the modes that read a capture print the same bytes on one thread
// and on several, on the fixtures and on a capture of many read chunks.
#include "CaptureFiles.h"
#include "FileContent.h"
#include "ProgramRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using ProgramRun::Result;

namespace {

// Checks that the number of threads given with --jobs changes nothing in what the capture modes
// print. compareJobs() runs the same arguments on one thread and on four and compares exit code,
// standard output and standard error. It is fed with the capture fixtures and with a long capture
// made by longCapture(), which is also converted to gzip and BLF. The last test covers wrong uses
// of --jobs itself.
QString monitor(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

// The monitor fixture many times over (some 4 MB, many read chunks): times
// going on and now and then back, the bus switching, unreadable lines.
QByteArray longCapture()
{
    const QList<QByteArray> lines = readAll(monitor(QStringLiteral("bus.log"))).split('\n');
    QByteArray out;
    for (int round = 0; round < 1100; ++round) {
        // Every seventh round is set back by 25 seconds: round 5 is shifted by 50, round 6 by 35
        // and round 7 by 70, so time runs backwards once and then goes on.
        const qlonglong shift = round % 7 == 6 ? round * 10 - 25 : round * 10;
        const QByteArray bus = round % 3 == 2 ? "can1" : "can0";
        for (const QByteArray &l : lines) {
            if (l.size() < 22 || l[0] != '(')
                continue;
            // A line starts with "(", ten digits of seconds, then nine characters up to the bus
            // name at 20. The seconds and the four characters of the bus are replaced, and the
            // rest from 24 on is kept.
            const qlonglong sec = l.mid(1, 10).toLongLong() + shift;
            out += '(' + QByteArray::number(sec) + l.mid(11, 9) + bus + l.mid(24) + '\n';
        }
        // Rounds 0, 5 and so on to 1095 add a line that is no frame, 220 in all;
        // longCaptureModes() expects that number.
        if (round % 5 == 0)
            out += "no frame here " + QByteArray::number(round) + '\n';
    }
    return out;
}

void compareJobs(const QStringList &args)
{
    const Result one = ProgramRun::configurator(args + QStringList{"--jobs", "1"});
    // The two runs also cover both ways to write the option, with a space and with an equals sign.
    const Result many = ProgramRun::configurator(args + QStringList{"--jobs=4"});
    const QString what = args.join(QLatin1Char(' '));
    // Exit 1 is allowed because a capture may be refused, and then it must be refused alike on any
    // number of threads. A failed check leaves this function only: the caller goes on with its
    // next file, but the test counts as failed.
    QVERIFY2(one.code == 0 || one.code == 1, qPrintable(what + QLatin1String(": ") + one.err));
    QVERIFY2(many.code == one.code,
             qPrintable(what + QStringLiteral(": exit %1 on one thread, %2 on four (-1: still running after a minute, "
                                              "-2: crashed): ")
                                   .arg(one.code)
                                   .arg(many.code)
                        + many.err));
    QVERIFY2(many.outBytes == one.outBytes, qPrintable(what));
    QVERIFY2(many.errBytes == one.errBytes, qPrintable(what + QLatin1String(": ") + many.err));
}

} // namespace

class TestJobsCli : public QObject
{
    Q_OBJECT
private slots:
    void fixtures()
    {
        const QStringList files = captureTestFiles();
        // Without this an empty list, say from a wrong folder, would pass with nothing compared.
        QVERIFY(files.size() > 20);
        for (const QString &f : files) {
            compareJobs({"--scan", f});
            compareJobs({"--dm1", f});
        }
    }

    void longCaptureModes_data()
    {
        QTest::addColumn<QStringList>("args"); // %1: the capture
        QTest::newRow("--scan") << QStringList{"--scan", "%1"};
        QTest::newRow("--scan --channel") << QStringList{"--scan", "%1", "--channel", "can1"};
        QTest::newRow("--replay") << QStringList{"--replay", "%1", monitor("project")};
        QTest::newRow("--replay-bytes") << QStringList{"--replay-bytes", "%1", monitor("project")};
        QTest::newRow("--dm1") << QStringList{"--dm1", "%1"};
    }

    // Plain, through gzip and as BLF (made by --convert, which is compared
    // too).
    void longCaptureModes()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("long.log"));
        const QByteArray text = longCapture();
        // Guards the purpose of the test: if the fixture shrinks, the capture might no longer span
        // many read chunks.
        QVERIFY(text.size() > 3 * 1024 * 1024);
        QVERIFY(writeAll(log, text));
        const QString gz = dir.filePath(QStringLiteral("long.log.gz"));
        QCOMPARE(ProgramRun::configurator({"--convert", log, gz, "--jobs", "3"}).code, 0);
        const QString again = dir.filePath(QStringLiteral("again.log"));
        QCOMPARE(ProgramRun::configurator({"--convert", gz, again, "--jobs", "1"}).code, 0);
        const QString blf = dir.filePath(QStringLiteral("long.blf"));
        QCOMPARE(ProgramRun::configurator({"--convert", log, blf}).code, 0);
        for (const QString &file : {log, gz, blf}) {
            // A copy for each file, since the replacement uses up the %1 that the next file needs.
            QStringList a = args;
            a.replaceInStrings(QStringLiteral("%1"), file);
            compareJobs(a);
        }
        // The round trip lost nothing but the unreadable lines.
        const Result direct = ProgramRun::configurator({"--scan", log});
        const Result round = ProgramRun::configurator({"--scan", again});
        // Only standard output is compared: the conversion drops the unreadable lines, so the
        // notes about them differ.
        QCOMPARE(round.outBytes, direct.outBytes);
        QVERIFY(direct.outBytes.contains(",can1\n"));
        // The first unreadable line is number 75, after the 74 frames of round 0. Line numbers
        // must count through the whole file, not from the start of a chunk.
        QVERIFY2(direct.err.contains(QStringLiteral("Unreadable lines: 220 (lines 75, ")), qPrintable(direct.err));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString f = monitor("bus.log");
        QTest::newRow("no number") << QStringList{"--scan", f, "--jobs"} << "--jobs needs a number";
        QTest::newRow("zero") << QStringList{"--scan", f, "--jobs", "0"} << "from 1 to";
        QTest::newRow("not a number") << QStringList{"--jobs=many", "--scan", f} << "not \"many\"";
        // Giving the option twice is refused even when both numbers are the same.
        QTest::newRow("twice") << QStringList{"--scan", f, "--jobs", "2", "--jobs", "2"} << "more than once";
        QTest::newRow("a mode that reads no capture") << QStringList{"--help", "--jobs", "2"} << "--jobs goes with";
    }

    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = ProgramRun::configurator(args);
        // Wrong use is found before any output, so nothing of a scan may be printed.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.outBytes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestJobsCli)
#include "tst_jobscli.moc"
