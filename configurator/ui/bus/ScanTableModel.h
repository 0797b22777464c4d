#pragma once
#include "BusAnalysis.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QHash>
#include <QStringList>
#include <QVector>

// The result rows of a bus scan as a table: a tick column, the columns of
// --scan and the catalogue's name. New results are merged in by data page,
// PGN and source address, so ticks, sorting and the view's place survive
// the live scan's refreshes.
class ScanTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColAdd,
        ColDataPage,
        ColPgn,
        ColSource,
        ColLength,
        ColCount,
        ColTransport,
        ColMedian,
        ColMin,
        ColMax,
        ColIncomplete,
        ColAcronym,
        ColName,
        ColChannel,
        ColumnCount
    };
    // What the sorting proxy compares: numbers as numbers, empty intervals first.
    static constexpr int SortRole = Qt::UserRole + 1;
    // What the filter looks in: the shown text, and the PGN in decimal too
    // (with the data page bit), as the catalogue finds it.
    static constexpr int FilterRole = Qt::UserRole + 2;

    explicit ScanTableModel(QObject *parent = nullptr);
    // The sorting and filtering the table is shown through, over this model.
    void showThrough(QSortFilterProxyModel *proxy);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Merges rows in: known groups are changed in place (one change signal
    // per run of neighbouring rows, no reset), new ones are appended. The
    // live scan hands over only the groups that changed, so a refresh costs
    // what changed, not what is listed.
    void update(const QVector<Capture::ScanRow> &rows);
    // The names of the buses ScanRow::channel indexes (the capture's).
    void setChannelNames(const QStringList &names) { channelNames = names; }
    void clear();

    const Capture::ScanRow &row(int r) const { return rows[r].scan; }
    bool isTicked(int r) const { return rows[r].ticked; }
    // Ticked rows sorted by data page, PGN and source address.
    QVector<Capture::ScanRow> ticked() const;
    int tickedCount() const { return tickedRows; }
    void untickAll();
    // Ticks (or unticks) these rows, with one change signal.
    void setTicked(const QVector<int> &rowNumbers, bool tick);

signals:
    void tickedChanged();

private:
    struct Row {
        Capture::ScanRow scan;
        bool ticked = false;
    };
    static quint64 key(const Capture::ScanRow &r)
    {
        // The same group on two buses is two rows.
        return (quint64(uint16_t(r.channel + 1)) << 40) | (quint64(r.dataPage) << 32) | (quint64(r.pgn) << 8)
               | quint64(r.sourceAddress & 0xFF);
    }
    QString text(const Row &row, int column) const;
    QVariant sortValue(const Row &row, int column) const;

    QVector<Row> rows;
    QHash<quint64, int> byKey;
    int tickedRows = 0;
    QStringList channelNames;
};
