// "--scan", "--replay", "--replay-bytes" and "--dm1" on MF4 files made from
// the frames of the candump fixture (tests/data/monitor/bus.log): each form
// gives the output of the candump file, byte for byte, on one thread and on
// several.
#include "CaptureReader.h"
#include "Mf4Fixture.h"
#include "ProgramRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using ProgramRun::Result;
using Mf4Fixture::Options;

namespace {

// Turns the frames of one candump log into MF4 files of several layouts and checks that the
// configurator, run as a separate process, treats them like the log itself. framesOf reads the log
// and also hands back the start time, which has to be in the options when Mf4Fixture::write lays
// out the file. sameAsCandump compares the output of the reading modes; convert goes the other
// way, from MF4 to a text form, and checks exit code, message and output file.
QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

// The frames of a capture as the MF4 writer takes them; its first frame's
// second as the header's start.
QVector<Mf4Fixture::Frame> framesOf(const QString &path, int64_t *startNs)
{
    QFile f(path);
    QVector<Mf4Fixture::Frame> out;
    // A log that cannot be opened gives no frames and leaves *startNs untouched, so a caller has
    // to check the number of frames.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    Capture::CaptureReader reader(&f);
    reader.setStandardFrames(true);
    int64_t start = -1;
    reader.read([&](const Capture::CanFrame &c) {
        // The start is cut to a whole second and the rest stays in the frames: a first frame at
        // 1700000000123456 us gives the start 1700000000000000 and timeUs 123456. The -1 marks
        // that no frame has come yet.
        if (start < 0)
            start = c.timestampUs / 1000000 * 1000000;
        Mf4Fixture::Frame m;
        m.timeUs = c.timestampUs - start;
        m.id = c.id;
        m.extended = c.extended;
        // The bus number is what follows the first three characters of the channel's name: "can1"
        // gives 1. A name without a number there gives 0.
        m.bus = reader.channelNames().value(c.channel).mid(3).toInt();
        m.dlc = c.dlc;
        // This constructor copies the bytes, so the frame stays valid after the callback has
        // returned.
        m.data = QByteArray(reinterpret_cast<const char *>(c.data), c.dlc);
        out << m;
    });
    *startNs = start * 1000;
    return out;
}

// Starts from the default Options and applies the change, so that a data row can be one expression
// and names just what differs from the defaults.
Options opts(std::function<void(Options &)> change)
{
    Options o;
    change(o);
    return o;
}

} // namespace

// Lets QVariant hold Options, which addColumn and QFETCH need. The macro specializes a Qt template
// and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Options)

class TestMf4Cli : public QObject
{
    Q_OBJECT

private slots:
    void sameAsCandump_data()
    {
        QTest::addColumn<Options>("options");
        QTest::newRow("unsorted, VLSD, unfinalized") << opts([](Options &o) {
            o.bytes = Options::VlsdGroup;
            o.finalized = false;
        });
        QTest::newRow("sorted, SD in DZ, integer time") << opts([](Options &o) {
            o.sorted = true;
            o.bytes = Options::Sd;
            o.blocks = Options::Dz;
            o.time = Options::IntegerUs;
        });
        QTest::newRow("a group per bus, HL, DLC table") << opts([](Options &o) {
            o.perBusGroups = true;
            o.blocks = Options::HlDz;
            o.dlcTable = true;
            o.recordIdSize = 2;
        });
        QTest::newRow("DL lists of many DZ blocks, VLSD") << opts([](Options &o) {
            o.blocks = Options::DlDz;
            o.bytes = Options::VlsdGroup;
        });
    }

