// dict: documents
// Any bytes as a project document: parse never crashes, and what it accepts
// is written back in the documents' form and reads again as the same tree.
#include "FuzzCommon.h"
#include "ProjectDoc.h"

namespace {

// Leaf text is the value readers see; a parent's text is only the sum of
// its children's and is not written.
bool sameTree(const XmlElement &a, const XmlElement &b, QString *where)
{
    if (a.name != b.name || a.attributes != b.attributes || a.children.size() != b.children.size()) {
        *where = a.name;
        return false;
    }
    if (a.children.empty() && a.text != b.text) {
        *where = a.name + QStringLiteral(" text '") + a.text + QStringLiteral("' vs '") + b.text + '\'';
        return false;
    }
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!sameTree(a.children[i], b.children[i], where))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XmlElement root;
    QString error;
    if (!ProjectDoc::parse(fuzzBytes(data, size), root, &error)) {
        FUZZ_CHECK(!error.isEmpty(), "a refused document needs a message");
        FUZZ_CHECK(error.contains(QStringLiteral("line")), "message without position: %s",
                   qPrintable(error));
        return 0;
    }
    const QByteArray written = ProjectDoc::serialize(root);
    FUZZ_CHECK(!written.startsWith("<?xml"), "declaration written");

    XmlElement again;
    FUZZ_CHECK(ProjectDoc::parse(written, again, &error), "own output refused: %s\n%s",
               qPrintable(error), written.constData());
    QString where;
    FUZZ_CHECK(sameTree(root, again, &where), "round trip changed %s\n%s", qPrintable(where),
               written.constData());
    FUZZ_CHECK(ProjectDoc::serialize(again) == written, "second write differs");
    return 0;
}
