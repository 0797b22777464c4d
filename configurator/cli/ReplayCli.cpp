#include "ReplayCli.h"
#include "CaptureJob.h"
#include "CommandLineMode.h"
#include "CsvWriter.h"
#include "Csv.h"
#include "GatewayView.h"
#include "ProjectCli.h"
#include "ScanRows.h"
#include "StopRequest.h"
#include "ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace ReplayCli {

QString replayHeader()
{
    return QStringLiteral("time_s,channel,direction,row,mnemonic,signal,raw,value,unit,valid");
}
QString bytesHeader() { return QStringLiteral("time_s,direction,hex"); }
QString dm1Header()
{
    return QStringLiteral("time_s,channel,source_address,lamp_mil,lamp_rsl,lamp_awl,lamp_pl,spn,fmi,oc,cm");
}

namespace {

// The raw value as SignalCodec::rawText gives it, written in place.
void writeRaw(CsvWriter &out, const Dbc::Signal &s, uint64_t raw)
{
    if (s.length <= 0) {
        out.integer(0);
        return;
    }
    const int length = std::min(s.length, 64);
    const uint64_t mask = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    raw &= mask;
    if (s.valueType == Dbc::ValueType::Signed)
        out.integer((raw >> (length - 1)) & 1 ? int64_t(raw | ~mask) : int64_t(raw));
    else
        out.unsignedInteger(raw);
}

QString direction(bool input) { return input ? QStringLiteral("input") : QStringLiteral("output"); }


} // namespace

