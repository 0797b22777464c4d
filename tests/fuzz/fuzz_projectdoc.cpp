// dict: documents
// Any bytes as a project document: parse never crashes, and what it accepts
// is written back in the documents' form and reads again as the same tree.
// Any bytes as a value (taken as UTF-16, so that every control character and
// lone surrogate occurs): the writer either writes it so that it reads back
// unchanged, or refuses it, naming the character, exactly when XML cannot
// hold one of its characters.
#include "FuzzCommon.h"
#include "ProjectDoc.h"
#include "TextRules.h"

#include <algorithm>
#include <cstring>

namespace {

void valueRoundTrip(const uint8_t *data, size_t size)
{
    const size_t units = std::min<size_t>(size / 2, 256);
    QString value(qsizetype(units), Qt::Uninitialized);
    std::memcpy(value.data(), data, units * 2);
    const bool xml = TextRules::firstNonXmlCharacter(value) < 0;

    XmlElement rows(QStringLiteral("Receive_Frames"));
    rows.appendChild(QStringLiteral("row")).setAttribute(QStringLiteral("Mnemonic"), value);
    XmlElement timers(QStringLiteral("Timers"));
    timers.appendChild(QStringLiteral("Timer"), QStringLiteral("1"));
    timers.appendChild(QStringLiteral("Timer"), value);
    for (const XmlElement *doc : {&rows, &timers}) {
        QByteArray bytes;
        QString error;
        const bool ok = ProjectDoc::serialize(*doc, &bytes, &error);
        FUZZ_CHECK(ok == xml, "value %s by the writer: '%s' %s", ok ? "taken" : "refused",
                   printable(value).constData(), qPrintable(error));
        FUZZ_CHECK(ProjectDoc::serialize(*doc).isEmpty() == !ok, "the two writers disagree");
        if (!ok) {
            FUZZ_CHECK(bytes.isEmpty() && error.contains(QStringLiteral("holds the character U+")),
                       "refusal without the character: %s", qPrintable(error));
            continue;
        }
        XmlElement back;
        FUZZ_CHECK(ProjectDoc::parse(bytes, back, &error), "own output refused: %s", qPrintable(error));
        const XmlElement &leaf = back.children.back();
        const QString got = doc == &rows ? leaf.attribute(QStringLiteral("Mnemonic")) : leaf.text;
        FUZZ_CHECK(got == value, "'%s' read back as '%s'", printable(value).constData(), printable(got).constData());
    }
}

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
    valueRoundTrip(data, size);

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
    // What was read can always be saved.
    QByteArray checked;
    FUZZ_CHECK(ProjectDoc::serialize(root, &checked, &error) && checked == written, "a read document is refused: %s",
               qPrintable(error));

    XmlElement again;
    FUZZ_CHECK(ProjectDoc::parse(written, again, &error), "own output refused: %s\n%s",
               qPrintable(error), written.constData());
    QString where;
    FUZZ_CHECK(sameTree(root, again, &where), "round trip changed %s\n%s", qPrintable(where),
               written.constData());
    FUZZ_CHECK(ProjectDoc::serialize(again) == written, "second write differs");
    return 0;
}
