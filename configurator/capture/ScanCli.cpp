#include "ScanCli.h"

namespace ScanCli {

QString csvHeader()
{
    return QStringLiteral("data_page,pgn,source_address,length,count,transport,median_ms,min_ms,max_ms,incomplete,name");
}

int run(const QStringList &, QString *, QString *err)
{
    *err += QStringLiteral("not yet\n");
    return 1;
}

} // namespace ScanCli
