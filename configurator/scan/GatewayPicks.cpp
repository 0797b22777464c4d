#include "GatewayPicks.h"
#include "FittingRows.h"
#include "ScanRows.h"

namespace BusScan {

bool gatewayTakes(const Capture::ScanRow &row)
{
    const int pf = int((row.pgn >> 8) & 0xFF);
    return pf >= 240 && row.count > 0 && row.sourceAddress >= 0
           && row.sourceAddress <= AddRows::kHighestReceiveAddress;
}

QVector<int> defaultPicks(const QVector<Capture::ScanRow> &rows)
{
    QVector<int> candidates;
    QVector<AddRows::ReceiveRow> asRows;
    for (int i = 0; i < rows.size(); ++i) {
        if (!gatewayTakes(rows[i]))
            continue;
        QVector<AddRows::ReceiveRow> one;
        QString message;
        if (!receiveRows({rows[i]}, &one, &message) || one.size() != 1)
            continue;
        candidates << i;
        asRows << one.first();
    }
    QVector<int> picks;
    for (int k : AddRows::fittingReceiveRows(asRows))
        picks << candidates[k];
    return picks;
}

} // namespace BusScan
