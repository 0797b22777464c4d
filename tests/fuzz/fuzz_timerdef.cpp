// dict: documents
// TimerDef.xml as the "Send Timer" editor loads, checks and saves it.
#include "EditorChecks.h"
#include "TimerDefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    XmlElement root;
    QString error;
    if (!ProjectDoc::parse(fuzzBytes(data, size), root, &error))
        return 0;
    EditorTable table;
    TimerDefs::load(root, &table);
    FUZZ_CHECK(table.size() == TimerDefs::RowCount, "table of %d rows", int(table.size()));

    const XmlElement saved = TimerDefs::build(table);
    QByteArray bytes;
    const XmlElement again = EditorChecks::reread(saved, &bytes);
    EditorTable table2;
    TimerDefs::load(again, &table2);
    EditorChecks::compareLists(table, table2, 0);
    FUZZ_CHECK(ProjectDoc::serialize(TimerDefs::build(table2)) == bytes, "second save differs");

    QString message;
    if (!TimerDefs::CheckGrid(table, &message)) {
        FUZZ_CHECK(!message.isEmpty(), "refused without a message");
        return 0;
    }
    EditorChecks::mustBuild(nullptr, nullptr, &again);
    return 0;
}
