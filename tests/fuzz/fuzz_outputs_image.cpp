// dict: documents
// The configuration image on any set of project documents (see
// OutputsInput.h). Up to 1200 rows a document, so that images beyond the
// device's 16384 bytes are reached.
#include "OutputChecks.h"
#include "OutputsInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OutputsInput in;
    if (!in.read(data, size, 1200))
        return -1;
    OutputChecks::checkImage(in.doc[0], in.doc[1], in.doc[2], in.doc[3]);
    return 0;
}
