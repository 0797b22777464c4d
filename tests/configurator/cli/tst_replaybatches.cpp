// --replay and --replay-bytes make their lines in batches on worker threads:
// the output is the same bytes for any batch size and any number of
// threads, with batches as small as one record, so that every boundary
// falls once between a row's events, inside transport sessions, between a
// row's last frame and its going stale. Run in this process (the batch
// size is set here) against the one-thread run with the default batches.
#include "CaptureFiles.h"
#include "CliMode.h"
#include "CommandLineMode.h"
#include "CsvBatches.h"
#include "CsvWriter.h"
#include "FileContent.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString monitor(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

struct Run {
    int code = -1;
    QString out, err;
};

Run runMode(const QStringList &args, int jobs, int batch)
{
    CsvBatches::setBatchRecords(batch);
    Run r;
    r.code = CommandLineMode::run(args + QStringList{QStringLiteral("--jobs"), QString::number(jobs)}, &r.out, &r.err);
    CsvBatches::setBatchRecords(0);
    return r;
}

// Every batch size given against one thread with the default batches.
void compareBatches(const QStringList &args, const QList<int> &batches)
{
    const Run one = runMode(args, 1, 0);
    const QString what = args.join(QLatin1Char(' '));
    QVERIFY2(one.code == 0 || one.code == 1, qPrintable(what + QLatin1String(": ") + one.err));
    for (const int jobs : {1, 4})
        for (const int batch : batches) {
            const Run r = runMode(args, jobs, batch);
            const QString how = QStringLiteral("%1 (--jobs %2, batches of %3)").arg(what).arg(jobs).arg(batch);
            QVERIFY2(r.code == one.code, qPrintable(how));
            QVERIFY2(r.out == one.out, qPrintable(how));
            QVERIFY2(r.err == one.err, qPrintable(how + QLatin1String(": ") + r.err));
        }
}

// The monitor fixture many times over: rounds on two buses, times going
// back now and then, pauses long enough for every row to go stale, and
// unreadable lines.
QByteArray generatedCapture()
{
    const QList<QByteArray> lines = readAll(monitor(QStringLiteral("bus.log"))).split('\n');
    QByteArray out;
    for (int round = 0; round < 60; ++round) {
        qlonglong shift = round * 10;
        if (round % 7 == 6)
            shift -= 25; // back in time
        if (round % 11 == 10)
            shift += 3600; // a long silence first
        const QByteArray bus = round % 3 == 2 ? "can1" : "can0";
        for (const QByteArray &l : lines) {
            if (l.size() < 22 || l[0] != '(')
                continue;
            const qlonglong sec = l.mid(1, 10).toLongLong() + shift;
            out += '(' + QByteArray::number(sec) + l.mid(11, 9) + bus + l.mid(24) + '\n';
        }
        if (round % 5 == 0)
            out += "no frame here\n";
    }
    return out;
}

} // namespace

class TestReplayBatches : public QObject
{
    Q_OBJECT
private slots:
    // Lines handed over whole, in pieces of any size, go out in the blocks
    // they would have gone out in line by line: what is written before a
    // failure stops the output is the same.
    void blocksAsLineByLine()
    {
        // A first block of lines that fill it exactly, then lines of every length.
        QByteArray text;
        while (text.size() < qsizetype(CsvWriter::kBlock))
            text += QByteArray(63, 'a') + '\n';
        QCOMPARE(text.size(), qsizetype(CsvWriter::kBlock));
        for (int i = 0; text.size() < 3 * int(CsvWriter::kBlock) + 12345; ++i)
            text += QByteArray(i % 97, 'x') + QByteArray::number(i) + '\n';
        QList<qsizetype> byLine, byPieces;
        QByteArray written;
        auto record = [&](QList<qsizetype> *sizes) {
            Cli::stream() = [sizes, &written](const QByteArray &b) {
                sizes->append(b.size());
                written += b;
                return true;
            };
        };
        QString unused;
        record(&byLine);
        {
            CsvWriter w(&unused);
            for (const QByteArray &l : text.split('\n').mid(0, text.count('\n'))) {
                w.bytes(l);
                w.endLine();
            }
        }
        QCOMPARE(written, text);
        for (const qsizetype piece : {qsizetype(1), qsizetype(1000), qsizetype(CsvWriter::kBlock - 1),
                                      qsizetype(CsvWriter::kBlock), qsizetype(2 * CsvWriter::kBlock + 3)}) {
            written.clear();
            byPieces.clear();
            record(&byPieces);
            {
                CsvWriter w(&unused);
                // Pieces of whole lines: up to the last line end within the piece.
                qsizetype at = 0;
                while (at < text.size()) {
                    qsizetype end = text.lastIndexOf('\n', std::min(text.size() - 1, at + piece - 1));
                    if (end < at)
                        end = text.indexOf('\n', at);
                    w.lines(text.constData() + at, size_t(end + 1 - at));
                    at = end + 1;
                }
            }
            QCOMPARE(written, text);
            QCOMPARE(byPieces, byLine);
        }
        Cli::stream() = nullptr;
        QVERIFY(unused.isEmpty());
        QVERIFY(byLine.size() >= 4);
    }

    void modes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("--replay") << "--replay";
        QTest::newRow("--replay-bytes") << "--replay-bytes";
    }

    // Every capture of the tests through the monitor's project.
    void modes()
    {
        QFETCH(QString, mode);
        const QStringList files = QStringList{monitor(QStringLiteral("bus.log"))} + captureTestFiles();
        QVERIFY(files.size() > 20);
        for (const QString &f : files)
            compareBatches({mode, f, monitor(QStringLiteral("project"))}, {1, 2, 3});
    }

    void generated_data() { modes_data(); }

    void generated()
    {
        QFETCH(QString, mode);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("generated.log"));
        QVERIFY(writeAll(log, generatedCapture()));
        const QStringList args{mode, log, monitor(QStringLiteral("project"))};
        compareBatches(args, {1, 2, 3, 7, 100});
        compareBatches(args + QStringList{QStringLiteral("--channel"), QStringLiteral("can1")}, {1, 3});
        // Something to compare: lines of every kind.
        const Run r = runMode(args, 4, 2);
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.count(QLatin1Char('\n')) > (mode == QLatin1String("--replay") ? 1000 : 100));
        if (mode == QLatin1String("--replay")) {
            QVERIFY(r.out.contains(QStringLiteral(",0\n")));  // gone stale
            QVERIFY(r.out.contains(QStringLiteral(",can1,"))); // the other bus
        }
    }
};

QTEST_GUILESS_MAIN(TestReplayBatches)
#include "tst_replaybatches.moc"
