#include "ScanCli.h"
#include "Csv.h"
#include "BusAnalysis.h"
#include "CaptureReader.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"

#include <QDir>
#include <QFile>

namespace ScanCli {

namespace {

QString plural(int64_t n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

QString summary(const QString &file, const Capture::CaptureReader &reader)
{
    const Capture::ReadStats &s = reader.stats();
    QString text = QStringLiteral("%1: %2, %3, %4.\n")
                       .arg(file, Capture::formatName(reader.format()), plural(s.lines, "line", "lines"),
                            plural(s.frames, "J1939 frame", "J1939 frames"));
    text += QStringLiteral("Skipped: %1, %2, %3, %4, %5.\n")
                .arg(plural(s.skipped.error, "error frame", "error frames"),
                     plural(s.skipped.remote, "remote frame", "remote frames"),
                     plural(s.skipped.standard, "11-bit frame", "11-bit frames"),
                     plural(s.skipped.extendedDataPage, "extended data page frame", "extended data page frames"),
                     plural(s.skipped.fd, "CAN FD frame", "CAN FD frames"));
    if (s.unreadable == 0) {
        text += QStringLiteral("Unreadable lines: 0.\n");
    } else {
        QStringList numbers;
        for (int64_t l : s.firstUnreadable)
            numbers << QString::number(l);
        QString where = QStringLiteral("%1 %2").arg(QLatin1String(s.unreadable == 1 ? "line" : "lines"),
                                                    numbers.join(QLatin1String(", ")));
        const int64_t more = s.unreadable - s.firstUnreadable.size();
        if (more > 0)
            where += QStringLiteral(" and %1 more").arg(more);
        text += QStringLiteral("Unreadable lines: %1 (%2).\n").arg(s.unreadable).arg(where);
    }
    return text;
}

} // namespace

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
    const QString path = args.first();
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *err += QStringLiteral("Cannot open the capture file \"%1\": %2.\n").arg(shown, file.errorString());
        return 1;
    }
    Capture::BusAnalysis analysis;
    Capture::CaptureReader reader(&file);
    const auto result = reader.read([&](const Capture::CanFrame &f) { analysis.addFrame(f); });
    switch (result) {
    case Capture::CaptureReader::Result::UnknownFormat:
        *err += QStringLiteral("The capture file \"%1\" is in no known format: no line reads as candump log, "
                               "candump text, Vector ASC or PEAK TRC.\n")
                    .arg(shown);
        return 1;
    case Capture::CaptureReader::Result::ReadError:
        *err += QStringLiteral("Cannot read the capture file \"%1\": %2.\n").arg(shown, reader.errorText());
        return 1;
    case Capture::CaptureReader::Result::Stopped: // nothing stops it here
    case Capture::CaptureReader::Result::Done:
        break;
    }
    analysis.finish();

    QString csv = csvHeader() + QLatin1Char('\n');
    for (const Capture::ScanRow &r : analysis.results()) {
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
    *err += summary(shown, reader);
    return 0;
}

} // namespace ScanCli
