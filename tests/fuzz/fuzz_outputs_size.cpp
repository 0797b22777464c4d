// dict: documents
// The size check on any set of project documents (see OutputsInput.h). Its
// limits (61 modules, 244 bytes) are reached with well under 128 rows.
#include "OutputChecks.h"
#include "OutputsInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OutputsInput in;
    if (!in.read(data, size, 128))
        return -1;
    QString message;
    OutputChecks::sizeCheck(in.doc[0], in.doc[1], in.doc[2], &message);
    return 0;
}