    void sameAsCandump()
    {
        QFETCH(Options, options);
        QTemporaryDir dir;
        const QString mf4 = dir.filePath(QStringLiteral("bus.MF4"));
        const QVector<Mf4Fixture::Frame> frames = framesOf(fixture("bus.log"), &options.startNs);
        // Guards against a missing or nearly empty log, with which the comparisons below would
        // prove little.
        QVERIFY(frames.size() > 50);
        {
            // The inner scope closes the file, and so flushes it, before another process reads it.
            QFile f(mf4);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray bytes = Mf4Fixture::write(frames, options);
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        // The "%1" only keeps the place of the capture: index 1 is overwritten below, once with
        // the log and once with the MF4 file.
        const QList<QStringList> modes{
            {"--scan", "%1"},
            {"--replay", "%1", fixture("project")},
            {"--replay-bytes", "%1", fixture("project")},
            {"--dm1", "%1"},
            {"--dm1", "%1", "--channel", "can0"},
        };
        for (QStringList args : modes) {
            QStringList candump = args, own = args;
            candump[1] = fixture("bus.log");
            own[1] = mf4;
            const Result want = ProgramRun::configurator(candump);
            QCOMPARE(want.code, 0);
            // Without this, two empty outputs would count as equal.
            QVERIFY(!want.outBytes.isEmpty());
            const Result one = ProgramRun::configurator(own + QStringList{"--jobs", "1"});
            QVERIFY2(one.code == 0, qPrintable(args.first() + QLatin1Char(' ') + one.err));
            QCOMPARE(one.outBytes, want.outBytes);
            // Several threads (and as many as the cores): the same bytes.
            for (const QStringList &jobs : {QStringList{"--jobs", "4"}, QStringList{}}) {
                const Result got = ProgramRun::configurator(own + jobs);
                QCOMPARE(got.code, 0);
                QCOMPARE(got.outBytes, one.outBytes);
                // Messages are compared among the MF4 runs only, since the summary names the
                // format and so differs from that of the log.
                QCOMPARE(got.errBytes, one.errBytes);
            }
        }
        // The summary names the form read.
        const Result scan = ProgramRun::configurator({"--scan", mf4});
        QVERIFY2(scan.err.contains(QStringLiteral("MF4, ")), qPrintable(scan.err));
        // Equal output alone would not show that blocks were skipped on the way; the count has to
        // be 0 for the unfinalized file too.
        QVERIFY2(scan.err.contains(QStringLiteral("Unreadable blocks and records: 0.")), qPrintable(scan.err));
    }

    // --convert of an MF4 file: the candump form it writes (gzip by its
    // name) scans as the MF4 file does; wrong options are usage errors.
    void convert_data()
    {
        // Code 0 is a finished conversion, 2 a usage error, and 1 an error that depends on the
        // file's content, such as a bus it does not name. The message is looked for in standard
        // error in all three cases.
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("by the name, gzip") << QStringList{} << "out.log.gz" << 0 << "(candump, gzip)";
        QTest::newRow("--format over the name") << QStringList{"--format", "asc"} << "out.txt" << 0 << "(asc)";
        QTest::newRow("a name without a format") << QStringList{} << "out.txt" << 2 << "give one with --format";
        QTest::newRow("an unknown format") << QStringList{"--format", "mf4"} << "out.log" << 2 << "--format takes";
        QTest::newRow("a bad PGN") << QStringList{"--pgn", "0xFEFG"} << "out.log" << 2 << "--pgn: \"0xFEFG\"";
        QTest::newRow("a bad time") << QStringList{"--from", "soon"} << "out.log" << 2 << "--from takes seconds";
        QTest::newRow("a value missing") << QStringList{"--to"} << "out.log" << 2 << "--to needs a value";
        QTest::newRow("a bus not in the file") << QStringList{"--channel", "can7"} << "out.log" << 1 << "names no bus \"can7\"";
    }
    void convert()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Options o;
        o.bytes = Options::VlsdGroup;
        const QString mf4 = dir.filePath(QStringLiteral("bus.MF4"));
        {
            QFile f(mf4);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Mf4Fixture::write(framesOf(fixture("bus.log"), &o.startNs), o));
        }
        const QString out = dir.filePath(name);
        const Result r = ProgramRun::configurator(QStringList{"--convert", mf4, out} + extra);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Standard output stays empty even on success: the frames go to the named file and the
        // report to standard error.
        QVERIFY(r.outBytes.isEmpty());
        // The output file has to exist after code 0 and must not after any other code, so a
        // refused run leaves nothing behind.
        QCOMPARE(QFile::exists(out), code == 0);
        if (code == 0 && extra.isEmpty()) // candump keeps the buses' names (ASC numbers them)
            QCOMPARE(ProgramRun::configurator({"--scan", out}).outBytes, ProgramRun::configurator({"--scan", mf4}).outBytes);
    }
};

QTEST_GUILESS_MAIN(TestMf4Cli)
#include "tst_mf4cli.moc"
