// The command-line modes against outputs that fail: a full device, a file
// that refuses writes past 64 KB (the process's file size limit, which a
// test can set without mounting a small file system), a pipe whose reader
// has gone; and output paths that are no regular file. No mode may end
// with 0 after losing output, and none may replace what is not a file.
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class Fault { FullDevice, SizeLimit, ClosedPipe };

struct Run {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QByteArray err;
};

#ifdef Q_OS_UNIX
// The configurator with its standard output going into the fault.
Run runInto(Fault fault, const QStringList &args, const QString &outFile)
{
    QProcess p;
    p.setProcessEnvironment(ProgramRun::withoutDisplay());
    int pipeFds[2] = {-1, -1};
    switch (fault) {
    case Fault::FullDevice:
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        break;
    case Fault::SizeLimit:
        p.setStandardOutputFile(outFile);
        p.setChildProcessModifier([] {
            struct rlimit limit = {64 << 10, 64 << 10};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        break;
    case Fault::ClosedPipe:
        if (::pipe(pipeFds) != 0)
            return {};
        ::close(pipeFds[0]); // nobody will ever read
        p.setChildProcessModifier([fd = pipeFds[1]] { ::dup2(fd, STDOUT_FILENO); });
        break;
    }
    p.start(QStringLiteral(GW_CONFIGURATOR_EXE), args);
    Run r;
    r.finished = p.waitForFinished(60000);
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus();
    r.code = p.exitCode();
    r.err = p.readAllStandardError();
    return r;
}
#endif

} // namespace

class TestOutputFaults : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString capture, dbc;

private slots:
    void initTestCase()
    {
#ifndef Q_OS_UNIX
        QSKIP("Full devices, pipes and file size limits are tried on POSIX systems.");
#endif
        QVERIFY(tmp.isValid());
        // Every CSV mode writes well over 64 KB of this: changing engine
        // speeds, 2,048 groups and DM1s with changing codes.
        QByteArray log;
        for (int i = 0; i < 20000; ++i) {
            const QByteArray t = QByteArray::number(1700000000 + i / 1000) + '.' +
                                 QByteArray::number(100000 + (i % 1000) * 100).mid(1) + "00";
            char line[160];
            std::snprintf(line, sizeof line,
                          "(%s) can0 0CF00400#F17D%02X%02X2EFFFFFF\n"
                          "(%s) can0 18FF%02X%02X#0102030405060708\n"
                          "(%s) can0 18FECA00#4000%02X%02X0301FFFF\n",
                          t.constData(), i & 0xFF, (i >> 8) & 0xFF, t.constData(), i & 0xFF, (i >> 8) & 7,
                          t.constData(), i & 0xFF, (i >> 8) & 0xFF);
            log += line;
        }
        capture = tmp.filePath(QStringLiteral("bus.log"));
        QVERIFY(writeFile(capture, log));
        QByteArray text = "VERSION \"\"\n\n";
        for (int i = 0; i < 2000; ++i)
            text += "BO_ " + QByteArray::number(0x80000000u | (0x18FF0000u + uint32_t(i))) + " Message" +
                    QByteArray::number(i) + ": 8 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|255] \"\" Vector__XXX\n\n";
        dbc = tmp.filePath(QStringLiteral("many.dbc"));
        QVERIFY(writeFile(dbc, text));
    }

    void standardOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("what");
        const QString project = fixture(QStringLiteral("project"));
        const QList<QPair<const char *, QStringList>> modes{
            {"--replay", {"--replay", capture, project}},
            {"--replay-bytes", {"--replay-bytes", capture, project}},
            {"--dm1", {"--dm1", capture}},
            {"--scan", {"--scan", capture}},
            {"--dbc", {"--dbc", dbc}},
            {"--signals", {"--signals", project}},
            {"--check", {"--check", project}},
            {"--map", {"--map", project}},
        };
        const QList<QPair<const char *, Fault>> faults{
            {"full device", Fault::FullDevice}, {"64 KB file", Fault::SizeLimit}, {"closed pipe", Fault::ClosedPipe}};
        for (const auto &m : modes)
            for (const auto &f : faults) {
                // These write less than 64 KB: that limit is no fault for them.
                const bool text = m.first == QLatin1String("--check") || m.first == QLatin1String("--map");
                if ((text || m.first == QLatin1String("--signals")) && f.second == Fault::SizeLimit)
                    continue;
                QTest::addRow("%s, %s", m.first, f.first)
                    << m.second << int(f.second) << (text ? QStringLiteral("output") : QStringLiteral("CSV"));
            }
    }

    // Exit 1 and the reason for a full or limited output; a closed pipe ends
    // the program as it ends any tool in a pipe: by SIGPIPE, without a word.
    void standardOutput()
    {
#ifdef Q_OS_UNIX
        QFETCH(QStringList, args);
        QFETCH(int, fault);
        QFETCH(QString, what);
        const QString out = tmp.filePath(QStringLiteral("out.csv"));
        QFile::remove(out);
        const Run r = runInto(Fault(fault), args, out);
        QVERIFY(r.finished);
        if (Fault(fault) == Fault::ClosedPipe) {
            QCOMPARE(r.status, QProcess::CrashExit);
            QCOMPARE(r.code, int(SIGPIPE));
            QCOMPARE(r.err, QByteArray());
            return;
        }
        QCOMPARE(r.status, QProcess::NormalExit);
        QCOMPARE(r.code, 1);
        const QByteArray reason = Fault(fault) == Fault::FullDevice ? "No space left on device" : "File too large";
        QVERIFY2(r.err.contains("Writing the " + what.toLatin1() + " failed: " + reason), r.err.constData());
        if (Fault(fault) == Fault::SizeLimit)
            QCOMPARE(QFileInfo(out).size(), qint64(64 << 10));
#endif
    }

    void outputPath_data()
    {
        QTest::addColumn<QStringList>("args"); // the output path last
        const QString project = fixture(QStringLiteral("project"));
        QTest::newRow("--gsd") << QStringList{"--gsd", project};
        QTest::newRow("--image") << QStringList{"--image", project};
        QTest::newRow("--plc") << QStringList{"--plc", "st", project};
    }

    // A named pipe gets the bytes a file would get and stays a pipe; a full
    // device is a failure (exit 1), never replaced; a folder is refused.
    void outputPath()
    {
#ifdef Q_OS_UNIX
        QFETCH(QStringList, args);
        const QString file = tmp.filePath(QStringLiteral("plain.out"));
        QFile::remove(file);
        ProgramRun::Result r = ProgramRun::configurator(args + QStringList{file});
        QCOMPARE(r.code, 0);
        const QByteArray expected = readFile(file);
        QVERIFY(!expected.isEmpty());

        const QString fifo = tmp.filePath(QStringLiteral("fifo"));
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray heard;
        std::thread reader([&] { heard = readFile(fifo); });
        r = ProgramRun::configurator(args + QStringList{fifo});
        reader.join();
        QCOMPARE(r.code, 0);
        QCOMPARE(heard, expected);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));

        r = ProgramRun::configurator(args + QStringList{QStringLiteral("/dev/full")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("No space left on device")), qPrintable(r.err));
        QCOMPARE(::stat("/dev/full", &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));

        r = ProgramRun::configurator(args + QStringList{tmp.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QLatin1String("is a folder")), qPrintable(r.err));
