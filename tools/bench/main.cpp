// gwbench: times the updater's whole sequence against the boot loader
// simulator at 115200 baud and compares it with the ideal floor of the line;
// times it again with every reply sliced as a USB serial adapter delivers
// it; then measures the updater's CPU use while its link idles and while it
// waits for a slow reply. Prints figures; fails only when a run goes wrong.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

QString updaterExe, bootsimExe;
QTemporaryDir *work = nullptr;

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "gwbench: %s\n", qPrintable(text));
    std::exit(1);
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        fail("cannot write " + path);
}

QByteArray randomBytes(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(QRandomGenerator::global()->bounded(256));
    return b;
}

struct Sim {
    QProcess p;
    QString link, dump;
    void start(const QStringList &options)
    {
        static int n = 0;
        const QString name = QString("gwbench-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n);
        link = work->filePath(name);
        dump = work->filePath(name + ".mem");
        p.start(bootsimExe, QStringList{"--link", link, "--dump", dump} + options);
        if (!p.waitForStarted(5000) || !p.waitForReadyRead(5000) || !p.readLine().startsWith("bootsim: ready"))
            fail("the simulator did not start: " + p.readAllStandardError());
    }
    QByteArray stop()
    {
        p.terminate();
        p.waitForFinished(5000);
        QFile f(dump);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void startUpdater(QProcess &p, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(updaterExe, args);
    if (!p.waitForStarted(5000))
        fail("cannot start " + updaterExe);
}

bool waitForLine(QProcess &p, const QByteArray &line, int ms)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains(line) && t.elapsed() < ms) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
    }
    return out.contains(line);
}

// Nanoseconds all threads of a process have run on a CPU.
qint64 cpuNanos(qint64 pid)
{
    qint64 sum = 0;
    QDir tasks(QString("/proc/%1/task").arg(pid));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(t + "/schedstat"));
        if (f.open(QIODevice::ReadOnly))
            sum += f.readAll().split(' ').value(0).toLongLong();
    }
    return sum;
}

double cpuPercent(qint64 pid, int ms)
{
    const qint64 c0 = cpuNanos(pid);
    QElapsedTimer t;
    t.start();
    QThread::msleep(ms);
    const qint64 c1 = cpuNanos(pid);
    return 100.0 * double(c1 - c0) / (double(t.nsecsElapsed()));
}

