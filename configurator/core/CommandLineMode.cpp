#include "CommandLineMode.h"

#include <cstdio>

namespace CommandLineMode {

bool wanted(const QStringList &args)
{
    return !args.isEmpty() && args.first().startsWith(QLatin1String("--"));
}

int run(const QStringList &)
{
    std::fputs("usage: Marvold_V19392Uvova [--help]\n", stderr);
    return 2; // not built yet
}

} // namespace CommandLineMode
