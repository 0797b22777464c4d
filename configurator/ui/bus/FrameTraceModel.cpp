#include "FrameTraceModel.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"

#include <algorithm>

using Capture::TraceFrame;

void FrameTraceModel::setTrace(Capture::FrameTrace trace)
{
    beginResetModel();
    m_trace = std::move(trace);
    m_rows = m_trace.filtered({});
    endResetModel();
}

void FrameTraceModel::setFilter(const Capture::FrameTrace::Filter &f)
{
    beginResetModel();
    m_rows = m_trace.filtered(f);
    endResetModel();
}

void FrameTraceModel::refreshRows(const Capture::FrameTrace::Filter &f)
{
    QVector<int> rows = m_trace.filtered(f);
    if (rows.size() >= m_rows.size() && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin())) {
        if (rows.size() > m_rows.size()) {
            beginInsertRows(QModelIndex(), int(m_rows.size()), int(rows.size()) - 1);
            m_rows = std::move(rows);
            endInsertRows();
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FrameTraceModel::rowOf(int frame) const
{
    const auto it = std::find(m_rows.cbegin(), m_rows.cend(), frame);
    return it != m_rows.cend() ? int(it - m_rows.cbegin()) : -1;
}

void FrameTraceModel::bookmarksChanged()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, ColNote), index(int(m_rows.size()) - 1, ColNote));
}

int FrameTraceModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FrameTraceModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant FrameTraceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int frame = m_rows[index.row()];
    if (frame < 0)
        return messageData(m_trace.message(-1 - frame), index.column(), role);
    const TraceFrame &f = m_trace.at(frame);
    if (role == Qt::TextAlignmentRole && index.column() != ColName && index.column() != ColData && index.column() != ColNote)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    const bool j1939 = f.extended() && !(f.flags & TraceFrame::kError);
    const J1939::Identifier id = j1939 ? J1939::decode(f.id) : J1939::Identifier();
    switch (index.column()) {
    case ColNumber: return frame + 1;
    case ColTime: return QString::number(double(f.timeUs) / 1e6, 'f', 6);
    case ColDelta: return f.sinceSameUs < 0 ? QString() : QString::number(double(f.sinceSameUs) / 1000.0, 'f', 3);
    case ColBus: return m_trace.channels().value(f.channel);
    case ColDirection:
        return (f.flags & TraceFrame::kSent) ? QStringLiteral("Tx") : (f.flags & TraceFrame::kReceived) ? QStringLiteral("Rx") : QString();
    case ColId: return Capture::FrameTrace::idText(f);
    case ColPriority: return j1939 ? QString::number(id.priority) : QString();
    case ColPgn: return j1939 ? J1939::pgnText(id.pgn) : QString();
    case ColName: {
        if (!j1939)
            return QString();
        const J1939::PgnInfo *info = J1939::findPgn(id.dataPage, id.pgn);
        return info ? info->acronym : QString();
    }
    case ColSource: return j1939 ? QString::number(id.source) : QString();
    case ColDestination: return j1939 && id.isPdu1() ? QString::number(id.destination) : QString();
    case ColLength: return f.dlc;
    case ColData: return Capture::FrameTrace::dataText(f);
    case ColNote: return m_trace.bookmarks.value(frame);
    }
    return {};
}

QVariant FrameTraceModel::messageData(const Capture::TraceMessage &m, int column, int role) const
{
    if (role == Qt::TextAlignmentRole && column != ColName && column != ColData && column != ColNote && column != ColId)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (column) {
    case ColTime: return QString::number(double(m.timeUs) / 1e6, 'f', 6);
    case ColBus: return m_trace.channels().value(m.channel);
    case ColId: return m.bam ? QStringLiteral("BAM, %1 packets").arg(m.packets.size())
                             : QStringLiteral("RTS/CTS, %1 frames").arg(m.packets.size());
    case ColPgn: return J1939::pgnText(m.pgn);
    case ColName: {
        const J1939::PgnInfo *info = J1939::findPgn(m.dataPage, m.pgn);
        return info ? info->acronym : QString();
    }
    case ColSource: return m.source;
    case ColDestination: return m.bam ? QString() : QString::number(m.destination);
    case ColLength: return int(m.data.size());
    case ColData: {
        // The first bytes; the message may hold 1785.
        const QByteArray shown = m.data.left(32).toHex(' ').toUpper();
        return QString::fromLatin1(shown) + (m.data.size() > 32 ? QStringLiteral(" ...") : QString());
    }
    }
    return {};
}

QVariant FrameTraceModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *names[] = {"#", "Time (s)", "Since last (ms)", "Bus", "Direction", "Identifier", "Priority", "PGN", "Name",
                                  "Source", "Destination", "Length", "Data", "Bookmark"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}
