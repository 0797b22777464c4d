// dict: documents
// pargen.xml as the "SET COMMUNICATION" window loads, checks and saves it.
#include "EditorChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    XmlElement root;
    QString error;
    if (!ProjectDoc::parse(fuzzBytes(data, size), root, &error))
        return 0;
    PargenSettings s = PargenDoc::defaults();
    PargenDoc::load(root, &s, &error); // a failure keeps what was read
    FUZZ_CHECK(s.canBaud >= -1 && s.canBaud < PargenDoc::canBaudRates().size(), "baud index %d", s.canBaud);
    FUZZ_CHECK(s.sendData >= 0 && s.sendData <= 2 && s.profiBaud == 10, "choice out of its list");

    const XmlElement saved = PargenDoc::build(s);
    FUZZ_CHECK(int(saved.children.size()) == 12, "%d elements written", int(saved.children.size()));
    QByteArray bytes;
    const XmlElement again = EditorChecks::reread(saved, &bytes);
    PargenSettings s2 = PargenDoc::defaults();
    FUZZ_CHECK(PargenDoc::load(again, &s2, &error), "own document refused: %s", qPrintable(error));
    FUZZ_CHECK(s2 == s, "settings changed by a save and a load\n%s", bytes.constData());
    FUZZ_CHECK(ProjectDoc::serialize(PargenDoc::build(s2)) == bytes, "second save differs");

    QString message;
    if (!PargenDoc::check(s, &message)) {
        FUZZ_CHECK(!message.isEmpty(), "refused without a message");
        return 0;
    }
    bool built = false;
    OutputChecks::checkImage(&again, nullptr, nullptr, nullptr, &built);
    FUZZ_CHECK(built, "settings the window accepts do not build an image");
    OutputChecks::checkGsd(&again, nullptr, nullptr, &built);
    FUZZ_CHECK(built, "settings the window accepts do not build a GSD file");
    return 0;
}
