#pragma once
// The strict IEC 61131-3 compiler of the PLC tests: generated text through
// iec2c, the C it writes compiled with a driver of the test's own and run.
// The compiler's folder (iec2c and lib/, as tools/build-matiec.sh leaves
// it) comes from GW_MATIEC in the environment, else from the build's
// GW_MATIEC cache variable; without it the tests skip.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#ifndef GW_MATIEC_DIR
#define GW_MATIEC_DIR ""
#endif

namespace Matiec {

// The compiler's folder, or empty with the reason.
inline QString folder(QString *why)
{
    QString dir = qEnvironmentVariable("GW_MATIEC");
    if (dir.isEmpty())
        dir = QStringLiteral(GW_MATIEC_DIR);
    if (dir.isEmpty()) {
        *why = QStringLiteral("matiec not found: set GW_MATIEC (or the CMake variable GW_MATIEC) to the folder "
                              "tools/build-matiec.sh prints");
        return QString();
    }
    if (!QFileInfo(dir + QStringLiteral("/iec2c")).isExecutable() || !QFileInfo::exists(dir + QStringLiteral("/lib/C/iec_std_lib.h"))) {
        *why = QStringLiteral("matiec not found: %1 holds no iec2c and lib/C").arg(dir);
        return QString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("cc")).isEmpty()) {
        *why = QStringLiteral("no C compiler (cc) for the C matiec writes");
        return QString();
    }
    return dir;
}

inline bool runProcess(const QString &program, const QStringList &args, const QString &workDir, const QByteArray &input,
                       QByteArray *out, QString *error, int timeoutMs = 240000)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        *error = QStringLiteral("%1 did not start").arg(program);
        return false;
    }
    p.write(input);
    p.closeWriteChannel();
    QByteArray collected;
    while (p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(timeoutMs) && p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            *error = QStringLiteral("%1 did not finish").arg(program);
            return false;
        }
        collected += p.readAllStandardOutput();
    }
    collected += p.readAllStandardOutput();
    if (out)
        *out = collected;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("%1 %2 failed (%3):\n%4%5")
                     .arg(QFileInfo(program).fileName(), args.join(QLatin1Char(' ')))
                     .arg(p.exitCode())
                     .arg(QString::fromLocal8Bit(collected.left(2000)), QString::fromLocal8Bit(p.readAllStandardError().left(4000)));
        return false;
    }
    return true;
}

// iec2c over the text; the folder then holds POUS.c and POUS.h. False with
// the compiler's messages when it refuses the text.
inline bool compileSt(const QString &matiec, const QString &workDir, const QByteArray &st, QString *error)
{
    QDir().mkpath(workDir + QStringLiteral("/out"));
    QFile f(workDir + QStringLiteral("/plc.st"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(st) != st.size()) {
        *error = QStringLiteral("cannot write %1").arg(f.fileName());
        return false;
    }
    f.close();
    QByteArray out;
    if (!runProcess(matiec + QStringLiteral("/iec2c"),
                    {QStringLiteral("-I"), matiec + QStringLiteral("/lib"), QStringLiteral("-T"), QStringLiteral("out"),
                     QStringLiteral("plc.st")},
                    workDir, QByteArray(), &out, error))
        return false;
    if (!QFileInfo::exists(workDir + QStringLiteral("/out/POUS.c"))) {
        *error = QStringLiteral("iec2c wrote no POUS.c:\n") + QString::fromLocal8Bit(out);
        return false;
    }
    return true;
}

// The driver (C that includes POUS.h and POUS.c) compiled against the
// compiler's library; the program's path.
inline bool compileDriver(const QString &matiec, const QString &workDir, const QByteArray &driver, QString *exe,
                          QString *error)
{
    QFile f(workDir + QStringLiteral("/out/driver.c"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(driver) != driver.size()) {
        *error = QStringLiteral("cannot write %1").arg(f.fileName());
        return false;
    }
    f.close();
    *exe = workDir + QStringLiteral("/out/driver");
    // The library's own code warns a lot; only errors count.
    return runProcess(QStandardPaths::findExecutable(QStringLiteral("cc")),
                      {QStringLiteral("-std=gnu11"), QStringLiteral("-w"), QStringLiteral("-O1"), QStringLiteral("-I"),
                       matiec + QStringLiteral("/lib/C"), QStringLiteral("-I"), QStringLiteral("."), QStringLiteral("driver.c"),
                       QStringLiteral("-o"), QStringLiteral("driver"), QStringLiteral("-lm")},
                      workDir + QStringLiteral("/out"), QByteArray(), nullptr, error);
}

// The head every driver starts with: the library, the one global it needs,
// the blocks.
inline QByteArray driverHead()
{
    return "#include <stdio.h>\n#include <stdlib.h>\n#include \"iec_std_lib.h\"\nTIME __CURRENT_TIME;\n"
           "#include \"POUS.h\"\n#include \"POUS.c\"\n";
}

} // namespace Matiec
