#include "ConvertCli.h"
#include "CaptureConvert.h"
#include "CommandLineMode.h"
#include "ScanRows.h"

#include <QDir>

#include <cmath>

namespace ConvertCli {

namespace {

int usage(QString *err, const QString &why)
{
    *err += why + QLatin1Char('\n') + CommandLineMode::usage();
    return Cli::UsageError;
}

int run(const QString &, const QStringList &args, const QString &, QString *, QString *err)
{
    if (args.size() < 2)
        return usage(err, QStringLiteral("--convert takes a capture file and an output file."));
    const QString input = args.at(0), output = args.at(1);
    Capture::OutFormat format;
    bool gzip = false;
    const bool fromName = Capture::outFormatOfPath(output, &format, &gzip);
    bool formatGiven = false;
    Capture::ConvertFilter filter;
    for (int i = 2; i < args.size(); i += 2) {
        const QString &opt = args.at(i);
        if (i + 1 >= args.size())
            return usage(err, QStringLiteral("%1 needs a value.").arg(opt));
        const QString &value = args.at(i + 1);
        QString why;
        bool ok = true;
        if (opt == QLatin1String("--format")) {
            if (!Capture::outFormatOf(value, &format))
                return usage(err, QStringLiteral("--format takes candump, asc, trc, csv or blf, not \"%1\".").arg(value));
            formatGiven = true;
        } else if (opt == QLatin1String("--channel")) {
            filter.channel = value;
        } else if (opt == QLatin1String("--pgn")) {
            if (!filter.setPgns(value, &why))
                return usage(err, QStringLiteral("--pgn: %1.").arg(why));
        } else if (opt == QLatin1String("--source")) {
            if (!filter.setSources(value, &why))
                return usage(err, QStringLiteral("--source: %1.").arg(why));
        } else if (opt == QLatin1String("--from")) {
            filter.fromS = value.toDouble(&ok);
            filter.hasFrom = true;
        } else if (opt == QLatin1String("--to")) {
            filter.toS = value.toDouble(&ok);
            filter.hasTo = true;
        } else {
            return usage(err, QStringLiteral("--convert does not know \"%1\".").arg(opt));
        }
        if (!ok || !std::isfinite(filter.fromS) || !std::isfinite(filter.toS))
            return usage(err, QStringLiteral("%1 takes seconds, not \"%2\".").arg(opt, value));
    }
    if (!formatGiven && !fromName)
        return usage(err, QStringLiteral("The name \"%1\" tells no format (.log, .asc, .trc, .csv, .blf, also with .gz): "
                                         "give one with --format.")
                              .arg(QDir::toNativeSeparators(output)));
    if (formatGiven) {
        // The extension may still ask for gzip.
        gzip = output.endsWith(QLatin1String(".gz"), Qt::CaseInsensitive);
    }
    Capture::ConvertResult result;
    QString error;
    const Capture::ConvertOutcome o = Capture::convertCapture(input, output, format, gzip, filter, &result, &error);
    if (o != Capture::ConvertOutcome::Done)
        return Cli::failed(err, error);
    *err += BusScan::readSummary(QDir::toNativeSeparators(input), result.format, result.stats) + QLatin1Char('\n');
    *err += QStringLiteral("Written: %1 frames to \"%2\" (%3%4).\n")
                .arg(result.written)
                .arg(QDir::toNativeSeparators(output), Capture::outFormatName(format), gzip ? QStringLiteral(", gzip") : QString());
    if (result.leftOut)
        *err += QStringLiteral("Left out: %1 error frames (the format has no form for them).\n").arg(result.leftOut);
    return Cli::Ok;
}

} // namespace

const Cli::Mode kConvert{
    "--convert", 2, 14, false,
    "  Marvold_V19392Uvova --convert <capture-file> <output-file> [--format candump|asc|trc|csv|blf]\n"
    "                      [--channel NAME] [--pgn LIST] [--source LIST] [--from S] [--to S]\n"
    "                                                           write the frames of a capture that pass the filters\n"
    "                                                           in another format (from the output's extension when\n"
    "                                                           --format is not given; gzip for a name ending in .gz);\n"
    "                                                           --from/--to: seconds since the first frame\n",
    "%1 takes a capture file, an output file and options.", run};

} // namespace ConvertCli