// Wall time of the whole sequence, both images written and read back, and
// the number of frames the simulator answered.
double timeSequence(const QStringList &simOptions, const QString &firmFile, const QString &binDir,
                    const QByteArray &firmware, const QByteArray &project, long *exchanges = nullptr)
{
    Sim sim;
    sim.start(simOptions);
    QProcess u;
    QElapsedTimer t;
    t.start();
    startUpdater(u, {sim.link, "FW", "FR", "PW", "PR", firmFile, binDir, "--exit-when-done"});
    if (!u.waitForFinished(600000))
        fail("the updater did not finish");
    const double wallS = double(t.nsecsElapsed()) / 1e9;
    const QByteArray out = u.readAllStandardOutput();
    if (u.exitCode() != 0)
        fail("the sequence failed:\n" + out);
    const QByteArray mem = sim.stop();
    if (mem.mid(0x4000, firmware.size()) != firmware || mem.mid(0x24000, project.size()) != project)
        fail("the device memory does not hold the images");
    if (exchanges) {
        // "bootsim: 123 exchanges, ..."
        const QByteArray log = sim.p.readAllStandardError();
        const int at = log.indexOf(" exchanges,");
        int from = at;
        while (from > 0 && log[from - 1] >= '0' && log[from - 1] <= '9')
            --from;
        *exchanges = at > 0 ? log.mid(from, at - from).toLong() : -1;
    }
    return wallS;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString here = QCoreApplication::applicationDirPath();
    updaterExe = QDir(here).filePath("Ser_40918_Update");
    bootsimExe = QDir(here).filePath("bootsim");
    long baud = 115200, delayUs = 1000;
    int firmwareBytes = 131072;
    bool slicing = true, cpu = true;
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        if (a[i] == "--updater" && i + 1 < a.size())
            updaterExe = a[++i];
        else if (a[i] == "--bootsim" && i + 1 < a.size())
            bootsimExe = a[++i];
        else if (a[i] == "--device-delay-us" && i + 1 < a.size())
            delayUs = a[++i].toLong();
        else if (a[i] == "--firmware-bytes" && i + 1 < a.size() && a[i + 1].toInt() > 0
                 && a[i + 1].toInt() <= 0x20000)
            firmwareBytes = a[++i].toInt();
        else if (a[i] == "--no-slicing")
            slicing = false;
        else if (a[i] == "--no-cpu")
            cpu = false;
        else {
            std::printf("usage: gwbench [--updater PATH] [--bootsim PATH] [--device-delay-us N]\n"
                        "               [--firmware-bytes N] [--no-slicing] [--no-cpu]\n");
            return a[i] == "--help" ? 0 : 2;
        }
    }
    QTemporaryDir dir;
    work = &dir;
    QDir(dir.path()).mkpath("MASTER");
    QDir(dir.path()).mkpath("bin");
    const QString firmFile = dir.filePath("MASTER/sim40918.sim"), binDir = dir.filePath("bin") + "/";
    const QByteArray firmware = randomBytes(firmwareBytes), project = randomBytes(675);
    writeFile(firmFile, firmware);
    writeFile(binDir + "bank.bin", project);

    // 1. The whole sequence at the line rate.
    const QStringList line{"--baud", QString::number(baud), "--device-delay-us", QString::number(delayUs)};
    const double wallS = timeSequence(line, firmFile, binDir, firmware, project);
    const int blocks = (firmwareBytes + 127) / 128 + (675 + 127) / 128;
    const double byteS = 10.0 / double(baud);
    const double wireS = blocks * (273 + 8 + 15 + 258) * byteS; // write frame, ack, read command, block reply
    const double deviceS = 2.0 * blocks * double(delayUs) / 1e6;
    const double silenceS = blocks * 0.010;
    const double fixedS = (300 + 1200 + 500 + 500 + 500 + 500) / 1000.0;
    const double floorS = wireS + deviceS + silenceS + fixedS;
    std::printf("Whole sequence: firmware %d bytes and project 675 bytes, written and read back,\n"
                "%ld baud, device delay %ld us per block, %d blocks each way\n",
                firmwareBytes, baud, delayUs, blocks);
    std::printf("  wall time     %8.2f s\n", wallS);
    std::printf("  ideal floor   %8.2f s  (wire %.2f s, device %.2f s, acknowledgement quiet %.2f s, fixed waits %.2f s)\n",
                floorS, wireS, deviceS, silenceS, fixedS);
    std::printf("  ratio         %8.3f    (goal <= 1.05)\n", wallS / floorS);
    // Both images cross the line twice (written, read back); the line carries baud / 10 bytes a second.
    const double imageBytes = 2.0 * (firmwareBytes + 675);
    std::printf("  throughput    %8.2f kB/s of image data (%.1f %% of the line's %.2f kB/s), %.1f blocks/s\n",
                imageBytes / wallS / 1e3, 100.0 * imageBytes / wallS / (double(baud) / 10.0), double(baud) / 10.0 / 1e3,
                2.0 * blocks / wallS);
    std::fflush(stdout);

    // 1b. The same with every reply in two pieces 16 ms apart, as a USB
    // serial adapter with its usual latency timer delivers them. Each
    // exchange may cost up to the gap; nothing may be sent twice.
    if (slicing) {
        const int gapMs = 16;
        long exchanges = 0;
        const double slicedS = timeSequence(line + QStringList{"--slice", "100", "--slice-gap", QString::number(gapMs)},
                                            firmFile, binDir, firmware, project, &exchanges);
        const double boundS = wallS + 2.0 * blocks * gapMs / 1000.0;
        std::printf("The same with every reply sliced in two, %d ms apart (USB serial adapter)\n", gapMs);
        std::printf("  wall time     %8.2f s  (unsliced plus one gap per exchange: %.2f s)\n", slicedS, boundS);
        std::printf("  ratio         %8.3f    to the unsliced run\n", slicedS / wallS);
        std::printf("  throughput    %8.2f kB/s of image data, %.1f blocks/s\n",
                    2.0 * (firmwareBytes + 675) / slicedS / 1e3, 2.0 * blocks / slicedS);
        std::printf("  frames sent   %8ld    (%d without a repeat)\n", exchanges, 2 * blocks);
        std::fflush(stdout);
    }
    if (!cpu)
        return 0;

    // 2. CPU while the link idles after a finished sequence.
    {
        Sim sim;
        sim.start({"--no-pacing"});
        QProcess u;
        startUpdater(u, {sim.link, "NO", "NO", "PW", "NO", firmFile, binDir});
        if (!waitForLine(u, "PROJECT: OK", 30000))
            fail("the project was not written");
        QThread::msleep(300);
        const double idle = cpuPercent(u.processId(), 5000);
        u.terminate();
        u.waitForFinished(5000);
        sim.stop();
        std::printf("Updater CPU use, percent of one core over 5 s\n");
        std::printf("  link idle after the sequence     %6.3f %%\n", idle);
    }
    // 3. CPU while a write waits for a reply that takes 8 s.
    {
        Sim sim;
        sim.start({"--no-pacing", "--device-delay-us", "8000000"});
        QProcess u;
        startUpdater(u, {sim.link, "FW", "NO", "NO", "NO", firmFile, binDir});
        if (!waitForLine(u, "FIRMWARE: Write in Progress...", 30000))
            fail("the firmware write did not start");
        QThread::msleep(500);
        const double waiting = cpuPercent(u.processId(), 5000);
        u.terminate();
        u.waitForFinished(5000);
        sim.stop();
        std::printf("  waiting for a slow reply         %6.3f %%\n", waiting);
    }
    return 0;
}
