// dict: documents
// The data map on any set of project documents (see OutputsInput.h), against
// the GSD generator. The map places every entry in the modules one by one, so
// rows are bounded to 150 a document (ten times the device's limits).
#include "DataMap.h"
#include "GsdFile.h"
#include "OutputsInput.h"
#include "ProjectDocuments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OutputsInput in;
    if (!in.read(data, size, 150))
        return -1;
    QByteArray gsd;
    QString error;
    const bool gsdBuilt = BuildGsdFile(in.doc[0], in.doc[1], in.doc[2], &gsd, &error);

    ProjectDocuments docs(in.doc[0], in.doc[1], in.doc[2], in.doc[3]);
    DataMap map;
    FUZZ_CHECK(BuildDataMap(docs, &map, &error), "data map refused: %s", qPrintable(error));
    // The map shows the modules exactly when a GSD file can be made.
    FUZZ_CHECK(map.moduleProblem.isEmpty() == gsdBuilt, "data map and GSD file disagree: %s",
               qPrintable(map.moduleProblem));
    FUZZ_CHECK(!FormatDataMap(map).isEmpty(), "empty data map text");
    return 0;
}
