/*
 * Two table models that each keep a copy of the last snapshot and show it until update() brings
 * the next. update() resets a model only when its number of rows changes; otherwise it reports
 * changed cells, so that selection and scroll position stay. Ages, staleness and highlights are
 * reckoned from the snapshot's own time, not from a clock, so they move only with update(). The
 * ticks are the one state that does not come from the snapshot.
 */
#pragma once
#include "CaptureReplay.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QPalette>
#include <QString>
#include <QVector>
#include <functional>

// The Monitor's tables: the signals and the PROFIBUS bytes of a snapshot.

// The signals of the snapshot as a table, with a tick column for the plot.
class MonitorSignalModel : public QAbstractTableModel
{
public:
    // The order is that of the titles in headerData(), and update() reports ColValue to ColAge as
    // one range, so a column that changes with time belongs between these two.
    enum Column { ColPlot, ColRow, ColMnemonic, ColSignal, ColValue, ColUnit, ColRaw, ColValid, ColAge, ColumnCount };

    explicit MonitorSignalModel(QObject *parent) : QAbstractTableModel(parent) {}

    // Called by setData(), so for a tick made through a view; setTicked() alone does not call it.
    std::function<void(int, bool)> onTick;

    // A table has no children: under a valid parent there are no rows.
    int rowCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : int(list.size()); }
    int columnCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char *titles[] = {"Plot", "Row", "Mnemonic", "Signal", "Value", "Unit", "Raw", "Valid", "Age"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return QString::fromLatin1(titles[section]);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ColPlot)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QString text(int r, int column) const
    {
        const Monitor::Snapshot::Signal &s = list[r];
        switch (column) {
        case ColRow: return QStringLiteral("%1 %2").arg(s.input ? QStringLiteral("In") : QStringLiteral("Out")).arg(s.row);
        case ColMnemonic: return s.mnemonic;
        case ColSignal: return s.name;
        case ColValue: return s.seen ? ValueText::text(s.value, s.decimals) : QString();
        case ColUnit: return s.unit;
        case ColRaw: return s.rawText;
        case ColValid: {
            // The first that applies wins: no data, then stale, then the validity of the value. A
            // signal whose frameRow is outside the rows is not called stale.
            if (!s.seen)
                return QStringLiteral("no data");
            const bool stale = s.frameRow >= 0 && s.frameRow < rows.size() && rows[s.frameRow].stale;
            if (stale)
                return QStringLiteral("stale");
            return s.validity == SignalCodec::Validity::Valid ? QStringLiteral("valid")
                                                              : QString::fromLatin1(SignalCodec::validityName(s.validity));
        }
        case ColAge:
            // A negative lastUs means no time to count from and leaves the cell empty. With now at
            // 12500000 and lastUs at 11200000 the cell reads "1.3 s".
            return s.lastUs < 0 ? QString() : QString::number(double(now - s.lastUs) / 1e6, 'f', 1) + QStringLiteral(" s");
        }
        return QString();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= list.size())
            return QVariant();
        const int r = index.row(), c = index.column();
        if (c == ColPlot) {
            // value() gives false for a row beyond the end of ticked, so no size check is needed
            // here.
            if (role == Qt::CheckStateRole)
                return ticked.value(r) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return QStringLiteral("Plot %1").arg(list[r].name);
            return QVariant();
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return text(r, c);
        if (role == Qt::ForegroundRole && !list[r].valid)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        if (role == Qt::TextAlignmentRole && (c == ColValue || c == ColRaw || c == ColAge))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != ColPlot || index.row() >= list.size())
            return false;
        const bool on = value.toInt() == Qt::Checked;
        setTicked(index.row(), on);
        if (onTick)
            onTick(index.row(), on);
        return true;
    }

    void setTicked(int r, bool on)
    {
        // Makes room for every signal before the range check, so a valid row is not refused
        // because ticked is still short.
        if (ticked.size() < list.size())
            ticked.resize(list.size());
        if (r < 0 || r >= ticked.size())
            return;
        ticked[r] = on;
        emit dataChanged(index(r, ColPlot), index(r, ColPlot), {Qt::CheckStateRole});
    }
    bool isTicked(int r) const { return ticked.value(r); }

    void update(const Monitor::Snapshot &s)
    {
        now = s.nowUs;
        rows = s.rows;
        // Only the count is compared. From 40 to 42 signals all ticks are cleared; with the count
        // unchanged, ticks stay with their row numbers, whatever signals are there now.
        if (s.signalList.size() != list.size()) {
            beginResetModel();
            list = s.signalList;
            ticked = QVector<bool>(list.size(), false);
            endResetModel();
            return;
        }
        list = s.signalList;
        // The tick, row, mnemonic, signal name and the columns' titles are not reported as
        // changed.
        if (!list.isEmpty())
            emit dataChanged(index(0, ColValue), index(list.size() - 1, ColAge));
    }

    // No range check; the reference holds only until the next update() replaces the list.
    const Monitor::Snapshot::Signal &at(int r) const { return list[r]; }

private:
    QVector<Monitor::Snapshot::Signal> list;
    QVector<Monitor::FrameRow> rows;
    QVector<bool> ticked;
    int64_t now = 0;
};

