// "--names" run as a separate process against a capture of our own
// (tests/data/capture/names.log: contention won and lost, Cannot Claim, a
// Commanded Address by BAM, two buses): the whole CSV against golden files,
// and its refusals.
#include "ProgramRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using ProgramRun::Result;

namespace {

// Runs the configurator with --names on small captures and checks its three results: exit code,
// standard output and standard error. golden expects success, the exact CSV from a stored file and
// a summary among the messages; refused expects a non-zero code, the reason and no CSV at all. The
// rows of both come from their _data functions, and the files from the capture folder of the test
// data.
QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/capture/") + name; }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be read gives a text with its path instead of empty bytes, so a missing
    // golden file fails the comparison visibly and cannot match an empty output.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

} // namespace

class TestNamesCli : public QObject
{
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void refused_data();
    void refused();
};

void TestNamesCli::golden_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("csv");
    // The summary is searched for within standard error, so a row may give just a part of it, as
    // the last two do.
    QTest::addColumn<QString>("summary");
    QTest::newRow("both buses") << "names.log" << QStringList{} << "names.log.csv"
                                << "candump log, 17 lines, 17 J1939 frames.\n"
                                   "Skipped: 0 error frames, 0 remote frames, 0 11-bit frames, 0 extended data page "
                                   "frames, 0 CAN FD frames.\nUnreadable lines: 0.\n"
                                   "NAMEs: 8, of them 1 lost to a lower NAME and 1 unable to claim an address.\n";
    // The counts follow the chosen bus: 8 NAMEs over both buses become 4 on can1, and the one
    // unable to claim an address drops out.
    QTest::newRow("one bus, times from its first frame")
        << "names.log" << QStringList{"--channel", "can1"} << "names-can1.csv"
        << "NAMEs: 4, of them 1 lost to a lower NAME and 0 unable to claim an address.\n";
    // The same bus in another format: the same table, the buses by number.
    QTest::newRow("Vector ASC") << "names.asc" << QStringList{} << "names.asc.csv"
                                << "Vector ASC, 23 lines, 17 J1939 frames.";
}

void TestNamesCli::golden()
{
    QFETCH(QString, file);
    QFETCH(QStringList, extra);
    QFETCH(QString, csv);
    QFETCH(QString, summary);
    const Result r = ProgramRun::configurator(QStringList{"--names", fixture(file)} + extra);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, readFile(fixture(csv)));
    QVERIFY2(r.err.contains(summary), qPrintable(r.err));
}

void TestNamesCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Code 2 stands for wrong arguments, code 1 for arguments that are well formed but name a file
    // or bus that cannot be used.
    QTest::newRow("no file") << QStringList{"--names"} << 2 << "--names takes one capture file.";
    QTest::newRow("two files") << QStringList{"--names", fixture("names.log"), fixture("bus.log")} << 2
                               << "--names takes one capture file. --channel NAME may follow it.";
    QTest::newRow("missing file") << QStringList{"--names", fixture("no-such.log")} << 1 << "Cannot open the capture file";
    QTest::newRow("a bus the file does not name") << QStringList{"--names", fixture("names.log"), "--channel", "can7"}
                                                 << 1 << "names no bus \"can7\" (it names can0, can1).";
    // The golden CSV serves here as a readable file that is no capture.
    QTest::newRow("not a capture") << QStringList{"--names", fixture("names.log.csv")} << 1 << "is in no known format";
}

void TestNamesCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Result r = ProgramRun::configurator(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A refused run must not leave even a header line, which a reader of the output could take for
    // an empty table.
    QVERIFY(r.outBytes.isEmpty());
}

QTEST_GUILESS_MAIN(TestNamesCli)
#include "tst_namescli.moc"
