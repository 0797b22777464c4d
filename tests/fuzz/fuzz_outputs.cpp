// dict: documents
// The size check, the image builder, the GSD generator and the data map on any set of
// project documents. The input holds up to four documents separated by NUL
// bytes (which XML text cannot hold), in the order pargen.xml,
// Receive_Frame.xml, Send_Frame.xml, TimerDef.xml; an empty or unreadable
// part stands for a missing document (unreadable ones are fuzz_projectdoc's).
// An optional fifth part, a decimal count, repeats every document's rows that
// many times (at most 3000), so that projects far above the device's limits
// (images beyond 16384 bytes, hundreds of modules) are reached with short
// inputs.
#include "DataMap.h"
#include "OutputChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const QList<QByteArray> parts = fuzzBytes(data, size).split('\0');
    XmlElement roots[4];
    const XmlElement *doc[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        QString error;
        if (!parts[i].isEmpty() && ProjectDoc::parse(parts[i], roots[i], &error))
            doc[i] = &roots[i];
    }
    if (parts.size() > 4) {
        const int repeat = qBound(1, parts[4].trimmed().left(6).toInt(), 2000);
        for (XmlElement &root : roots) {
            const std::vector<XmlElement> rows = root.children;
            for (int k = 1; k < repeat && !rows.empty() && root.children.size() + rows.size() <= 1200; ++k)
                root.children.insert(root.children.end(), rows.begin(), rows.end());
        }
    }
    QString message;
    OutputChecks::sizeCheck(doc[0], doc[1], doc[2], &message);
    OutputChecks::checkImage(doc[0], doc[1], doc[2], doc[3]);
    bool gsdBuilt = false;
    OutputChecks::checkGsd(doc[0], doc[1], doc[2], &gsdBuilt);

    // The data map places every entry in the modules one by one; beyond a
    // few hundred rows (ten times the device's limits) that only slows the
    // search down.
    if (OutputChecks::rows(doc[1]) + OutputChecks::rows(doc[2]) > 300)
        return 0;
    ProjectDocuments docs(doc[0], doc[1], doc[2], doc[3]);
    DataMap map;
    QString error;
    FUZZ_CHECK(BuildDataMap(docs, &map, &error), "data map refused: %s", qPrintable(error));
    // The map shows the modules exactly when a GSD file can be made.
    FUZZ_CHECK(map.moduleProblem.isEmpty() == gsdBuilt, "data map and GSD file disagree: %s",
               qPrintable(map.moduleProblem));
    FUZZ_CHECK(!FormatDataMap(map).isEmpty(), "empty data map text");
    return 0;
}
