/*
 * Feeds the import list from a DBC file that is held only by pointer. setFile works out once which
 * messages can be added, and data makes the cell texts on demand. Ticks and typed source addresses
 * are kept beside the file by row index, so they mean something only for the file set last. Edits
 * from the view arrive through setData, edits from code through tickAll and setSourceAddress. The
 * row accessors index straight into the file and the vectors, so a file must be set and the row in
 * range before they are called.
 */
#include "DbcMessageModel.h"
#include "J1939Id.h"

namespace {

// Trimming also drops the carriage return of a CRLF text: "Speed\r\nmore" gives "Speed".
QString firstLine(const QString &text)
{
    const int cut = text.indexOf(QLatin1Char('\n'));
    return (cut < 0 ? text : text.left(cut)).trimmed();
}

} // namespace

DbcMessageModel::DbcMessageModel(DbcImport::Table t, QObject *parent) : QAbstractTableModel(parent), table(t) {}

void DbcMessageModel::setFile(const Dbc::File *f)
{
    beginResetModel();
    file = f;
    // A null file gives n = 0, so the vectors end up empty and the loop below never touches f.
    const int n = f ? int(f->messages.size()) : 0;
    canAdd = QVector<bool>(n, false);
    tick = QVector<bool>(n, false);
    // Typed addresses are keyed by row and would otherwise turn up on unrelated messages of the
    // new file.
    sa.clear();
    readerNotes = f ? DbcImport::readerNotes(*f) : QHash<int, QString>();
    addables = tickedRows = 0;
    for (int i = 0; i < n; ++i) {
        const Dbc::Message &m = f->messages[i];
        // A bad source address does not count here, because the user can still correct it in the
        // list; note() reports it instead.
        canAdd[i] = DbcImport::notJ1939Reason(m).isEmpty() && DbcImport::lengthProblem(table, m).isEmpty();
        addables += canAdd[i] ? 1 : 0;
    }
    endResetModel();
    emit ticksChanged();
}

int DbcMessageModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() || !file ? 0 : int(file->messages.size());
}

int DbcMessageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QString DbcMessageModel::sourceAddress(int row) const
{
    // The presence of an entry decides, not its text: an address the user has cleared stays
    // cleared and does not fall back to the initial one.
    const auto typed = sa.constFind(row);
    return typed == sa.constEnd() ? DbcImport::initialSourceAddress(file->messages[row]) : *typed;
}

QString DbcMessageModel::note(int row) const
{
    const Dbc::Message &m = file->messages[row];
    // The first problem found wins, from the one that rules the message out to the one typing can
    // cure. The transport protocol remark appears only on a row with no problem: 8 bytes give
    // none, 9 bytes give "9 bytes: transport protocol row".
    QString n = DbcImport::notJ1939Reason(m);
    if (n.isEmpty())
        n = DbcImport::lengthProblem(table, m);
    if (n.isEmpty())
        n = DbcImport::addressProblem(table, sourceAddress(row), m.length);
    if (n.isEmpty() && table == DbcImport::Table::Receive && m.length > 8)
        n = QStringLiteral("%1 bytes: transport protocol row").arg(m.length);
    // What the reader noted of the signals comes after the row's own problem.
    const QString signals_ = DbcImport::signalNote(m);
    if (!signals_.isEmpty())
        n = n.isEmpty() ? signals_ : n + QStringLiteral("; ") + signals_;
    const QString read = readerNotes.value(row);
    if (!read.isEmpty())
        n = n.isEmpty() ? read : n + QStringLiteral("; ") + read;
    return n;
}

