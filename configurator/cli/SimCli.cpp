#include "SimCli.h"
#include "ProjectCli.h"
#include "ProjectDocuments.h"
#include "ScanRows.h"
#include "SimModel.h"
#include "SimRunner.h"
#include "StopRequest.h"
#include "ValueFile.h"
#include "Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace SimCli {

namespace {

constexpr int kOk = Cli::Ok, kFailed = Cli::Failed, kUsage = Cli::UsageError;

int usageError(QString *err, const QString &why)
{
    *err += why + QLatin1Char('\n');
    return kUsage;
}

struct Options {
    QString target;
    QString plugin, interfaceName;
    int bitRate = -1;        // -1: the project's (simulate) or the interface's own (play)
    double seconds = 0;      // 0: until Ctrl+C
    QString valuesFile;
    bool claim = false;      // claim each source address
    bool dbcOnly = false;    // also the DBC messages no receive row takes
    double speed = 1;
    bool loop = false;
    bool standard = false;
    QString channel;         // play only this bus
    double intervalMs = 0;   // above 0: frames this far apart, whatever their stamps
    double stallSeconds = SimRunner::kDefaultStallLimitMs / 1000.0; // 0: never end for a stall
};

bool parse(bool simulate, const QStringList &args, Options *o, QString *why)
{
    if (args.isEmpty() || args.first().isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        *why = simulate ? QStringLiteral("--simulate takes a project folder.")
                        : QStringLiteral("--play takes a capture file.");
        return false;
    }
    o->target = args.first();
    bool haveBus = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto value = [&](QString *v) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                *why = QStringLiteral("%1 needs a value.").arg(a);
                return false;
            }
            *v = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("--bus")) {
            if (!value(&v))
                return false;
            if (!splitBus(v, &o->plugin, &o->interfaceName)) {
                *why = QStringLiteral("--bus takes <plugin>:<interface>, as socketcan:can0.");
                return false;
            }
            haveBus = true;
        } else if (a == QLatin1String("--bitrate")) {
            if (!value(&v))
                return false;
            o->bitRate = BusScan::bitRateOfText(v);
            if (o->bitRate <= 0) {
                *why = QStringLiteral("--bitrate takes a bit rate, as 250000 or 250K.");
                return false;
            }
        } else if (simulate && a == QLatin1String("--seconds")) {
            if (!value(&v))
                return false;
            bool ok = false;
            o->seconds = v.toDouble(&ok);
            if (!ok || !(o->seconds > 0) || o->seconds > 31536000) {
                *why = QStringLiteral("--seconds takes a time above 0.");
                return false;
            }
        } else if (simulate && a == QLatin1String("--claim")) {
            o->claim = true;
        } else if (simulate && a == QLatin1String("--all-dbc")) {
            o->dbcOnly = true;
        } else if (simulate && a == QLatin1String("--values")) {
            if (!value(&o->valuesFile))
                return false;
        } else if (!simulate && a == QLatin1String("--speed")) {
            if (!value(&v))
                return false;
            bool ok = false;
            o->speed = v.toDouble(&ok);
            if (!ok || !(o->speed >= 0.01) || o->speed > 1000) {
                *why = QStringLiteral("--speed takes a factor from 0.01 to 1000.");
                return false;
            }
        } else if (!simulate && a == QLatin1String("--interval")) {
            if (!value(&v))
                return false;
            bool ok = false;
            o->intervalMs = v.toDouble(&ok);
            if (!ok || !(o->intervalMs >= 0.01) || o->intervalMs > 3600000) {
                *why = QStringLiteral("--interval takes milliseconds from 0.01 to 3600000.");
                return false;
            }
        } else if (a == QLatin1String("--stall-timeout")) {
            if (!value(&v))
                return false;
            bool ok = false;
            o->stallSeconds = v.toDouble(&ok);
            if (!ok || !(o->stallSeconds >= 0) || o->stallSeconds > 86400) {
                *why = QStringLiteral("--stall-timeout takes seconds from 0 (never) to 86400.");
                return false;
            }
        } else if (!simulate && a == QLatin1String("--loop")) {
            o->loop = true;
        } else if (!simulate && a == QLatin1String("--standard")) {
            o->standard = true;
        } else if (!simulate && a == QLatin1String("--channel")) {
            if (!value(&o->channel))
                return false;
        } else {
            *why = QStringLiteral("Unknown option \"%1\" for %2.").arg(a, simulate ? QStringLiteral("--simulate")
                                                                               : QStringLiteral("--play"));
            return false;
        }
    }
    if (!haveBus) {
        *why = QStringLiteral("--bus <plugin>:<interface> is needed.");
        return false;
    }
    return true;
}

