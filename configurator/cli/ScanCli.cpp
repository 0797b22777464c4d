#include "ScanCli.h"
#include "Csv.h"
#include "CaptureJob.h"
#include "CommandLineMode.h"
#include "CsvWriter.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"
#include "ScanRows.h"

#include <QDir>

namespace ScanCli {

QString csvHeader()
{
    return QStringLiteral(
        "data_page,pgn,source_address,length,count,transport,median_ms,min_ms,max_ms,incomplete,name,channel");
}

bool captureArguments(const char *option, const QStringList &args, QString *channel, QString *err)
{
    if (args.size() == 3 && args.at(1) == QLatin1String("--channel")) {
        *channel = args.at(2);
        return true;
    }
    if (args.size() == 1)
        return true;
    *err += QStringLiteral("%1 takes one capture file. --channel NAME may follow it.\n").arg(QLatin1String(option))
            + CommandLineMode::usage();
    return false;
}

namespace {

int run(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    QString channel;
    if (!captureArguments("--scan", args, &channel, err))
        return Cli::UsageError;
    // The same reading as the window's, on this thread.
    Capture::CaptureJob job(args.first());
    job.setChannel(channel);
    if (job.open())
        job.run();
    using Outcome = Capture::CaptureJob::Outcome;
    if (job.outcome() != Outcome::Done && job.outcome() != Outcome::Stopped) // Stopped: nothing stops it here
        return Cli::failed(err, job.errorText());
    const QStringList names = job.channelNames();
    if (!channel.isEmpty() && !names.contains(channel))
        return Cli::failed(err, Capture::unknownBusText(job.path(), channel, names));

    CsvWriter csv(out);
    csv.line(csvHeader().split(QLatin1Char(',')));
    for (const Capture::ScanRow &r : job.rows()) {
        const J1939::PgnInfo *info = J1939::findPgn(r.dataPage, r.pgn);
        const QStringList fields{QString::number(r.dataPage),
                                 J1939::pgnText(r.pgn),
                                 QString::number(r.sourceAddress),
                                 QString::number(r.length),
                                 QString::number(r.count),
                                 r.transportText(),
                                 r.medianText(),
                                 r.minText(),
                                 r.maxText(),
                                 QString::number(r.incomplete),
                                 info ? info->acronym : QString(),
                                 names.value(r.channel)};
        csv.line(fields);
    }
    csv.flush();
    *err += BusScan::readSummary(QDir::toNativeSeparators(job.path()), job.format(), job.stats())
            + QLatin1Char('\n');
    *err += BusScan::transportSummary(job.unannouncedPackets(), job.droppedSessions(), job.rows());
    return Cli::Ok;
}

} // namespace

const Cli::Mode kScan{
    "--scan", 1, 3, true,
    "  Marvold_V19392Uvova --scan <capture-file> [--channel NAME]\n"
    "                                                           print what is on the buses of a CAN capture file\n"
    "                                                           (candump, ASC, TRC, BLF, MF4, also gzipped) as CSV;\n"
    "                                                           --channel keeps the bus of that name\n",
    "%1 takes one capture file.", run};

} // namespace ScanCli
