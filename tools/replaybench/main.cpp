// replaybench: the scan benchmark's fully loaded 250 kbit/s bus (generated)
// played through a project of 30 receive rows, one for each of 30 of its
// groups, with a DBC file of their messages (four signals each, one of them
// Motorola, one multiplexed). Prints:
// - the gateway view in this process and the configurator's "--scan",
//   "--replay" and "--replay-bytes" on the capture (each the best of three
//   runs): frames and CSV lines per second, MB/s, peak memory (which must
//   not grow with the capture), and the replays' time against the scan's;
// - the monitor window playing the capture at four times real time, which
//   is the frame rate of a fully loaded 1 Mbit/s bus: what its refreshes
//   cost and how busy the process is; then the rest as fast as possible.
//   replaybench [minutes]     default: 60
#include "GatewayView.h"
#include "CaptureReader.h"
#include "GenerateCapture.h"
#include "PeakMemory.h"
#include "UMonitor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "replaybench: %s\n", qPrintable(text));
    std::exit(1);
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write ") + path);
}

// 30 receive rows: groups m = 0..29 of the generated bus (PGN 0xF000 + m,
// from source kSources[m % 8]), with a DBC message each.
void writeProject(const QString &dir)
{
    QDir().mkpath(dir + QStringLiteral("/dbc"));
    QByteArray rx = "<Receive_Frames>";
    QByteArray dbc = "VERSION \"\"\n\nBU_: Node Gateway\n\n";
    for (int m = 0; m < 30; ++m) {
        const int sa = ScanBench::kSources[m % 8];
        rx += "<row DataPage=\"0\" PGN=\"" + QByteArray::number(0xF000 + m) + "\" SA=\"" + QByteArray::number(sa) +
              "\" TP=\"N\" TP_Start=\"\" TP_NByte=\"\" Delete=\"N\" OnRequest=\"N\" OnReq_Time=\"\" Mnemonic=\"Group " +
              QByteArray::number(m) + "\"/>";
        const uint32_t id = 0x80000000u | (uint32_t(m % 8) << 26) | (uint32_t(0xF000 + m) << 8) | uint32_t(sa);
        dbc += "BO_ " + QByteArray::number(id) + " Msg" + QByteArray::number(m) + ": 8 Node\n";
        dbc += " SG_ Mux M : 0|2@1+ (1,0) [0|3] \"\" Gateway\n";
        dbc += " SG_ Speed : 8|16@1+ (0.125,0) [0|8031.875] \"rpm\" Gateway\n";
        dbc += " SG_ Temp m1 : 24|8@1+ (1,-40) [-40|210] \"degC\" Gateway\n";
        dbc += " SG_ Level : 39|12@0+ (0.1,0) [0|400] \"%\" Gateway\n\n";
    }
    rx += "</Receive_Frames>";
    dbc += "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 3600000;\nBA_DEF_DEF_ \"GenMsgCycleTime\" 100;\n";
    write(dir + QStringLiteral("/Receive_Frame.xml"), rx);
    write(dir + QStringLiteral("/dbc/bench.dbc"), dbc);
}

double mb(int64_t bytes) { return double(bytes) / 1e6; }

double cpuSeconds()
{
#ifdef Q_OS_WIN
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto seconds = [](FILETIME t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; };
    return seconds(kernel) + seconds(user);
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#endif
}

// Lines of the written CSV, counted after the run's time is taken.
int64_t lineCount(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read ") + path);
    int64_t n = 0;
    QByteArray block;
    while (!(block = f.read(1 << 20)).isEmpty())
        n += block.count('\n');
    return n;
}

