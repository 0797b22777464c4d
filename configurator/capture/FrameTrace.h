#pragma once
#include "CanFrame.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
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

    static constexpr uint8_t kExtended = 1, kRemote = 2, kError = 4;
    bool extended() const { return flags & kExtended; }
};

class FrameTrace
{
public:
    // Frames kept at most (128 MB); later ones are counted, not kept.
    static constexpr int kMaxFrames = 4 << 20;

    void clear();
    void add(const CanFrame &f);
    void setChannels(const QStringList &names) { m_channels = names; }
    QStringList channels() const { return m_channels; }
    int size() const { return int(m_frames.size()); }
    const TraceFrame &at(int i) const { return m_frames[size_t(i)]; }
    int64_t dropped() const { return m_dropped; }

    struct Filter {
        QVector<uint32_t> pgns;  // 18-bit PGNs, as --convert takes them
        QVector<int> sources;
        QVector<int> addresses;  // source or destination
        int channel = -1;        // -1: every bus
        QString text;            // in the identifier, PGN, name or data, any case
        bool empty() const { return pgns.isEmpty() && sources.isEmpty() && addresses.isEmpty() && channel < 0 && text.isEmpty(); }
    };
    // The frames that pass, by their index.
    QVector<int> filtered(const Filter &f) const;

    // "FF ?? 03" (also "ff??03"): bytes, -1 for a wildcard. False with why.
    static bool parsePattern(const QString &text, QVector<int> *pattern, QString *why);
    // Whether the pattern stands anywhere in the frame's data bytes.
    static bool matches(const TraceFrame &f, const QVector<int> &pattern);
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
};

} // namespace Capture
