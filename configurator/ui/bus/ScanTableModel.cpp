/*
 * Keeps the rows of a bus scan with their ticks and serves them to a sorting and filtering proxy.
 * update merges results through byKey, which maps a group's key to its position in rows; the
 * positions stay valid because rows are only appended, or cleared together with the map. The code
 * that changes a tick also adjusts tickedRows and then emits tickedChanged. Sorting and filtering
 * read their own roles, so the proxy can compare numbers while the view shows text.
 */
#include "ScanTableModel.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"

#include <algorithm>
#include <utility>

ScanTableModel::ScanTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void ScanTableModel::showThrough(QSortFilterProxyModel *proxy)
{
    proxy->setSourceModel(this);
    proxy->setSortRole(SortRole);
    // Column -1 makes the filter look in all columns; a row stays if one of them matches.
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterRole(FilterRole);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Changed rows are re-filtered and moved to their place as they change.
    proxy->setDynamicSortFilter(true);
}

int ScanTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

int ScanTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ScanTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles follow the order of the Column enum, so a column added there needs its title at
    // the same place here.
    static const char *const titles[ColumnCount] = {"Add",       "Data Page", "PGN",     "Source Address", "Length",
                                                    "Count",     "Transport", "Median (ms)", "Min (ms)",   "Max (ms)",
                                                    "Incomplete", "Acronym",  "Name",     "Channel"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

QString ScanTableModel::text(const Row &row, int column) const
{
    const Capture::ScanRow &r = row.scan;
    switch (column) {
    case ColDataPage: return QString::number(r.dataPage);
    case ColPgn: return J1939::pgnText(r.pgn);
    case ColSource: return QString::number(r.sourceAddress);
    case ColLength: return QString::number(r.length);
    case ColCount: return QString::number(r.count);
    case ColTransport: return r.transportText();
    case ColMedian: return r.medianText();
    case ColMin: return r.minText();
    case ColMax: return r.maxText();
    case ColIncomplete: return QString::number(r.incomplete);
    // value() gives an empty string for an index outside the list, so a channel without a name
    // shows as blank.
    case ColChannel: return channelNames.value(r.channel);
    case ColAcronym:
    case ColName: {
        // The names are looked up at each call, not stored in the row; a group the catalogue does
        // not have gets empty text.
        const J1939::PgnInfo *info = J1939::findPgn(r.dataPage, r.pgn);
        if (!info)
            return QString();
        return column == ColAcronym ? info->acronym : info->name;
    }
    default: return QString();
    }
}

QVariant ScanTableModel::sortValue(const Row &row, int column) const
{
    const Capture::ScanRow &r = row.scan;
    // The parts are packed into one number, the most significant first. Data page 1, PGN 0xFEEC
    // and source 0x21 give 0x100FEEC21 for the data page column.
    const auto dp = quint64(r.dataPage), pgn = quint64(r.pgn), sa = quint64(r.sourceAddress & 0xFF);
    switch (column) {
    case ColAdd: return row.ticked ? 1 : 0;
    // Ties are broken by the other two parts of the key.
    case ColDataPage: return (dp << 32) | (pgn << 8) | sa;
    case ColPgn: return (pgn << 16) | (dp << 8) | sa;
    case ColSource: return (sa << 32) | (dp << 16) | pgn;
    case ColLength: return r.length;
    case ColCount: return qlonglong(r.count);
    // Rows without intervals get -1 and so sort before a real interval of 0.
    case ColMedian: return r.hasIntervals ? qlonglong(r.medianTenthMs) : qlonglong(-1);
    case ColMin: return r.hasIntervals ? qlonglong(r.minTenthMs) : qlonglong(-1);
    case ColMax: return r.hasIntervals ? qlonglong(r.maxTenthMs) : qlonglong(-1);
    case ColIncomplete: return qlonglong(r.incomplete);
    // Lower case makes text columns sort without regard to case.
    default: return text(row, column).toLower();
    }
}

QVariant ScanTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    const Row &row = rows[index.row()];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The tick cell has no text, only its check box.
        return c == ColAdd ? QVariant() : QVariant(text(row, c));
    case Qt::CheckStateRole:
        return c == ColAdd ? QVariant(row.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::AccessibleTextRole:
        if (c == ColAdd)
            return row.ticked ? QStringLiteral("ticked") : QStringLiteral("not ticked");
        return text(row, c);
    case Qt::TextAlignmentRole:
        if (c == ColTransport || c == ColAcronym || c == ColName || c == ColChannel)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return int(Qt::AlignRight | Qt::AlignVCenter);
    case SortRole:
        return sortValue(row, c);
    case FilterRole:
        // PGN 65260 on data page 1 adds "130796" to the searched text, 65536 + 65260; on page 0 it
        // adds "65260".
        if (c == ColPgn)
            return text(row, c) + QLatin1Char(' ')
                   + QString::number(row.scan.pgn | (uint32_t(row.scan.dataPage ? 1 : 0) << 16));
        return c == ColAdd ? QVariant() : QVariant(text(row, c));
    default:
        return QVariant();
    }
}

