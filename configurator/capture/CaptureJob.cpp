#include "CaptureJob.h"

#include <QDir>

#include <vector>

namespace Capture {

CaptureJob::CaptureJob(const QString &path) : m_path(path), m_file(path)
{
    m_opened = m_file.open(QIODevice::ReadOnly);
    if (!m_opened)
        m_error = QStringLiteral("Cannot open the capture file \"%1\": %2.")
                      .arg(QDir::toNativeSeparators(path), m_file.errorString());
    else
        m_total = m_file.size();
    m_reader = std::make_unique<CaptureReader>(&m_file);
}

void CaptureJob::run()
{
    Capture::BusAnalysis analysis;
    // Whole chunks to the analysis where all buses are kept.
    run([&](const Capture::CanFrame &f) { analysis.addFrame(f); }, analysis.chunkConsumer());
    if (m_outcome == Outcome::Done || m_outcome == Outcome::Stopped) {
        analysis.finish();
        m_rows = analysis.results();
        if (m_reader->stats().untimed > 0)
            for (ScanRow &r : m_rows)
                r.hasIntervals = false; // all times were read as 0
        m_other = analysis.otherGroupMessages();
        m_unannounced = analysis.unannouncedPackets();
        m_dropped = analysis.droppedSessions();
    }
}

void CaptureJob::run(const Capture::CaptureReader::FrameSink &sink, Capture::ChunkConsumer *consumer)
{
    if (m_channel.isEmpty())
        m_reader->setChunkConsumer(consumer);
    run(sink);
    m_reader->setChunkConsumer(nullptr);
}

void CaptureJob::run(const Capture::CaptureReader::FrameSink &sink)
{
    if (!m_opened)
        return;
    // Whether each bus (by index) is the one kept, learnt as the buses appear.
    std::vector<char> kept;
    auto keep = [&](int channel) {
        if (m_channel.isEmpty())
            return true;
        if (channel < 0)
            return false;
        while (int(kept.size()) <= channel)
            kept.push_back(m_reader->channelNames().value(int(kept.size())) == m_channel);
        return kept[size_t(channel)] != 0;
    };
    // Progress is watched through bytesDone(); no call-back crosses threads.
    const auto result = m_reader->read([&](const CanFrame &f) {
        if (keep(f.channel))
            sink(f);
    });
    const QString shown = QDir::toNativeSeparators(m_path);
    switch (result) {
    case CaptureReader::Result::UnknownFormat:
        m_outcome = Outcome::UnknownFormat;
        m_error = QStringLiteral("The capture file \"%1\" is in no known format: no line reads as candump log, "
                                 "candump text, Vector ASC or PEAK TRC, and it is no BLF or MF4 file.")
                      .arg(shown);
        return;
    case CaptureReader::Result::ReadError:
        m_outcome = Outcome::ReadError;
        m_error = QStringLiteral("Cannot read the capture file \"%1\": %2.").arg(shown, m_reader->errorText());
        return;
    case CaptureReader::Result::Stopped:
        m_outcome = Outcome::Stopped;
        break;
    case CaptureReader::Result::Done:
        m_outcome = Outcome::Done;
        break;
    }
}

QString unknownBusText(const QString &path, const QString &channel, const QStringList &buses)
{
    return QStringLiteral("The capture file \"%1\" names no bus \"%2\"%3.")
        .arg(QDir::toNativeSeparators(path), channel,
             buses.isEmpty() ? QStringLiteral(" (it names none)")
                             : QStringLiteral(" (it names %1)").arg(buses.join(QLatin1String(", "))));
}

} // namespace Capture