// Runs the event loop until the runner ends, the time is up or Ctrl+C.
// Returns the reason sending ended by itself (empty when it did not).
QString runLoop(SimRunner *runner, double seconds, bool *interrupted)
{
    QEventLoop loop;
    QString busReason;
    QObject::connect(runner, &SimRunner::stoppedByBus, &loop, [&](const QString &r) {
        busReason = r;
        loop.quit();
    });
    QObject::connect(runner, &SimRunner::playbackFinished, &loop, [&](const QString &e) {
        busReason = e;
        loop.quit();
    });
    QObject::connect(runner, &SimRunner::notice, &loop, [](const QString &n) {
        std::fputs((n + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    });
    QTimer limit;
    if (seconds > 0) {
        limit.setSingleShot(true);
        // Qt makes a coarse timer of 20 s or more round to whole seconds.
        limit.setTimerType(Qt::PreciseTimer);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(int(std::lround(seconds * 1000)));
    }
    StopRequest::install(&loop, [&] {
        *interrupted = true;
        loop.quit();
    });
    // Told at once: the summary comes only at the end.
    std::fputs(QStringLiteral("Sending on %1; Ctrl+C stops.\n").arg(runner->busName()).toLocal8Bit().constData(),
               stderr);
    std::fflush(stderr);
    loop.exec();
    StopRequest::uninstall();
    return busReason;
}

} // namespace

bool splitBus(const QString &text, QString *plugin, QString *interfaceName)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || colon + 1 >= text.size())
        return false;
    *plugin = text.left(colon);
    *interfaceName = text.mid(colon + 1);
    return true;
}

