// dict: documents
// The GSD file on any set of project documents (see OutputsInput.h). Up to
// 320 rows a document: with a module for every frame that passes 255
// modules, where the module numbers take three hex digits.
#include "OutputChecks.h"
#include "OutputsInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OutputsInput in;
    if (!in.read(data, size, 320))
        return -1;
    OutputChecks::checkGsd(in.doc[0], in.doc[1], in.doc[2]);
    return 0;
}
