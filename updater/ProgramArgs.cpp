#include "ProgramArgs.h"

#include "CommandLine.h"

#ifdef Q_OS_WIN
#include <windows.h>

QStringList programParameters(int, char **)
{
    QStringList all = CommandLine::splitWindows(QString::fromWCharArray(GetCommandLineW()));
    if (!all.isEmpty())
        all.removeFirst();
    return all;
}

#else

QStringList programParameters(int argc, char **argv)
{
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}
#endif