// PROFIBUS bytes, 16 a line: bytes that changed in the last second are
// highlighted, bytes of a stale row (or of one that never came) greyed.
class MonitorHexModel : public QAbstractTableModel
{
public:
    MonitorHexModel(bool input, QObject *parent) : QAbstractTableModel(parent), input(input) {}

    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        // Rounded up, so a last line that is not full gets its row: 17 bytes make 2 rows, 32 also
        // 2, none 0.
        return p.isValid() ? 0 : int((bytes.size() + 15) / 16);
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : 16; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // One number base on both edges, hexadecimal; the decimal in the tip.
        if (role == Qt::ToolTipRole)
            return o == Qt::Horizontal ? QStringLiteral("+%1").arg(section)
                                       : QStringLiteral("Bytes %1 to %2").arg(section * 16).arg(section * 16 + 15);
        if (role != Qt::DisplayRole)
            return QVariant();
        // Column 10 is headed "+0A" and row 3 "0030", while the tip of row 3 says bytes 48 to 63.
        if (o == Qt::Horizontal)
            return QStringLiteral("+%1").arg(section, 2, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("%1").arg(section * 16, 4, 16, QLatin1Char('0')).toUpper();
    }

    // Finds the first frame row of this direction that covers the byte, or -1. The end is
    // exclusive: offset 8 with length 8 covers 8 to 15.
    int rowOf(int offset) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            const Monitor::FrameRow &r = rows[i];
            if (r.input == input && offset >= r.offset && offset < r.offset + r.length)
                return i;
        }
        return -1;
    }

    bool recentlyChanged(int at) const
    {
        // A negative time means the byte has not changed yet. Exactly one second ago still counts
        // as recent.
        return at < changed.size() && changed[at] >= 0 && now - changed[at] <= 1000000;
    }
    bool greyed(int at) const
    {
        const int r = rowOf(at);
        return r < 0 || rows[r].stale || rows[r].count == 0;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Row 2, column 5 is byte 37. In a last line that is not full, the cells past the end of
        // the data stay empty.
        const int at = index.row() * 16 + index.column();
        if (!index.isValid() || at >= bytes.size())
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            // Without the cast a byte above 0x7F could be taken as a negative number and not give
            // two digits.
            return QStringLiteral("%1").arg(uint8_t(bytes[at]), 2, 16, QLatin1Char('0')).toUpper();
        case Qt::AccessibleTextRole: {
            QString t = QStringLiteral("Byte %1: %2").arg(at).arg(uint8_t(bytes[at]), 2, 16, QLatin1Char('0')).toUpper();
            if (recentlyChanged(at))
                t += QStringLiteral(", changed");
            if (greyed(at))
                t += QStringLiteral(", no fresh data");
            return t;
        }
        case Qt::BackgroundRole:
            if (recentlyChanged(at))
                return QColor(255, 226, 130);
            return QVariant();
        case Qt::ForegroundRole:
            if (greyed(at))
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return QVariant();
        case Qt::ToolTipRole: {
            const int r = rowOf(at);
            if (r < 0)
                return QStringLiteral("Byte %1").arg(at);
            const Monitor::FrameRow &fr = rows[r];
            // The last two texts go in with one arg() call, so a percent sign and digit in the
            // mnemonic is not taken for the place of the identity.
            QString text = QStringLiteral("Byte %1: %2 row %3 \"%4\" (%5)")
                               .arg(at)
                               .arg(fr.input ? QStringLiteral("receive") : QStringLiteral("send"))
                               .arg(fr.row)
                               .arg(fr.mnemonic, fr.identityText());
            if (fr.count == 0)
                text += QStringLiteral("\nNo frame yet.");
            else
                text += QStringLiteral("\n%1 updates, the last %2 s ago%3%4")
                            .arg(fr.count)
                            .arg(QString::number(double(now - fr.lastUs) / 1e6, 'f', 1))
                            .arg(fr.intervalUs >= 0
                                     ? QStringLiteral(", %1 ms after the one before")
                                           .arg(QString::number(double(fr.intervalUs) / 1e3, 'f', 1))
                                     : QString(),
                                 fr.stale ? QStringLiteral("; stale") : QString());
            if (!fr.timeoutRule.isEmpty())
                text += QStringLiteral("\nStale after ") + fr.timeoutRule + QLatin1Char('.');
            return text;
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        }
        return QVariant();
    }

    void update(const Monitor::Snapshot &s)
    {
        const QByteArray &b = input ? s.input : s.output;
        now = s.nowUs;
        rows = s.rows;
        changed = input ? s.inputChangedUs : s.outputChangedUs;
        // Lines are compared, not bytes: 33 to 40 bytes stays at 3 lines and needs no reset, 16 to
        // 17 does.
        if ((b.size() + 15) / 16 != (bytes.size() + 15) / 16) {
            beginResetModel();
            bytes = b;
            endResetModel();
            return;
        }
        bytes = b;
        // All cells are reported, even if no byte changed, because highlight, grey and tip depend
        // on the time as well.
        if (!bytes.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, 15));
    }

    const QByteArray &data() const { return bytes; }

private:
    // Which half of the snapshot is shown, receive or send; fixed for the model's life.
    bool input;
    QByteArray bytes;
    QVector<int64_t> changed;
    QVector<Monitor::FrameRow> rows;
    int64_t now = 0;
};
