#include "ReplayCli.h"
#include "CaptureJob.h"
#include "CaptureReader.h"
#include "CsvBatches.h"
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
#include <deque>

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

using ChannelField = std::function<const QByteArray &(int channel)>;

// --replay. The calling thread follows the frames through the view (which
// row a frame fills, transport, staleness: all that needs the frames in
// order) and records, per row event, the bytes its signals read; workers
// decode the signals and write the lines. A signal's line is written when
// its (raw, valid) differs from that of its previous event, or at its
// first: so a batch needs, besides its events, only the state of each of
// its rows before it (their last bytes and whether stale), which the
// calling thread puts in front of the row's first event in the batch.
enum RecordKind : uint8_t { kBefore, kSignals, kStale };

void replay(Monitor::GatewayView &view, Capture::CaptureJob &job, CsvWriter &out, int jobs,
            const ChannelField &channelField)
{
    const std::vector<Monitor::SignalState> states(view.signalStates().begin(), view.signalStates().end());
    const int rows = int(view.rows().size());
    const int n = int(states.size());
    // Per signal, the fields that stay the same, written once:
    // "direction,row,mnemonic,signal," and ",unit,"; and its decimals.
    const size_t signalCount = size_t(n), rowCount = size_t(rows);
    std::vector<QByteArray> middle(signalCount), unit(signalCount);
    std::vector<int> decimals(signalCount);
    std::vector<std::vector<int>> rowSignals(rowCount);
    std::vector<Monitor::GatewayView::Span> spans(rowCount);
    for (int i = 0; i < n; ++i) {
        const Monitor::SignalState &s = states[size_t(i)];
        const Monitor::FrameRow &r = view.rows().at(s.frameRow);
        decimals[size_t(i)] = ValueText::decimals(s.map.signal);
        middle[size_t(i)] = Csv::line({direction(r.input), QString::number(r.row), r.mnemonic, s.map.signal.name, QString()})
                                .toUtf8()
                                .chopped(1);
        unit[size_t(i)] = (QLatin1Char(',') + Csv::field(s.map.signal.unit) + QLatin1Char(',')).toUtf8();
        rowSignals[size_t(s.frameRow)].push_back(i);
    }
    for (int r = 0; r < rows; ++r)
        spans[size_t(r)] = view.signalSpan(r);

    auto format = [&](const CsvBatches::Batch &batch, CsvWriter &text) {
        // Per signal: a line written already, and the (raw, valid) of its last event.
        std::vector<uint8_t> any(signalCount, 0), valid(signalCount, 0);
        std::vector<uint64_t> raw(signalCount, 0);
        std::vector<uint8_t> scratch;
        CsvBatches::Reader in(batch);
        while (!in.atEnd()) {
            const auto kind = in.value<uint8_t>();
            const auto row = in.value<int32_t>();
            const Monitor::GatewayView::Span span = spans[size_t(row)];
            const std::vector<int> &list = rowSignals[size_t(row)];
            if (kind == kBefore) {
                const bool seen = in.value<uint8_t>();
                const bool stale = in.value<uint8_t>();
                if (!seen) {
                    for (const int i : list)
                        any[size_t(i)] = 0;
                    continue;
                }
                const uint8_t *bytes = in.take(size_t(span.size));
                for (const int i : list) {
                    const Monitor::SignalReading r =
                        Monitor::readSignal(states[size_t(i)], bytes, span.begin, span.size, scratch);
                    any[size_t(i)] = 1;
                    raw[size_t(i)] = r.raw;
                    valid[size_t(i)] = !stale && r.validity == SignalCodec::Validity::Valid;
                }
                continue;
            }
            const auto t = in.value<int64_t>();
            const auto *channel = in.value<const QByteArray *>();
            const uint8_t *bytes = kind == kSignals ? in.take(size_t(span.size)) : nullptr;
            for (const int i : list) {
                const Monitor::SignalState &s = states[size_t(i)];
                uint64_t r = raw[size_t(i)];
                bool ok = false;
                if (bytes) {
                    const Monitor::SignalReading read = Monitor::readSignal(s, bytes, span.begin, span.size, scratch);
                    r = read.raw;
                    ok = read.validity == SignalCodec::Validity::Valid;
                }
                if (any[size_t(i)] && raw[size_t(i)] == r && bool(valid[size_t(i)]) == ok)
                    continue;
                any[size_t(i)] = 1;
                raw[size_t(i)] = r;
                valid[size_t(i)] = ok;
                text.seconds(t);
                text.comma();
                text.bytes(*channel);
                text.comma();
                text.bytes(middle[size_t(i)]);
                writeRaw(text, s.map.signal, r);
                text.comma();
                text.value(SignalCodec::physical(s.map.signal, r), decimals[size_t(i)]);
                text.bytes(unit[size_t(i)]);
                text.bytes(ok ? "1" : "0", 1);
                text.endLine();
            }
        }
    };

    // Per row: the batch of its last event, its bytes then, whether it
    // has been decoded and whether it is stale now.
    std::vector<uint64_t> rowBatch(rowCount, ~uint64_t(0));
    std::vector<std::vector<uint8_t>> last(rowCount);
    std::vector<uint8_t> seen(rowCount, 0), stale(rowCount, 0);
    for (int r = 0; r < rows; ++r)
        last[size_t(r)].resize(size_t(spans[size_t(r)].size));
    CsvBatches batches(&out, jobs, format);
    auto begin = [&](int row) {
        const uint64_t b = batches.next(rowSignals[size_t(row)].size());
        if (rowBatch[size_t(row)] == b)
            return;
        rowBatch[size_t(row)] = b;
        batches.putValue(uint8_t(kBefore));
        batches.putValue(int32_t(row));
        batches.putValue(seen[size_t(row)]);
        batches.putValue(stale[size_t(row)]);
        if (seen[size_t(row)])
            std::memcpy(batches.put(last[size_t(row)].size()), last[size_t(row)].data(), last[size_t(row)].size());
    };
    // The bus field of each row's last frame.
    std::vector<int> rowChannel(rowCount, -2);
    std::vector<const QByteArray *> rowField(rowCount, nullptr);
    // An event: kind, row, time, bus field, then the bytes (kSignals).
    constexpr size_t kHead = 1 + sizeof(int32_t) + sizeof(int64_t) + sizeof(const QByteArray *);
    auto event = [&](RecordKind kind, int row, int64_t t, size_t bytes) {
        const int c = view.rows().at(row).channel;
        if (c != rowChannel[size_t(row)]) {
            rowChannel[size_t(row)] = c;
            rowField[size_t(row)] = &channelField(c);
        }
        begin(row);
        unsigned char *p = batches.put(kHead + bytes);
        const auto r = int32_t(row);
        *p = kind;
        std::memcpy(p + 1, &r, sizeof r);
        std::memcpy(p + 1 + sizeof r, &t, sizeof t);
        std::memcpy(p + 1 + sizeof r + sizeof t, &rowField[size_t(row)], sizeof(const QByteArray *));
        return p + kHead;
    };
    view.onRowSignals = [&](int row, int64_t t) {
        if (rowSignals[size_t(row)].empty())
            return;
        std::vector<uint8_t> &was = last[size_t(row)];
        uint8_t *bytes = event(kSignals, row, t, was.size());
        view.copySignalBytes(row, bytes);
        if (was.size() == 8)
            std::memcpy(was.data(), bytes, 8);
        else
            std::memcpy(was.data(), bytes, was.size());
        seen[size_t(row)] = 1;
        stale[size_t(row)] = 0;
    };
    view.onRowStale = [&](int row, int64_t t) {
        if (rowSignals[size_t(row)].empty())
            return;
        event(kStale, row, t, 0);
        stale[size_t(row)] = 1;
    };
    job.run([&](const Capture::CanFrame &f) { view.addFrame(f); }, view.chunkConsumer());
    batches.finish();
}

