#pragma once
// Runs the boot loader simulator on a pseudo-terminal and the real updater
// program against it, with the files an update writes.
#include "BootProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The simulator needs a pseudo-terminal; where it is not built the tests
// that use it skip.
#ifndef GW_BOOTSIM_EXE
#define GW_BOOTSIM_EXE ""
#define GW_NO_BOOTSIM 1
#endif
#define SKIP_WITHOUT_BOOTSIM()                                                                                     \
    do {                                                                                                           \
        if (QByteArray(GW_BOOTSIM_EXE).isEmpty())                                                                  \
            QSKIP("needs the boot loader simulator (POSIX only)");                                                 \
    } while (0)

struct BootSim {
    QProcess process;
    QString link;
    QString dump;

    // The link's file name must be unique: serial port locks go by it.
    bool start(const QString &dir, const QStringList &options = {"--no-pacing"})
    {
        static int counter = 0;
        const QString name = QStringLiteral("gwsim-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        link = QDir(dir).filePath(name);
        dump = QDir(dir).filePath(name + ".mem");
        process.start(QStringLiteral(GW_BOOTSIM_EXE), QStringList{"--link", link, "--dump", dump} + options);
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < 5000)
            process.waitForReadyRead(100);
        return process.readLine().startsWith("bootsim: ready");
    }

    // Ends the simulator and returns its memory.
    QByteArray stop()
    {
        process.terminate();
        process.waitForFinished(5000);
        QFile f(dump);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString log() { return QString::fromLocal8Bit(process.readAllStandardError()); }
    ~BootSim()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

// A count from the summary the simulator writes when it ends:
// "bootsim: 30 exchanges, 15 blocks written, 15 read, 0 refused, ...".
// -1 when it is not there.
inline long simCount(const QString &log, const char *what)
{
    const QRegularExpression re(QStringLiteral("(\\d+) %1").arg(QLatin1String(what)));
    const auto m = re.match(log);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

inline QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// How many blocks an image of size bytes takes on the line.
inline int blocks(int size)
{
    return (size + BootProtocol::BlockSize - 1) / BootProtocol::BlockSize;
}

// A firmware file and a project bank.bin of random bytes in a folder of
// their own, as the updater is given them.
struct UpdateFiles {
    QTemporaryDir dir;
    QByteArray firmware, project;
    QString firmFile, binDir;

    UpdateFiles(int firmSize, int projSize, quint32 seed) : UpdateFiles(firmSize, projSize, seed, seed + 1) {}
    UpdateFiles(int firmSize, int projSize, quint32 firmSeed, quint32 projSeed)
    {
        firmware = randomBytes(firmSize, firmSeed);
        project = randomBytes(projSize, projSeed);
        QDir(dir.path()).mkpath("MASTER");
        QDir(dir.path()).mkpath("bin");
        firmFile = dir.filePath("MASTER/sim40918.sim");
        binDir = dir.filePath("bin") + "/";
        write(firmFile, firmware);
        write(binDir + "bank.bin", project);
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), qint64(data.size()));
    }
    QStringList args(const QString &port, const QString &fw = "FW", const QString &fr = "FR",
                     const QString &pw = "PW", const QString &pr = "PR") const
    {
        return {port, fw, fr, pw, pr, firmFile, binDir, "--exit-when-done"};
    }
    // Read-back scratch files left anywhere below the folder.
    QStringList scratch() const
    {
        QStringList out;
        QDirIterator it(dir.path(), {"*.b79"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
};

struct UpdaterRun {
    int exitCode = -1;
    bool finished = false;
    QStringList lines; // standard output
    qint64 ms = 0;
};

inline void startUpdater(QProcess &p, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(GW_UPDATER_EXE), args);
}

inline UpdaterRun runUpdater(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    startUpdater(p, args);
    UpdaterRun r;
    r.finished = p.waitForFinished(timeoutMs);
    r.ms = t.elapsed();
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return r;
}

// The status lines a whole update prints when everything ends "OK".
inline const QStringList AllOk = {"INIT: Waiting...",
                                  "FIRMWARE: Waiting...",
                                  "PROJECT: Waiting...",
                                  "INIT: OK",
                                  "FIRMWARE: Write in Progress...",
                                  "FIRMWARE: Read in Progress...",
                                  "FIRMWARE: OK",
                                  "PROJECT: Write in Progress...",
                                  "PROJECT: Read in Progress...",
                                  "PROJECT: OK"};