QVariant DbcMessageModel::data(const QModelIndex &index, int role) const
{
    // canAdd and tick were sized in setFile, so the file's message list must not grow while it is
    // listed.
    if (!file || !index.isValid() || index.row() >= file->messages.size())
        return QVariant();
    const int r = index.row(), c = index.column();
    const Dbc::Message &m = file->messages[r];
    // An invalid value, unlike Unchecked, makes the view draw no check box at all.
    if (role == Qt::CheckStateRole)
        return c == ColAdd && canAdd[r] ? QVariant(tick[r] ? Qt::Checked : Qt::Unchecked) : QVariant();
    // The note keeps its normal colour on a greyed row, since it tells why the row cannot be
    // added.
    if (role == Qt::ForegroundRole)
        return canAdd[r] || c == ColNote || !disabledText.isValid() ? QVariant() : QVariant(disabledText);
    if (role == Qt::TextAlignmentRole) {
        switch (c) {
        case ColPage: case ColSa: case ColPriority: case ColLength: case ColCycle: case ColSignals:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }
    if (role == Qt::AccessibleTextRole && c == ColAdd)
        return canAdd[r] ? QStringLiteral("Add ") + m.name() : QString();
    if (role == Qt::ToolTipRole) {
        if (c == ColComment)
            return m.comment();
        if (c == ColNote)
            return note(r);
        return QVariant();
    }
    // The edit role shares the display texts, so the editor opens with the address now shown.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::AccessibleTextRole)
        return QVariant();
    const J1939::Identifier id = m.j1939();
    switch (c) {
    case ColAdd: return QString();
    case ColName: return m.name();
    case ColId: return DbcImport::identifierText(m);
    case ColPgn: return m.extended ? J1939::pgnText(id.pgn) : QString();
    case ColPage: return m.extended ? QString::number(id.dataPage) : QString();
    case ColSa: return sourceAddress(r);
    case ColPriority: return m.extended ? QString::number(id.priority) : QString();
    case ColLength: return QString::number(m.length);
    case ColCycle: return m.cycleTimeMs() ? QString::number(*m.cycleTimeMs()) : QString();
    case ColSignals: return QString::number(m.signalList.size());
    case ColComment: return firstLine(m.comment());
    case ColNote: return note(r);
    default: return QVariant();
    }
}

QVariant DbcMessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles stand in the order of the Column enum; a new column needs its title at the same
    // place.
    static const char *const titles[] = {"Add",      "Message",         "Identifier", "PGN",
                                         "Data Page", "Source Address", "Priority",   "Length",
                                         "Cycle Time (ms)", "Signals",  "Comment",    "Note"};
    return section >= 0 && section < ColCount ? QString::fromLatin1(titles[section]) : QVariant();
}

Qt::ItemFlags DbcMessageModel::flags(const QModelIndex &index) const
{
    if (!file || !index.isValid())
        return Qt::NoItemFlags;
    const int r = index.row();
    if (!canAdd[r])
        return Qt::ItemIsSelectable;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColAdd)
        f |= Qt::ItemIsUserCheckable;
    if (index.column() == ColSa)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DbcMessageModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Refusing these rows here keeps tickedRows from ever counting a row that cannot be added.
    if (!file || !index.isValid() || !canAdd[index.row()])
        return false;
    const int r = index.row();
    if (index.column() == ColAdd && role == Qt::CheckStateRole) {
        const bool t = value.toInt() == Qt::Checked;
        // Only a real change moves the count: ticking a ticked row again succeeds but leaves
        // tickedRows alone.
        if (tick[r] != t) {
            tick[r] = t;
            tickedRows += t ? 1 : -1;
            emit dataChanged(index, index, {Qt::CheckStateRole});
            emit ticksChanged();
        }
        return true;
    }
    if (index.column() == ColSa && role == Qt::EditRole) {
        setSourceAddress(r, value.toString());
        return true;
    }
    return false;
}

void DbcMessageModel::setSourceAddress(int row, const QString &text)
{
    sa.insert(row, text.isNull() ? QStringLiteral("") : text);
    // The range reaches to the note because its text depends on the address.
    emit dataChanged(index(row, ColSa), index(row, ColNote));
}

void DbcMessageModel::tickAll(bool ticked)
{
    if (!file)
        return;
    // Rows that cannot be added are passed over, so tickedRows ends at addables or at 0.
    for (int r = 0; r < tick.size(); ++r)
        if (canAdd[r] && tick[r] != ticked) {
            tick[r] = ticked;
            tickedRows += ticked ? 1 : -1;
        }
    // One signal covers the whole column instead of one per row; with no rows there is no last
    // index to name.
    if (!tick.isEmpty())
        emit dataChanged(index(0, ColAdd), index(int(tick.size()) - 1, ColAdd), {Qt::CheckStateRole});
    emit ticksChanged();
}
