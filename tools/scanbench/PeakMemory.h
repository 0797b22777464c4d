#pragma once
#include <cstdint>

// Peak resident memory in bytes, of this process and of its waited-for
// children; 0 where the system does not tell.
int64_t peakMemorySelf();
int64_t peakMemoryChildren();
