#include "GsdFile.h"

bool WriteGsdFile(const Workspace &, const QString &, QString *)
{
    return true; // not built yet
}
