#include "CaptureConvert.h"
#include "CaptureJob.h"
#include "J1939Id.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Capture {

namespace {

bool numberList(const QString &list, uint32_t max, QVector<uint32_t> *out, QString *why)
{
    out->clear();
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        bool ok = false;
        const uint32_t v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toUInt(&ok, 16) : t.toUInt(&ok, 10);
        if (!ok || v > max) {
            *why = QStringLiteral("\"%1\" is no number from 0 to %2").arg(t).arg(max);
            return false;
        }
        out->append(v);
    }
    return true;
}

} // namespace

bool ConvertFilter::setPgns(const QString &list, QString *why) { return numberList(list, 0x3FFFF, &pgns, why); }

bool ConvertFilter::setSources(const QString &list, QString *why)
{
    QVector<uint32_t> v;
    if (!numberList(list, 255, &v, why))
        return false;
    sources.clear();
    for (uint32_t s : v)
        sources.append(int(s));
    return true;
}

bool ConvertFilter::passes(const CanFrame &f, double seconds) const
{
    if ((hasFrom && seconds < fromS) || (hasTo && seconds > toS))
        return false;
    if (pgns.isEmpty() && sources.isEmpty())
        return true;
    // Groups and addresses belong to 29-bit data frames only.
    if (f.error || f.remote || !f.extended)
        return false;
    const J1939::Identifier id = J1939::decode(f.id);
    if (!sources.isEmpty() && !sources.contains(id.source))
        return false;
    if (!pgns.isEmpty()) {
        // The 18-bit PGN: extended data page and data page above the 16 bits.
        const uint32_t full = (uint32_t(id.extendedDataPage) << 17) | (uint32_t(id.dataPage) << 16) | id.pgn;
        bool any = false;
        for (uint32_t p : pgns)
            any = any || ((p & 0x30000) | J1939::normalisePgn(p)) == full;
        if (!any)
            return false;
    }
    return true;
}

QString refusedOutput(const QString &input, const QString &output)
{
    const QFileInfo out(output);
    const QString name = out.fileName();
    for (const char *doc : {"pargen.xml", "Receive_Frame.xml", "Send_Frame.xml", "TimerDef.xml", "bank.bin"})
        if (name.compare(QLatin1String(doc), Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"%1\" is the name of a project document").arg(QDir::toNativeSeparators(output));
    if (name.endsWith(QLatin1String(".gsd"), Qt::CaseInsensitive))
        return QStringLiteral("\"%1\" is a GSD file").arg(QDir::toNativeSeparators(output));
    if (out.isSymLink())
        return QStringLiteral("\"%1\" is a link").arg(QDir::toNativeSeparators(output));
    if (out.exists() && !out.isFile())
        return QStringLiteral("\"%1\" is not a regular file").arg(QDir::toNativeSeparators(output));
    const QFileInfo in(input);
    if (out.exists() && in.exists() && out.canonicalFilePath() == in.canonicalFilePath())
        return QStringLiteral("\"%1\" is the capture being read").arg(QDir::toNativeSeparators(output));
    return QString();
}

ConvertOutcome convertCapture(const QString &input, const QString &output, OutFormat format, bool gzip,
                              const ConvertFilter &filter, ConvertResult *result, QString *error,
                              const std::atomic<bool> *stop)
{
    *result = ConvertResult();
    const QString shownIn = QDir::toNativeSeparators(input), shownOut = QDir::toNativeSeparators(output);
    const QString refused = refusedOutput(input, output);
    if (!refused.isEmpty()) {
        *error = QStringLiteral("Not written: %1.").arg(refused);
        return ConvertOutcome::CannotWrite;
    }
    if (format == OutFormat::Blf && gzip) {
        *error = QStringLiteral("Not written: a BLF file is compressed inside already; \"%1\" asks for gzip around it.").arg(shownOut);
        return ConvertOutcome::CannotWrite;
    }
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot open the capture file \"%1\": %2.").arg(shownIn, in.errorString());
        return ConvertOutcome::CannotOpen;
    }
    QSaveFile out(output);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write \"%1\": %2.").arg(shownOut, out.errorString());
        return ConvertOutcome::CannotWrite;
    }
    std::unique_ptr<CaptureWriter> writer = CaptureWriter::make(format, &out, gzip);
    CaptureReader reader(&in);
    reader.setAllFrames(true);
    bool started = false, failed = false, first = true;
    int64_t firstUs = 0;
    int wantedBus = -2; // the index of filter.channel once seen
    int known = -1;
    const CaptureReader::Result r = reader.read([&](const CanFrame &f) {
        if (failed)
            return;
        if (stop && stop->load(std::memory_order_relaxed))
            reader.stop();
        if (first) {
            first = false;
            firstUs = f.timestampUs;
        }
        if (!filter.channel.isEmpty()) {
            if (wantedBus < 0 || wantedBus >= reader.channelNames().size())
                wantedBus = int(reader.channelNames().indexOf(filter.channel));
            if (wantedBus < 0 || f.channel != wantedBus)
                return;
        }
        if (!filter.passes(f, double(f.timestampUs - firstUs) / 1e6))
            return;
        if (reader.channelNames().size() != known) {
            known = int(reader.channelNames().size());
            writer->setBuses(reader.channelNames());
        }
        if (!started) {
            started = true;
            if (!writer->begin(reader.channelNames(), f.timestampUs)) {
                failed = true;
                return;
            }
        }
        if (!writer->frame(f)) {
            failed = true;
            reader.stop();
        }
    });
    result->format = reader.format();
    result->stats = reader.stats();
    result->buses = reader.channelNames();
    result->written = writer->framesWritten();
    result->leftOut = writer->framesLeftOut();
    if (failed) {
        *error = QStringLiteral("Cannot write \"%1\": %2.").arg(shownOut, writer->errorText());
        out.cancelWriting();
        return ConvertOutcome::CannotWrite;
    }
    switch (r) {
    case CaptureReader::Result::Stopped:
        out.cancelWriting();
        return ConvertOutcome::Stopped;
    case CaptureReader::Result::UnknownFormat:
        out.cancelWriting();
        *error = QStringLiteral("The capture file \"%1\" is in no known format.").arg(shownIn);
        return ConvertOutcome::UnknownFormat;
    case CaptureReader::Result::ReadError:
        out.cancelWriting();
        *error = QStringLiteral("Cannot read the capture file \"%1\": %2.").arg(shownIn, reader.errorText());
        return ConvertOutcome::ReadError;
    case CaptureReader::Result::Done:
        break;
    }
    if (!filter.channel.isEmpty() && !result->buses.contains(filter.channel)) {
        out.cancelWriting();
        *error = unknownBusText(input, filter.channel, result->buses);
        return ConvertOutcome::NoSuchBus;
    }
    if (!started && !writer->begin(result->buses, 0)) {
        *error = QStringLiteral("Cannot write \"%1\": %2.").arg(shownOut, writer->errorText());
        out.cancelWriting();
        return ConvertOutcome::CannotWrite;
    }
    if (!writer->end() || !out.commit()) {
        *error = QStringLiteral("Cannot write \"%1\": %2.").arg(shownOut, writer->errorText().isEmpty() ? out.errorString() : writer->errorText());
        out.cancelWriting();
        return ConvertOutcome::CannotWrite;
    }
    return ConvertOutcome::Done;
}

} // namespace Capture
