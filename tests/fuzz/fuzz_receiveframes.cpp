// dict: documents
// Receive_Frame.xml as the "Receive Frames" editor loads, checks and saves it.
#include "EditorChecks.h"
#include "ReceiveFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    XmlElement root;
    QString error;
    if (!ProjectDoc::parse(fuzzBytes(data, size), root, &error))
        return 0;
    EditorTable table;
    ReceiveFrames::load(root, &table, &error); // a failure keeps what was read
    FUZZ_CHECK(table.size() == ReceiveFrames::RowCount, "table of %d rows", int(table.size()));

    const XmlElement saved = ReceiveFrames::build(table);
    QByteArray bytes;
    const XmlElement again = EditorChecks::reread(saved, &bytes);
    EditorTable table2;
    FUZZ_CHECK(ReceiveFrames::load(again, &table2, &error), "own document refused: %s", qPrintable(error));
    EditorChecks::compareLists(table, table2, ReceiveFrames::DataPage);
    FUZZ_CHECK(ProjectDoc::serialize(ReceiveFrames::build(table2)) == bytes, "second save differs");

    QString message;
    if (!ReceiveFrames::CheckGrid(table, &message)) {
        FUZZ_CHECK(!message.isEmpty(), "refused without a message");
        return 0;
    }
    const int n = EditorTables::listLength(table, ReceiveFrames::DataPage);
    for (int r = 0; r < n; ++r)
        for (int c : {ReceiveFrames::TP, ReceiveFrames::Delete, ReceiveFrames::OnRequest})
            if (!EditorChecks::windowFlag(table[r][c]))
                return 0; // a hand-written flag the window cannot hold
    EditorChecks::mustBuild(&again, nullptr, nullptr);
    return 0;
}
