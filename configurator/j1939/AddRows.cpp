#include "AddRows.h"
#include "J1939Id.h"
#include "ReceiveFrames.h"
#include "SendFrames.h"

namespace AddRows {

namespace {

constexpr int kLastMessageByte = 1785;

QString listOf(const QStringList &labels)
{
    return labels.join(QLatin1String(", "));
}

QString labelOf(const QString &label, uint32_t pgn)
{
    return label.isEmpty() ? J1939::pgnText(pgn) : label;
}

// Both tables have the same number of rows; rows beyond the free ones are named.
static_assert(ReceiveFrames::RowCount == SendFrames::RowCount, "one row limit for both tables");
template <typename Row>
bool rowsFit(const char *tableName, int rowRoom, const QVector<Row> &rows, QString *message)
{
    if (rows.size() <= rowRoom)
        return true;
    QStringList left;
    for (int i = qMax(0, rowRoom); i < rows.size(); ++i)
        left << labelOf(rows[i].label, rows[i].pgn);
    if (message)
        *message = QStringLiteral("Nothing was added: the %1 table holds %2 rows, %3 are free and %4 were chosen. "
                                  "Not room for: %5.")
                       .arg(QLatin1String(tableName)).arg(ReceiveFrames::RowCount).arg(qMax(0, rowRoom)).arg(rows.size()).arg(listOf(left));
    return false;
}

} // namespace

int receiveBytesUsed(const EditorTable &table)
{
    using namespace ReceiveFrames;
    int total = 0;
    const int n = EditorTables::listLength(table, DataPage);
    for (int r = 0; r < n; ++r) {
        const QStringList &row = table[r];
        if (row.value(TP) == QLatin1String("Y"))
            total += qMax(0, EditorTables::value(row.value(TP_NByte)));
        else
            total += 8;
    }
    return total;
}

QStringList receiveCells(const ReceiveRow &row, int byteRoom)
{
    using namespace ReceiveFrames;
    QStringList cells;
    for (int c = 0; c < ColumnCount; ++c)
        cells << QString();
    const bool transport = row.length > 8;
    cells[DataPage] = QString::number(row.dataPage);
    cells[PGN] = J1939::pgnText(row.pgn);
    cells[SA] = row.sourceAddress;
    cells[TP] = QLatin1String(transport ? "Y" : "N");
    if (transport) {
        const int count = qMin(qMin(row.length, MaxInputBytes), qMin(byteRoom, kLastMessageByte - 1));
        cells[TP_Start] = QStringLiteral("1");
        cells[TP_NByte] = QString::number(count);
    }
    cells[Delete] = QStringLiteral("N");
    cells[OnRequest] = QStringLiteral("N");
    cells[Mnemonic] = row.mnemonic;
    return cells;
}

QStringList sendCells(const SendRow &row)
{
    using namespace SendFrames;
    QStringList cells;
    for (int c = 0; c < ColumnCount; ++c)
        cells << QString();
    cells[Priority] = QString::number(row.priority);
    cells[DataPage] = QString::number(row.dataPage);
    cells[PGN] = J1939::pgnText(row.pgn);
    cells[SA] = row.sourceAddress;
    cells[TT] = row.transmission;
    cells[Mnemonic] = row.mnemonic;
    return cells;
}

bool appendReceiveRows(EditorTable *table, const QVector<ReceiveRow> &rows, QString *message)
{
    using namespace ReceiveFrames;
    const int first = EditorTables::listLength(*table, DataPage);
    if (!rowsFit("receive", RowCount - first, rows, message))
        return false;
    int used = receiveBytesUsed(*table);
    QVector<QStringList> added;
    QStringList left;
    for (const ReceiveRow &row : rows) {
        const int room = MaxInputBytes - used;
        const bool transport = row.length > 8;
        if ((transport && room < 1) || (!transport && room < 8)) {
            left << labelOf(row.label, row.pgn);
            continue;
        }
        QStringList cells = receiveCells(row, room);
        used += transport ? cells[TP_NByte].toInt() : 8;
        added << cells;
    }
    if (!left.isEmpty()) {
        if (message)
            *message = QStringLiteral("Nothing was added: the input data of the receive frames holds at most %1 bytes "
                                      "and the table already takes %2. Not room for: %3.")
                           .arg(MaxInputBytes).arg(receiveBytesUsed(*table)).arg(listOf(left));
        return false;
    }
    for (int i = 0; i < added.size(); ++i)
        (*table)[first + i] = added[i];
    return true;
}

bool appendSendRows(EditorTable *table, const QVector<SendRow> &rows, QString *message)
{
    using namespace SendFrames;
    const int first = EditorTables::listLength(*table, Priority);
    if (!rowsFit("send", RowCount - first, rows, message))
        return false;
    for (int i = 0; i < rows.size(); ++i)
        (*table)[first + i] = sendCells(rows[i]);
    return true;
}

} // namespace AddRows
