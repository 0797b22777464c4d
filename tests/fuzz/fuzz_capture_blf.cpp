// long max_len: 262144
// BLF files, read and analysed, on one thread and on several. The first
// byte picks how the rest is put (Blf::fuzzInput): as the whole file, as
// the objects after a file header, as the content of a compressed log
// container (so that inflating gives the reader objects, not noise), or as
// the content of many containers with objects split between them.
#include "BlfFixture.h"
#include "CaptureChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 256 * 1024)
        return -1;
    CaptureChecks::check(Blf::fuzzInput(data, size), 1 + data[0] / 3 % 13);
    return 0;
}