namespace {

int run(const QString &option, const QStringList &given, const QString &workspace, QString *sink, QString *err)
{
    const bool dm1 = option == QLatin1String("--dm1");
    // <capture-file> [<project-folder>] [--channel NAME]
    const int files = dm1 ? 1 : 2;
    QStringList rest = given;
    QString channel;
    if (rest.size() == files + 2 && rest.at(files) == QLatin1String("--channel")) {
        channel = rest.at(files + 1);
        rest = rest.mid(0, files);
    } else if (rest.size() != files) {
        *err += (dm1 ? QStringLiteral("--dm1 takes one capture file.")
                     : QStringLiteral("%1 takes a capture file and a project folder.").arg(option))
                + QStringLiteral(" --channel NAME may follow.\n") + CommandLineMode::usage();
        return Cli::UsageError;
    }

    Monitor::GatewayView view;
    Workspace ws;
    QString message;
    if (dm1)
        view.loadNothing();
    else if (!ProjectCli::openProject(rest.at(1), workspace, &ws, err))
        return 1;
    else if (!view.load(ws.ProjectDir, &message)) {
        *err += message + QLatin1Char('\n');
        return 1;
    }

    Capture::CaptureJob job(rest.at(0));
    job.setChannel(channel);
    if (!job.open()) {
        *err += job.errorText() + QLatin1Char('\n');
        return 1;
    }
    CsvWriter out(sink);
    out.onFailure = [&job] { job.stop(); };
    // Ctrl+C stops the reading; the output then ends at the last whole line.
    struct Interrupt {
        Capture::CaptureJob *job;
        std::atomic<bool> hit{false};
    } interrupt{&job};
    StopRequest::installDirect(
        [](void *p) {
            auto *i = static_cast<Interrupt *>(p);
            i->hit.store(true);
            i->job->stop();
        },
        &interrupt);
    struct Uninstall {
        ~Uninstall() { StopRequest::uninstallDirect(); }
    } uninstall;
    // The bus as the capture names it (known by the time its frames come).
    auto channelName = [&](int channel) { return job.channelNames().value(channel); };

    // The bus names as CSV fields, made once each.
    QVector<QByteArray> channelFields;
    auto channelField = [&](int c) -> const QByteArray & {
        static const QByteArray none;
        if (c < 0)
            return none;
        while (channelFields.size() <= c)
            channelFields.append(Csv::field(channelName(int(channelFields.size()))).toUtf8());
        return channelFields[c];
    };

    if (option == QLatin1String("--replay")) {
        out.line(replayHeader().split(QLatin1Char(',')));
        // The fields that stay the same for a signal, written once:
        // "direction,row,mnemonic,signal," and ",unit,"; and its decimals.
        const int n = int(view.signalStates().size());
        QVector<QByteArray> middle(n), unit(n);
        QVector<int> decimals(n);
        for (int i = 0; i < n; ++i) {
            decimals[i] = ValueText::decimals(view.signalStates().at(i).map.signal);
            const Monitor::SignalState &s = view.signalStates().at(i);
            const Monitor::FrameRow &r = view.rows().at(s.frameRow);
            middle[i] = Csv::line({direction(r.input), QString::number(r.row), r.mnemonic, s.map.signal.name, QString()})
                            .toUtf8()
                            .chopped(1);
            unit[i] = (QLatin1Char(',') + Csv::field(s.map.signal.unit) + QLatin1Char(',')).toUtf8();
        }
        // The last (raw, valid) printed of each signal.
        QVector<QPair<uint64_t, bool>> printed(n);
        QVector<bool> any(n, false);
        view.onSignal = [&](int i, int64_t t) {
            const Monitor::SignalState &s = view.signalStates().at(i);
            const Monitor::FrameRow &r = view.rows().at(s.frameRow);
            const bool valid = s.valid(r);
            if (any[i] && printed[i].first == s.raw && printed[i].second == valid)
                return;
            any[i] = true;
            printed[i] = {s.raw, valid};
            out.seconds(t);
            out.comma();
            out.bytes(channelField(r.channel));
            out.comma();
            out.bytes(middle[i]);
            writeRaw(out, s.map.signal, s.raw);
            out.comma();
            out.value(s.value, decimals[i]);
            out.bytes(unit[i]);
            out.bytes(valid ? "1" : "0", 1);
            out.endLine();
        };
        job.run([&](const Capture::CanFrame &f) { view.addFrame(f); });
    } else if (option == QLatin1String("--replay-bytes")) {
        out.line(bytesHeader().split(QLatin1Char(',')));
        bool changed[2] = {false, false};
        QByteArray last[2] = {view.inputData(), view.outputData()};
        view.onBytes = [&](bool input, int64_t) { changed[input ? 0 : 1] = true; };
        job.run([&](const Capture::CanFrame &f) {
            view.addFrame(f);
            const int64_t t = view.nowUs();
            for (int side = 0; side < 2; ++side) {
                if (!changed[side])
                    continue;
                changed[side] = false;
                const QByteArray &now = side == 0 ? view.inputData() : view.outputData();
                if (now == last[side])
                    continue;
                last[side] = now;
                out.seconds(t);
                out.bytes(side == 0 ? ",input," : ",output,", side == 0 ? 7 : 8);
                out.hex(reinterpret_cast<const uint8_t *>(now.constData()), size_t(now.size()));
                out.endLine();
            }
        });
    } else {
        out.line(dm1Header().split(QLatin1Char(',')));
        view.onDm = [&](int i, int64_t t) {
            const Monitor::DmState &s = view.dms().at(i);
            if (s.dm2)
                return;
            const Dm1::Lamps &l = s.message.lamps;
            auto head = [&] {
                out.seconds(t);
                out.comma();
                out.bytes(channelField(s.channel));
                for (int v : {int(s.sourceAddress), int(l.mil), int(l.rsl), int(l.awl), int(l.pl)}) {
                    out.comma();
                    out.integer(v);
                }
            };
            if (s.message.codes.isEmpty()) {
                head();
                out.bytes(",,,,", 4);
                out.endLine();
            }
            for (const Dm1::TroubleCode &c : s.message.codes) {
                head();
                for (int64_t v : {int64_t(c.spn), int64_t(c.fmi), int64_t(c.oc), int64_t(c.cm)}) {
                    out.comma();
                    out.integer(v);
                }
                out.endLine();
            }
        };
        job.run([&](const Capture::CanFrame &f) { view.addFrame(f); });
    }
    view.finish();

    using Outcome = Capture::CaptureJob::Outcome;
    if (job.outcome() != Outcome::Done && job.outcome() != Outcome::Stopped) {
        out.discard();
        *err += job.errorText() + QLatin1Char('\n');
        return 1;
    }
    const QStringList names = job.channelNames();
    if (!channel.isEmpty() && !names.contains(channel)) {
        out.discard();
        return Cli::failed(err, Capture::unknownBusText(job.path(), channel, names));
    }
    out.flush();
    *err += BusScan::readSummary(QDir::toNativeSeparators(job.path()), job.format(), job.stats()) +
            QLatin1Char('\n');
    if (interrupt.hit.load())
        return Cli::failed(err, QStringLiteral("Stopped by Ctrl+C: the CSV ends with the last whole line before it."));
    // With no frame after the last, these rows would go stale next.
    const QVector<int> due = view.dueToGoStale();
    if (!dm1 && !due.isEmpty())
        *err += QStringLiteral("Still due to go stale after the capture's last frame: %1.\n")
                    .arg(Monitor::rowList(view.rows(), due));
    return 0;
}

} // namespace

const Cli::Mode kReplay{
    "--replay", 2, 4, true,
    "  Marvold_V19392Uvova --replay <capture-file> <project-folder> [--channel NAME]\n"
    "                                                           print each DBC signal's value in the PROFIBUS\n"
    "                                                           data as the capture fills it, as CSV\n",
    "%1 takes a capture file and a project folder.", run};

const Cli::Mode kReplayBytes{
    "--replay-bytes", 2, 4, true,
    "  Marvold_V19392Uvova --replay-bytes <capture-file> <project-folder> [--channel NAME]\n"
    "                                                           print the PROFIBUS input and output data after\n"
    "                                                           each change, as CSV\n",
    "%1 takes a capture file and a project folder.", run};

const Cli::Mode kDm1{
    "--dm1", 1, 3, true,
    "  Marvold_V19392Uvova --dm1 <capture-file> [--channel NAME]\n"
    "                                                           print every DM1 of a capture, as CSV\n",
    "%1 takes one capture file.", run};

} // namespace ReplayCli