// --replay-bytes: the calling thread keeps the data and records each
// change with a copy of it; workers write the lines.
void replayBytes(Monitor::GatewayView &view, Capture::CaptureJob &job, CsvWriter &out, int jobs)
{
    auto format = [](const CsvBatches::Batch &batch, CsvWriter &text) {
        CsvBatches::Reader in(batch);
        while (!in.atEnd()) {
            const auto side = in.value<uint8_t>();
            const auto t = in.value<int64_t>();
            const auto size = in.value<uint32_t>();
            text.seconds(t);
            text.bytes(side == 0 ? ",input," : ",output,", side == 0 ? 7 : 8);
            text.hex(in.take(size), size);
            text.endLine();
        }
    };
    CsvBatches batches(&out, jobs, format);
    bool changed[2] = {false, false};
    std::vector<uint8_t> last[2];
    for (int side = 0; side < 2; ++side) {
        const QByteArray &now = side == 0 ? view.inputData() : view.outputData();
        last[side].assign(now.constData(), now.constData() + now.size());
    }
    view.onBytes = [&](bool input, int64_t) { changed[input ? 0 : 1] = true; };
    // The signals' values are not written here: not decoded either.
    view.onRowSignals = [](int, int64_t) {};
    view.onRowStale = [](int, int64_t) {};
    job.run([&](const Capture::CanFrame &f) {
        view.addFrame(f);
        for (int side = 0; side < 2; ++side) {
            if (!changed[side])
                continue;
            changed[side] = false;
            const QByteArray &now = side == 0 ? view.inputData() : view.outputData();
            std::vector<uint8_t> &was = last[side];
            if (size_t(now.size()) == was.size() && std::memcmp(now.constData(), was.data(), was.size()) == 0)
                continue;
            was.assign(now.constData(), now.constData() + now.size());
            batches.next();
            batches.putValue(uint8_t(side));
            batches.putValue(view.nowUs());
            batches.putValue(uint32_t(was.size()));
            std::memcpy(batches.put(was.size()), was.data(), was.size());
        }
    });
    batches.finish();
}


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

    // The bus names as CSV fields, made once each (where they stay: other
    // threads read them).
    std::deque<QByteArray> channelFields;
    ChannelField channelField = [&](int c) -> const QByteArray & {
        static const QByteArray none;
        if (c < 0)
            return none;
        while (int(channelFields.size()) <= c)
            channelFields.push_back(Csv::field(channelName(int(channelFields.size()))).toUtf8());
        return channelFields[size_t(c)];
    };

    const int jobs = Capture::CaptureReader::defaultJobs();
    if (option == QLatin1String("--replay")) {
        out.line(replayHeader().split(QLatin1Char(',')));
        replay(view, job, out, jobs, channelField);
    } else if (option == QLatin1String("--replay-bytes")) {
        out.line(bytesHeader().split(QLatin1Char(',')));
        replayBytes(view, job, out, jobs);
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
