#pragma once
#include "DbcFile.h"
#include "DbcImport.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QVector>

// The messages of a read DBC file as the import list shows them: a model
// over the file, so a file of a million messages is listed without an item
// per cell. What the user changes (ticks, source addresses) is kept per
// row; every other text is made when the view asks for it.
class DbcMessageModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        ColAdd, ColName, ColId, ColPgn, ColPage, ColSa, ColPriority, ColLength, ColCycle, ColSignals, ColComment,
        ColNote, ColCount
    };

    DbcMessageModel(DbcImport::Table table, QObject *parent = nullptr);

    // Lists the file (not copied: it must outlive the listing or be replaced).
    void setFile(const Dbc::File *file);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    bool addable(int row) const { return canAdd[row]; }
    bool isTicked(int row) const { return tick[row]; }
    QString sourceAddress(int row) const;
    QString note(int row) const;
    int addableCount() const { return addables; }
    int tickedCount() const { return tickedRows; }
    void setSourceAddress(int row, const QString &text);
    // Every addable row ticked, or none.
    void tickAll(bool ticked);
    QColor disabledText;

signals:
    void ticksChanged();

private:
    DbcImport::Table table;
    const Dbc::File *file = nullptr;
    QVector<bool> canAdd, tick;
    // Addresses typed over the identifier's own, by row: few rows get one.
    QHash<int, QString> sa;
    QHash<int, QString> readerNotes; // what the reader noted, by row
    int addables = 0, tickedRows = 0;
};