#endif
    }

    // Ctrl+C in the middle of a replay into a file: the CSV ends with a
    // whole line, and the exit code says it is not all.
    void interruptedReplay()
    {
#ifdef Q_OS_UNIX
        // The capture comes through a pipe, so that the replay is surely
        // still reading when the signal comes.
        const QString fifo = tmp.filePath(QStringLiteral("capture.fifo"));
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString out = tmp.filePath(QStringLiteral("interrupted.csv"));
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.setStandardOutputFile(out);
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {"--replay", fifo, fixture(QStringLiteral("project"))});
        // A reader that ends early must fail the test, not kill it.
        std::signal(SIGPIPE, SIG_IGN);
        QFile feed(fifo);
        QVERIFY(feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // The capture twice before the signal: more than one block of output.
        const QByteArray once = readFile(capture);
        const QByteArray log = once + once + once;
        const qsizetype half = 2 * once.size();
        QVERIFY2(feed.write(log.left(half)) == qint64(half), (p.waitForFinished(1000), p.readAllStandardError().constData()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, 20000);
        ::kill(pid_t(p.processId()), SIGINT);
        // The reader looks at the stop between pieces of the file.
        feed.write(log.mid(half));
        feed.close();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("Stopped by Ctrl+C"));
        const QByteArray csv = readFile(out);
        QVERIFY(csv.endsWith('\n'));
        const QList<QByteArray> lines = csv.left(csv.size() - 1).split('\n');
        for (const QByteArray &l : lines)
            QVERIFY2(l.count(',') == 9, l.constData());
#endif
    }

    // A file past the size limit: exit 1, and the file there before stays
    // as it was (the new one goes through a temporary file).
    void outputFileSizeLimit()
    {
#ifdef Q_OS_UNIX
        const QString target = tmp.filePath(QStringLiteral("limited.st"));
        QVERIFY(writeFile(target, "older"));
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.setChildProcessModifier([] {
            struct rlimit limit = {1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {"--plc", "st", fixture(QStringLiteral("project")), target});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(p.readAllStandardError().contains("limited.st"), "no path in the message");
        QCOMPARE(readFile(target), QByteArray("older"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestOutputFaults)
#include "tst_outputfaults.moc"
