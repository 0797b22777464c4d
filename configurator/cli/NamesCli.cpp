#include "NamesCli.h"
#include "CaptureJob.h"
#include "CommandLineMode.h"
#include "Csv.h"
#include "NetworkNames.h"
#include "ScanCli.h"
#include "ScanRows.h"

#include <QDir>

namespace NamesCli {

namespace {

int run(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    QString channel;
    if (!ScanCli::captureArguments("--names", args, &channel, err))
        return Cli::UsageError;
    Capture::CaptureJob job(args.first());
    job.setChannel(channel);
    Capture::NetworkNames names;
    if (job.open())
        job.run([&](const Capture::CanFrame &f) { names.addFrame(f); });
    using Outcome = Capture::CaptureJob::Outcome;
    if (job.outcome() != Outcome::Done && job.outcome() != Outcome::Stopped)
        return Cli::failed(err, job.errorText());
    const QStringList buses = job.channelNames();
    if (!channel.isEmpty() && !buses.contains(channel))
        return Cli::failed(err, Capture::unknownBusText(job.path(), channel, buses));

    QString csv = J1939::AddressClaims::csvHeader() + QLatin1Char('\n');
    const QVector<J1939::AddressClaims::Entry> entries = names.claims().entries();
    int lost = 0, cannot = 0;
    for (const J1939::AddressClaims::Entry &e : entries) {
        csv += Csv::line(J1939::AddressClaims::csvFields(e, buses.value(e.channel), names.firstUs()));
        lost += e.state == J1939::AddressClaims::State::Lost ? 1 : 0;
        cannot += e.state == J1939::AddressClaims::State::CannotClaim ? 1 : 0;
    }
    *out += csv;
    *err += BusScan::readSummary(QDir::toNativeSeparators(job.path()), job.format(), job.stats())
            + QLatin1Char('\n');
    *err += QStringLiteral("NAMEs: %1, of them %2 lost to a lower NAME and %3 unable to claim an address.\n")
                .arg(entries.size())
                .arg(lost)
                .arg(cannot);
    if (names.claims().otherClaims() > 0)
        *err += QStringLiteral("Claims of NAMEs past the %1 listed: %2.\n")
                    .arg(J1939::AddressClaims::kMaxEntries)
                    .arg(names.claims().otherClaims());
    return Cli::Ok;
}

} // namespace

const Cli::Mode kNames{
    "--names", 1, 3, true,
    "  Marvold_V19392Uvova --names <capture-file> [--channel NAME]\n"
    "                                                           print the NAMEs that claim addresses in a CAN\n"
    "                                                           capture file as CSV, with contention settled;\n"
    "                                                           --channel keeps the bus of that name\n",
    "%1 takes one capture file.", run};

} // namespace NamesCli
