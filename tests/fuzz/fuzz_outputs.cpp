// dict: documents
// The size check, the image builder and the GSD generator on any set of
// project documents. The input holds up to four documents separated by NUL
// bytes (which XML text cannot hold), in the order pargen.xml,
// Receive_Frame.xml, Send_Frame.xml, TimerDef.xml; an empty or unreadable
// part stands for a missing document (unreadable ones are fuzz_projectdoc's).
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
    QString message;
    OutputChecks::sizeCheck(doc[0], doc[1], doc[2], &message);
    OutputChecks::checkImage(doc[0], doc[1], doc[2], doc[3]);
    OutputChecks::checkGsd(doc[0], doc[1], doc[2]);
    return 0;
}
