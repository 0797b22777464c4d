#pragma once
#include "CanFrame.h"
#include "TransportSessions.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

// Every frame of a capture kept compactly for the frame trace: 32 bytes a
// frame, the time since the same identifier's last frame on its bus worked
// out as they come. The trace's window shows rows out of this table, so a
// million frames need no item each. Filters, byte pattern search and
// bookmarks live here, for the windows and the tests alike.
namespace Capture {

struct TraceFrame {
    int64_t timeUs = 0;
    int64_t sinceSameUs = -1; // -1: the first of its identifier on its bus
    uint32_t id = 0;
    uint8_t flags = 0;        // kExtended, kRemote, kError
    uint8_t dlc = 0;
    int16_t channel = -1;
    uint8_t data[8] = {};

    // kFolded: a transport packet of a message that was reassembled.
    // kSent, kReceived: the direction where the source tells it.
    static constexpr uint8_t kExtended = 1, kRemote = 2, kError = 4, kFolded = 8, kSent = 16, kReceived = 32;
    bool extended() const { return flags & kExtended; }
};

// A transport-protocol message reassembled: one row of its own, after the
// frame that completed it, its packets folded under it.
struct TraceMessage {
    int afterFrame = 0;
    bool bam = true;
    int dataPage = 0;
    uint32_t pgn = 0;
    int source = 0, destination = 255;
    int16_t channel = -1;
    int64_t timeUs = 0;
    QByteArray data;
    QVector<int> packets; // frame indices
};

class FrameTrace
{
public:
    FrameTrace();
    ~FrameTrace();
    FrameTrace(FrameTrace &&) noexcept;
    FrameTrace &operator=(FrameTrace &&) noexcept;

    // Frames kept at most (128 MB); later ones are counted, not kept.
    static constexpr int kMaxFrames = 4 << 20;

    void clear();
    void add(const CanFrame &f);
    void setChannels(const QStringList &names) { m_channels = names; }
    QStringList channels() const { return m_channels; }
    int size() const { return int(m_frames.size()); }
    // Messages reassembled so far, in the order of the frames completing them.
    int messageCount() const { return int(m_messages.size()); }
    const TraceMessage &message(int i) const { return m_messages[size_t(i)]; }
    // The capture has ended: transfers still open stay unfolded.
    void finish();
    const TraceFrame &at(int i) const { return m_frames[size_t(i)]; }
    int64_t dropped() const { return m_dropped; }

    struct Filter {
        QVector<uint32_t> pgns;  // 18-bit PGNs, as --convert takes them
        QVector<int> sources;
        QVector<int> addresses;  // source or destination
        int channel = -1;        // -1: every bus
        QString text;            // in the identifier, PGN, name or data, any case
        bool fold = true;        // messages as one row, their packets hidden; else every packet, no messages
        bool empty() const { return pgns.isEmpty() && sources.isEmpty() && addresses.isEmpty() && channel < 0 && text.isEmpty(); }
    };
    // The rows that pass: frame indices, and -1 - m for message m.
    QVector<int> filtered(const Filter &f) const;

    // "FF ?? 03" (also "ff??03"): bytes, -1 for a wildcard. False with why.
    static bool parsePattern(const QString &text, QVector<int> *pattern, QString *why);
    // Transport messages are searched through all their bytes.
    // Whether the pattern stands anywhere in the frame's data bytes.
    static bool matches(const TraceFrame &f, const QVector<int> &pattern);
    static bool matches(const QByteArray &bytes, const QVector<int> &pattern);
    // In rows (indices into the frames), the next row after from (or before
    // it, backwards) whose frame matches, wrapping around; -1 when none.
    int find(const QVector<int> &rows, int from, const QVector<int> &pattern, bool backwards) const;

    // Bookmarks by frame index, with a note each.
    QMap<int, QString> bookmarks;
    // The bookmarks' file of a capture in a project: its name beside the
    // capture's ("bus.log.bookmarks").
    static QString bookmarkPath(const QString &projectDir, const QString &capturePath);
    bool saveBookmarks(const QString &path, QString *error) const;
    // A missing file is no bookmarks; lines that do not read are passed over.
    bool loadBookmarks(const QString &path, QString *error);

    // Text of a frame for the table and the text filter.
    static QString idText(const TraceFrame &f);
    static QString dataText(const TraceFrame &f);

private:
    std::vector<TraceFrame> m_frames;
    QStringList m_channels;
    int64_t m_dropped = 0;
    // Last time of each (bus, identifier, flags), for the time since the last.
    QHash<quint64, int64_t> m_last;
    std::vector<TraceMessage> m_messages;
    // The transport protocol followed as frames come; the packets of each
    // open transfer by its originator (bus, source, destination).
    std::unique_ptr<TransportSessions> m_tp;
    QHash<quint64, QVector<int>> m_open;
};

} // namespace Capture
