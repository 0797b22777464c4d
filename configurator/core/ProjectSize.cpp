#include "ProjectSize.h"

bool CheckProjectSize(const Workspace &, QString *)
{
    return true; // not built yet
}
