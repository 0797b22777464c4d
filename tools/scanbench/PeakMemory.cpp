#include "PeakMemory.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>

static int64_t peakOf(int who)
{
    struct rusage ru {};
    if (getrusage(who, &ru) != 0)
        return 0;
#ifdef __APPLE__
    return int64_t(ru.ru_maxrss); // bytes there
#else
    return int64_t(ru.ru_maxrss) * 1024; // kilobytes
#endif
}

int64_t peakMemorySelf() { return peakOf(RUSAGE_SELF); }
int64_t peakMemoryChildren() { return peakOf(RUSAGE_CHILDREN); }
#else
int64_t peakMemorySelf() { return 0; }
int64_t peakMemoryChildren() { return 0; }
#endif
