#pragma once
#include "FrameTrace.h"

#include <QAbstractTableModel>

// The frame trace's rows: the frames that pass the filter and the
// transport messages reassembled (their packets folded), each row computed
// when shown from the trace's table (no item per frame).
class FrameTraceModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColNumber, ColTime, ColDelta, ColBus, ColDirection, ColId, ColPriority, ColPgn, ColName, ColSource, ColDestination,
                  ColLength, ColData, ColNote, ColumnCount };

    explicit FrameTraceModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Takes a trace read elsewhere; the rows are all its frames.
    void setTrace(Capture::FrameTrace trace);
    Capture::FrameTrace &trace() { return m_trace; }
    void setFilter(const Capture::FrameTrace::Filter &f);
    // The rows again after frames were added: appended where only new rows
    // came, the whole table again where earlier ones changed (packets
    // folded under a message that just completed).
    void refreshRows(const Capture::FrameTrace::Filter &f);
    const QVector<int> &rows() const { return m_rows; }
    // The row that shows a frame; -1 when the filter hides it.
    int rowOf(int frame) const;
    // The bookmarks changed: the note column.
    void bookmarksChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QVariant messageData(const Capture::TraceMessage &m, int column, int role) const;

    Capture::FrameTrace m_trace;
    QVector<int> m_rows;
};