// The configurator's mode on the capture, the best of three runs (the
// machine may be busy with other work); returns its seconds.
double runMode(const QString &mode, const QString &capture, const QString &project, int64_t frames)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString out = capture + QStringLiteral(".out.csv");
    QStringList args{mode, capture};
    if (!project.isEmpty())
        args << project;
    double seconds = 0;
    for (int run = 0; run < 3; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(out);
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            fail(mode + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
        const double s = double(timer.nsecsElapsed()) / 1e9;
        seconds = run == 0 ? s : std::min(seconds, s);
    }
    const int64_t csv = QFile(out).size();
    const int64_t lines = lineCount(out);
    QFile::remove(out);
    std::printf("%-15s %8.2f s %12.0f frames/s %8.1f MB/s read  %9.1f MB of CSV, %.1f MB/s, %lld lines, %.0f lines/s  "
                "peak memory %.1f MB (the largest run so far)\n",
                qPrintable(mode), seconds, double(frames) / seconds, mb(QFile(capture).size()) / seconds, mb(csv),
                mb(csv) / seconds, (long long)lines, double(lines) / seconds, mb(peakMemoryChildren()));
    std::fflush(stdout);
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int minutes = 60;
    if (argc > 1) {
        bool ok = false;
        minutes = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || minutes < 1 || minutes > 600)
            fail(QStringLiteral("usage: replaybench [minutes] (1 to 600)"));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString capture = dir.filePath(QStringLiteral("bus.log"));
    const QString project = dir.filePath(QStringLiteral("project"));
    writeProject(project);
    QString error;
    const int64_t frames = ScanBench::generate(capture, minutes, &error);
    if (frames < 0)
        fail(error);
    std::printf("%d minutes of a fully loaded 250 kbit/s bus: %lld frames, %.1f MB; 30 receive rows, 120 signals.\n",
                minutes, (long long)frames, mb(QFile(capture).size()));

    // The gateway view alone, in this process.
    {
        Monitor::GatewayView view;
        if (!view.load(project, &error))
            fail(error);
        int64_t changes = 0;
        view.onSignal = [&](int, int64_t) { ++changes; };
        QFile f(capture);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot open the capture"));
        Capture::CaptureReader reader(&f);
        QElapsedTimer timer;
        timer.start();
        if (reader.read([&](const Capture::CanFrame &fr) { view.addFrame(fr); }) != Capture::CaptureReader::Result::Done ||
            view.framesTaken() != frames)
            fail(QStringLiteral("the view took %1 of %2 frames").arg(view.framesTaken()).arg(frames));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%-15s %8.2f s %12.0f frames/s %8.1f MB/s read  %9lld signal changes  peak memory %.1f MB\n",
                    "in process", seconds, double(frames) / seconds, mb(f.size()) / seconds, (long long)changes,
                    mb(peakMemorySelf()));
        std::fflush(stdout);
    }
    // The modes, each the best of three runs; --scan of the same file for
    // the ratio of the replays to it.
    const double scan = runMode(QStringLiteral("--scan"), capture, QString(), frames);
    const double replay = runMode(QStringLiteral("--replay"), capture, project, frames);
    const double bytes = runMode(QStringLiteral("--replay-bytes"), capture, project, frames);
    std::printf("--replay takes %.2fx the time of --scan, --replay-bytes %.2fx (%d threads)\n", replay / scan,
                bytes / scan, QThread::idealThreadCount());
    std::fflush(stdout);

    // The window at 1 Mbit/s: the capture at four times real time, the
    // signal table in view with four signals plotted, then the plot.
    Workspace ws;
    ws.useProjectDir(project);
    TFMonitor window(ws, nullptr);
    window.show();
    window.CB_Speed->addItem(QStringLiteral("Real time x 4"), 4.0);
    window.CB_Speed->setCurrentIndex(window.CB_Speed->count() - 1);
    window.playCapture(capture);
    QElapsedTimer wait;
    wait.start();
    while (window.shown().signalList.isEmpty() && wait.elapsed() < 5000) {
        QEventLoop idle;
        QTimer::singleShot(50, &idle, &QEventLoop::quit);
        idle.exec();
    }
    for (int i = 0; i < 4; ++i)
        window.setPlotted(i * 7, true);
    struct Phase {
        const char *name;
        int tab;
    };
    for (const Phase &phase : {Phase{"signals", 0}, Phase{"input data", 1}, Phase{"plot", 4}}) {
        window.Tabs->setCurrentIndex(phase.tab);
        double worst = 0, total = 0;
        int count = 0;
        const double cpu0 = cpuSeconds();
        const int64_t bus0 = window.shown().nowUs;
        QElapsedTimer span;
        span.start();
        while (span.elapsed() < 5000) {
            QElapsedTimer t;
            t.start();
            window.refresh();
            window.repaint(); // the paint the refresh causes, now
            const double ms = double(t.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++count;
            // Idle until the next refresh, as the window's timer would be.
            QEventLoop idle;
            QTimer::singleShot(TFMonitor::kRefreshMs, &idle, &QEventLoop::quit);
            idle.exec();
        }
        const double wall = double(span.nsecsElapsed()) / 1e9;
        const double busRate = double(window.shown().nowUs - bus0) / 1e6 / wall;
        std::printf("window, %-10s refresh every %d ms: mean %.2f ms, worst %.2f ms; process CPU %.0f %% of one core; "
                    "bus time %.2f s per second (%.0f frames/s)\n",
                    phase.name, TFMonitor::kRefreshMs, total / count, worst, 100.0 * (cpuSeconds() - cpu0) / wall,
                    busRate, busRate * 1e6 / double(ScanBench::kFrameUs));
        std::fflush(stdout);
    }
    // Then the rest of the capture as fast as possible, the plot in view:
    // how long to the end, and what the refreshes cost meanwhile.
    {
        window.CB_Speed->setCurrentIndex(0);
        double worst = 0, total = 0;
        int count = 0;
        QElapsedTimer span;
        span.start();
        const int64_t bus0 = window.shown().nowUs;
        while (!window.replayAtEnd() && span.elapsed() < 600000) {
            QElapsedTimer t;
            t.start();
            window.refresh();
            window.repaint();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++count;
            QEventLoop idle;
            QTimer::singleShot(TFMonitor::kRefreshMs, &idle, &QEventLoop::quit);
            idle.exec();
        }
        window.refresh();
        const double wall = double(span.nsecsElapsed()) / 1e9;
        std::printf("window, as fast as possible to the end: %.1f s of bus in %.2f s (%.0f frames/s); refresh mean "
                    "%.2f ms, worst %.2f ms over %d refreshes\n",
                    double(window.shown().nowUs - bus0) / 1e6, wall,
                    double(window.shown().nowUs - bus0) / double(ScanBench::kFrameUs) / wall, count ? total / count : 0.0,
                    worst, count);
    }
    window.BtnStopClick();
    std::printf("peak memory of this process (view, window): %.1f MB\n", mb(peakMemorySelf()));
    return 0;
}
