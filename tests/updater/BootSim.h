#pragma once
// Runs the boot loader simulator on a pseudo-terminal and the real updater
// program against it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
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