int run(const QString &option, const QStringList &args, const QString &workspace, QString *out, QString *err)
{
    const bool simulate = option == QLatin1String("--simulate");
    Options o;
    QString why;
    if (!parse(simulate, args, &o, &why))
        return usageError(err, why);
    if (!QCoreApplication::instance()) {
        *err += QStringLiteral("No application object: the bus needs an event loop.\n");
        return kFailed;
    }

    SimRunner runner;
    Sim::Setup setup;
    if (simulate) {
        Workspace ws;
        if (!ProjectCli::openProject(o.target, workspace, &ws, err))
            return kFailed;
        ProjectDocuments docs(ws);
        if (!Sim::fromProject(docs, ws.ProjectDir, &setup, &why, Sim::Setup::kDefaultCycleMs, o.dbcOnly)) {
            *err += why + QLatin1Char('\n');
            return kFailed;
        }
        setup.claimAddresses = o.claim;
        if (!o.valuesFile.isEmpty()) {
            QVector<Sim::ValueFile::Entry> entries;
            if (!Sim::ValueFile::read(o.valuesFile, &entries, &why)) {
                *err += why + QLatin1Char('\n');
                return kFailed;
            }
            QStringList unknown;
            Sim::ValueFile::apply(entries, &setup, &unknown);
            if (!unknown.isEmpty()) {
                *err += QStringLiteral("%1: no simulated message holds these signals: %2\n")
                            .arg(o.valuesFile, unknown.join(QLatin1String(", ")));
                return kFailed;
            }
        }
        if (o.bitRate < 0) {
            QString note;
            o.bitRate = BusScan::projectBitRate(ws.ParGenPath, &note);
            if (!note.isEmpty())
                *err += note + QLatin1Char('\n');
        }
        const double load = Sim::busLoadPercent(setup, o.bitRate);
        if (load > 100) {
            *err += QStringLiteral("The schedule needs %1 % of the bus at %2 bit/s: more than the bus carries.\n")
                        .arg(load, 0, 'f', 1)
                        .arg(o.bitRate);
            return kFailed;
        }
        if (setup.messages.isEmpty() && !setup.dm1.enabled) {
            *err += QStringLiteral("The project has no receive frames to simulate.\n");
            return kFailed;
        }
    }
    runner.setStallLimitMs(int64_t(std::llround(o.stallSeconds * 1000)));
    if (!runner.open(o.plugin, o.interfaceName, o.bitRate > 0 ? o.bitRate : 0, &why)) {
        *err += why + QLatin1Char('\n');
        return kFailed;
    }
    if (simulate) {
        runner.runEngine(setup);
    } else {
        Sim::Playback::Options po;
        po.speed = o.speed;
        po.loop = o.loop;
        po.standardFrames = o.standard;
        po.channel = o.channel;
        po.intervalUs = int64_t(std::llround(o.intervalMs * 1000));
        if (!runner.runPlayback(o.target, po, &why)) {
            *err += why + QLatin1Char('\n');
            return kFailed;
        }
    }
    bool interrupted = false;
    const int64_t begin = runner.nowUs();
    const QString ended = runLoop(&runner, o.seconds, &interrupted);
    const double took = double(runner.nowUs() - begin) / 1e6;
    const bool playedOut = !simulate && ended.isEmpty() && !interrupted;
    runner.stopAndDrain();
    // Counted once the frames written so far had their time to leave.
    const int64_t frames = runner.framesSent();
    const int64_t failures = runner.writeErrors();
    const int passes = runner.passesPlayed();
    const Capture::ReadStats stats = runner.playedStats();

    QString summary = QStringLiteral("Frames sent: %1 in %2 s").arg(frames).arg(took, 0, 'f', 1);
    if (simulate)
        summary += QStringLiteral(" (%1 messages%2).").arg(setup.messages.size())
                       .arg(setup.dm1.enabled ? QStringLiteral(" and DM1") : QString());
    else
        summary += QStringLiteral(" from \"%1\" (%2 %3).")
                       .arg(QDir::toNativeSeparators(o.target))
                       .arg(passes)
                       .arg(passes == 1 ? QStringLiteral("pass") : QStringLiteral("passes"));
    if (failures > 0)
        summary += QStringLiteral(" Not sent: %1.").arg(failures);
    *out += summary + QLatin1Char('\n');
    if (interrupted)
        *err += QStringLiteral("Stopped by Ctrl+C.\n");
    if (!ended.isEmpty()) {
        *err += ended + QLatin1Char('\n');
        return kFailed;
    }
    if (playedOut && stats.unreadable > 0)
        *err += QStringLiteral("Unreadable lines left out: %1.\n").arg(stats.unreadable);
    return kOk;
}

const Cli::Mode kSimulate{
    "--simulate", 1, 64, false,
    "  Marvold_V19392Uvova --simulate <project-folder> --bus <plugin>:<interface> [--bitrate N]\n"
    "                      [--seconds S] [--values FILE] [--claim] [--all-dbc] [--stall-timeout S]\n"
    "                                                           send the project's receive frames as the engine\n"
    "                                                           would, until S seconds or Ctrl+C; values from the\n"
    "                                                           DBC defaults or from signal=value lines in FILE;\n"
    "                                                           --claim: claim each address; --all-dbc: also the\n"
    "                                                           DBC messages no receive row takes\n",
    "%1 takes a project folder, --bus <plugin>:<interface> and its options.", run};

const Cli::Mode kPlay{
    "--play", 1, 64, false,
    "  Marvold_V19392Uvova --play <capture-file> --bus <plugin>:<interface> [--speed F] [--loop]\n"
    "                      [--bitrate N] [--standard] [--channel NAME] [--interval MS]\n"
    "                      [--stall-timeout S]\n"
    "                                                           send a capture file back in its own time\n"
    "                                                           (--standard: 11-bit frames too; --channel:\n"
    "                                                           only the bus of that name; --interval: frames\n"
    "                                                           MS apart, for a capture without time stamps;\n"
    "                                                           --stall-timeout: end when the interface takes\n"
    "                                                           no frame for S seconds, default 30, 0 never)\n",
    "%1 takes a capture file, --bus <plugin>:<interface> and its options.", run};

} // namespace SimCli
