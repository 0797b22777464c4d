#include "ScanCli.h"
#include "Csv.h"
#include "CaptureJob.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"
#include "ScanRows.h"

#include <QDir>

namespace ScanCli {

QString csvHeader()
{
    return QStringLiteral("data_page,pgn,source_address,length,count,transport,median_ms,min_ms,max_ms,incomplete,name");
}

int run(const QStringList &args, QString *out, QString *err)
{
    if (args.size() != 1 || args.first().isEmpty()) {
        *err += QStringLiteral("--scan takes one capture file.\n");
        return 2;
    }
    // The same reading as the window's, on this thread.
    BusScan::CaptureJob job(args.first());
    if (job.open())
        job.run();
    using Outcome = BusScan::CaptureJob::Outcome;
    if (job.outcome() != Outcome::Done && job.outcome() != Outcome::Stopped) { // Stopped: nothing stops it here
        *err += job.errorText() + QLatin1Char('\n');
        return 1;
    }

    QString csv = csvHeader() + QLatin1Char('\n');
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
                                 info ? info->acronym : QString()};
        csv += Csv::line(fields);
    }
    *out += csv;
    *err += BusScan::readSummary(QDir::toNativeSeparators(job.path()), job.format(), job.stats())
            + QLatin1Char('\n');
    return 0;
}

} // namespace ScanCli
