// dict: documents
// Send_Frame.xml as the "Send Frames" editor loads, checks and saves it.
#include "EditorChecks.h"
#include "SendFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    XmlElement root;
    QString error;
    if (!ProjectDoc::parse(fuzzBytes(data, size), root, &error))
        return 0;
    EditorTable table;
    SendFrames::load(root, &table, &error);
    FUZZ_CHECK(table.size() == SendFrames::RowCount, "table of %d rows", int(table.size()));
    const int n = EditorTables::listLength(table, SendFrames::Priority);
    for (int r = 0; r < n; ++r)
        FUZZ_CHECK(SendFrames::transmissionTypes().contains(table[r][SendFrames::TT])
                       || table[r][SendFrames::TT].isEmpty(),
                   "row %d shows '%s', not a list entry", r + 1, printable(table[r][SendFrames::TT]).constData());

    const XmlElement saved = SendFrames::build(table);
    FUZZ_CHECK(saved.name == QLatin1String("Receive_Frames"), "root '%s'", qPrintable(saved.name));
    QByteArray bytes;
    const XmlElement again = EditorChecks::reread(saved, &bytes);
    EditorTable table2;
    FUZZ_CHECK(SendFrames::load(again, &table2, &error), "own document refused: %s", qPrintable(error));
    // A cell left empty is stored without TT and comes back as "Data Change".
    EditorTable expected = table;
    for (int r = 0; r < n; ++r)
        if (expected[r][SendFrames::TT].isEmpty())
            expected[r][SendFrames::TT] = SendFrames::transmissionTypes().first();
    EditorChecks::compareLists(expected, table2, SendFrames::Priority);
    const QByteArray bytes2 = ProjectDoc::serialize(SendFrames::build(table2));
    if (bytes2 != bytes) {
        // Only the TT of rows that had none may have been added.
        EditorTable withoutTT = table2;
        for (int r = 0; r < n; ++r)
            if (table[r][SendFrames::TT].isEmpty())
                withoutTT[r][SendFrames::TT].clear();
        FUZZ_CHECK(ProjectDoc::serialize(SendFrames::build(withoutTT)) == bytes, "second save differs");
    }

    QString message;
    if (!SendFrames::CheckGrid(table, &message)) {
        FUZZ_CHECK(!message.isEmpty(), "refused without a message");
        return 0;
    }
    EditorChecks::mustBuild(nullptr, &again, nullptr);
    return 0;
}
