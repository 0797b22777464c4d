#include "ProgramArguments.h"

#include <windows.h>

namespace ProgramArguments {

QStringList get(int, char **)
{
    // argv is in the ANSI code page and splits by the runtime's rule; the
    // raw line has every character.
    QStringList all = splitWindows(QString::fromWCharArray(GetCommandLineW()));
    if (!all.isEmpty())
        all.removeFirst();
    return all;
}

} // namespace ProgramArguments
