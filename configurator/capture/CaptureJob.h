#pragma once
#include "BusAnalysis.h"
#include "CaptureReader.h"

#include <QFile>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>

// One capture file read through the analysis, meant for a worker thread:
// the window opens it, runs run() elsewhere, watches bytesDone() on a timer
// and may stop() it; the results are read after run() has returned.
namespace Capture {

class CaptureJob
{
public:
    enum class Outcome { Done, Stopped, CannotOpen, UnknownFormat, ReadError };

    // Opens the file; open() says whether that worked (errorText() why not).
    explicit CaptureJob(const QString &path);
    CaptureJob(const CaptureJob &) = delete;
    CaptureJob &operator=(const CaptureJob &) = delete;

    bool open() const { return m_opened; }
    // Keeps only the frames of the bus of this name (as the file names it);
    // empty: every bus. Before run().
    void setChannel(const QString &name) { m_channel = name; }
    // Reads to the end or until stop(); then the results below hold.
    void run();
    // Reads the same way, handing each J1939 frame to sink instead of the
    // analysis (rows() stays empty).
    void run(const Capture::CaptureReader::FrameSink &sink);
    // The same, chunks of J1939 frames going to consumer where they can
    // (all buses kept).
    void run(const Capture::CaptureReader::FrameSink &sink, Capture::ChunkConsumer *consumer);
    // From any thread.
    void stop() { m_reader->stop(); }
    int64_t bytesDone() const { return m_reader->bytesDone(); }
    int64_t bytesTotal() const { return m_total; }

    QString path() const { return m_path; }
    Outcome outcome() const { return m_outcome; }
    // Why the file could not be opened or read, or why its format is unknown.
    QString errorText() const { return m_error; }
    Format format() const { return m_reader->format(); }
    const ReadStats &stats() const { return m_reader->stats(); }
    // What was read, also after a stop (sessions still open count as
    // incomplete). Rows of a file without timestamps have no intervals.
    const QVector<ScanRow> &rows() const { return m_rows; }
    // The buses the file names, in the order first seen; ScanRow::channel
    // indexes it.
    QStringList channelNames() const { return m_reader->channelNames(); }
    // The name of a row's bus; empty where the file names none.
    QString channelName(const ScanRow &row) const { return channelNames().value(row.channel); }
    // Messages of groups beyond the listed ones (BusAnalysis::kMaxGroups).
    int64_t otherGroupMessages() const { return m_other; }
    // BusAnalysis::unannouncedPackets() and droppedSessions() of the read.
    int64_t unannouncedPackets() const { return m_unannounced; }
    int64_t droppedSessions() const { return m_dropped; }

private:
    QString m_path;
    QFile m_file;
    std::unique_ptr<CaptureReader> m_reader;
    bool m_opened = false;
    int64_t m_total = -1;
    Outcome m_outcome = Outcome::CannotOpen;
    QString m_error;
    QString m_channel;
    QVector<ScanRow> m_rows;
    int64_t m_other = 0;
    int64_t m_unannounced = 0;
    int64_t m_dropped = 0;
};

// "The capture file "x" names no bus "can3" (it names can0, can1)."; path
// as the user gave it.
QString unknownBusText(const QString &path, const QString &channel, const QStringList &buses);

} // namespace Capture
