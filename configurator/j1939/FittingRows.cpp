#include "FittingRows.h"
#include "ReceiveFrames.h"

namespace AddRows {

QVector<int> fittingReceiveRows(const QVector<ReceiveRow> &candidates)
{
    QVector<int> taken;
    QVector<ReceiveRow> chosen;
    EditorTable table = ReceiveFrames::emptyTable();
    for (int i = 0; i < candidates.size(); ++i) {
        // A full table takes nothing more: a file of thousands of groups
        // costs no more than its first rows.
        if (chosen.size() >= ReceiveFrames::RowCount || receiveBytesUsed(table) >= ReceiveFrames::MaxInputBytes)
            break;
        // All the rows at once, as they will be added: variable-length rows
        // share what the fixed ones leave.
        QVector<ReceiveRow> trial = chosen;
        trial << candidates[i];
        EditorTable t = ReceiveFrames::emptyTable();
        QString message;
        if (!appendReceiveRows(&t, trial, &message) || EditorTables::listLength(t, ReceiveFrames::DataPage) != trial.size())
            continue;
        chosen = trial;
        table = t;
        taken << i;
    }
    return taken;
}

} // namespace AddRows
