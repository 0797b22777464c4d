// dict: documents
// Receive_Frame.xml as the "Receive Frames" editor loads, checks and saves it.
#include "EditorChecks.h"
#include "IntegerText.h"
#include "PgnCatalogue.h"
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
    // The line under the grid and the catalogue search read the same cells.
    for (const QStringList &row : table) {
        const QString line = J1939::describeCells(row[ReceiveFrames::DataPage], row[ReceiveFrames::PGN]);
        FUZZ_CHECK(line.isEmpty() == !IntegerText::isValid(row[ReceiveFrames::PGN]), "PGN line \"%s\"",
                   qPrintable(line));
        const auto found = J1939::searchCatalogue(row[ReceiveFrames::Mnemonic]);
        for (int i = 1; i < found.size(); ++i)
            FUZZ_CHECK(!found.mid(0, i).contains(found[i]), "entry found twice");
    }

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
