#include "J1939Id.h"

namespace J1939 {

Identifier decode(uint32_t id29)
{
    Identifier id;
    id29 &= kMaxExtendedId;
    id.priority = int((id29 >> 26) & 0x7);
    id.extendedDataPage = int((id29 >> 25) & 0x1);
    id.dataPage = int((id29 >> 24) & 0x1);
    id.pf = int((id29 >> 16) & 0xFF);
    id.ps = int((id29 >> 8) & 0xFF);
    id.source = int(id29 & 0xFF);
    if (id.isPdu1()) {
        id.pgn = uint32_t(id.pf) << 8;
        id.destination = id.ps;
    } else {
        id.pgn = (uint32_t(id.pf) << 8) | uint32_t(id.ps);
        id.destination = 255;
    }
    return id;
}

uint32_t encode(int priority, int dataPage, uint32_t pgn, int destination, int source)
{
    pgn &= 0xFFFF;
    if ((pgn >> 8) < 240)
        pgn = (pgn & 0xFF00) | uint32_t(destination & 0xFF);
    return (uint32_t(priority & 7) << 26) | (uint32_t(dataPage & 1) << 24) | (pgn << 8) | uint32_t(source & 0xFF);
}

QString pgnText(uint32_t pgn)
{
    return QLatin1String("0x") + QStringLiteral("%1").arg(pgn & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace J1939