Qt::ItemFlags ScanTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // The tick delegate of ScanGroupsPage tests this flag before it takes a click.
    if (index.isValid() && index.column() == ColAdd)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool ScanTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != ColAdd || role != Qt::CheckStateRole)
        return false;
    Row &row = rows[index.row()];
    const bool tick = value.toInt() == Qt::Checked;
    // Setting the same state again succeeds without a signal, and tickedRows is not counted twice.
    if (row.ticked == tick)
        return true;
    row.ticked = tick;
    tickedRows += tick ? 1 : -1;
    // The tick is also the sort value of its column, so SortRole is named along with the roles
    // that show it.
    emit dataChanged(index, index, {Qt::CheckStateRole, SortRole, Qt::AccessibleTextRole});
    emit tickedChanged();
    return true;
}

void ScanTableModel::update(const QVector<Capture::ScanRow> &fresh)
{
    // Positions below this mark are rows already in the table; positions from it on are rows still
    // waiting in added.
    const int before = int(rows.size());
    QVector<Capture::ScanRow> added;
    QVector<int> changed;
    for (const Capture::ScanRow &r : fresh) {
        const auto it = byKey.constFind(key(r));
        if (it == byKey.constEnd()) {
            // The position is the one the row will get below. With 10 rows in the table the first
            // new group gets 10, and a repeat of it in fresh finds 10 and replaces added[0].
            byKey.insert(key(r), before + int(added.size()));
            added << r;
        } else if (*it >= before) {
            added[*it - before] = r; // given twice: the later one counts
        } else {
            // Only the scan data is replaced, so the tick stays.
            rows[*it].scan = r;
            changed << *it;
        }
    }
    // One signal per run: a range over unchanged rows would make the
    // sorting proxy look at each of them. A group's key and catalogue names
    // never change, so a table sorted by them is not re-sorted.
    std::sort(changed.begin(), changed.end());
    // Where most rows between the first and the last changed did, one
    // signal is cheaper: each signal costs the proxy a pass over its mapping.
    if (!changed.isEmpty() && qsizetype(changed.last() - changed.first() + 1) <= 4 * changed.size()) {
        // Changed rows 2, 5 and 9 span 8 rows, within 4 * 3 = 12, so one signal covers them. Rows
        // 2 and 50 span 49, more than 8, and get a signal each below.
        emit dataChanged(this->index(changed.first(), ColLength), this->index(changed.last(), ColIncomplete));
        changed.clear();
    }
    for (int i = 0; i < changed.size();) {
        int j = i;
        // A group given twice in fresh is in the list twice; the comparison takes equal numbers
        // into the run too. 3, 3, 4, 8 gives the runs 3 to 4 and 8.
        while (j + 1 < changed.size() && changed[j + 1] <= changed[j] + 1)
            ++j;
        emit dataChanged(this->index(changed[i], ColLength), this->index(changed[j], ColIncomplete));
        i = j + 1;
    }
    if (added.isEmpty())
        return;
    // The last row number is inclusive, so an empty range must not get here. Two rows added to 10
    // are announced as 10 to 11.
    beginInsertRows(QModelIndex(), before, before + int(added.size()) - 1);
    for (const Capture::ScanRow &r : added)
        rows.push_back({r, false});
    endInsertRows();
}

void ScanTableModel::clear()
{
    // Read before the reset sets the count to 0. The signal goes out after the reset, so its
    // receivers see the empty table.
    const bool hadTicks = tickedCount() > 0;
    beginResetModel();
    rows.clear();
    byKey.clear();
    tickedRows = 0;
    endResetModel();
    if (hadTicks)
        emit tickedChanged();
}

QVector<Capture::ScanRow> ScanTableModel::ticked() const
{
    QVector<Capture::ScanRow> out;
    for (const Row &r : rows)
        if (r.ticked)
            out << r.scan;
    std::sort(out.begin(), out.end(), [](const Capture::ScanRow &a, const Capture::ScanRow &b) {
        // The bus (the key's top bits) last.
        const quint64 groupBits = (quint64(1) << 40) - 1;
        // The low 40 bits hold data page, PGN and source address. The same group on channels 0 and
        // 1 thus comes out side by side, channel 0 first.
        return std::make_pair(key(a) & groupBits, a.channel) < std::make_pair(key(b) & groupBits, b.channel);
    });
    return out;
}

// The numbers are rows of this model, so rows of the sorting proxy must be mapped to the source
// first.
void ScanTableModel::setTicked(const QVector<int> &rowNumbers, bool tick)
{
    bool any = false;
    // Numbers out of range are skipped, and a number given twice counts once, as the second time
    // the tick is already set.
    for (int r : rowNumbers)
        if (r >= 0 && r < rows.size() && rows[r].ticked != tick) {
            rows[r].ticked = tick;
            tickedRows += tick ? 1 : -1;
            any = true;
        }
    if (!any)
        return;
    // One signal spans the whole tick column, however few rows changed.
    emit dataChanged(this->index(0, ColAdd), this->index(int(rows.size()) - 1, ColAdd),
                     {Qt::CheckStateRole, SortRole, Qt::AccessibleTextRole});
    emit tickedChanged();
}

void ScanTableModel::untickAll()
{
    bool any = false;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].ticked) {
            rows[i].ticked = false;
            --tickedRows;
            any = true;
        }
    }
    // With nothing unticked there is no signal; on an empty table the range below would end at row
    // -1.
    if (!any)
        return;
    emit dataChanged(this->index(0, ColAdd), this->index(int(rows.size()) - 1, ColAdd),
                     {Qt::CheckStateRole, SortRole, Qt::AccessibleTextRole});
    emit tickedChanged();
}
