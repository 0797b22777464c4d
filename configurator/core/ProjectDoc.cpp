#include "ProjectDoc.h"
#include "OutputFile.h"
#include "TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

const XmlElement *XmlElement::find(const QString &childName) const
{
    for (const XmlElement &c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

bool XmlElement::hasAttribute(const QString &attr) const
{
    for (const auto &a : attributes)
        if (a.first == attr)
            return true;
    return false;
}

namespace {
template <typename Name>
QString attributeOf(const QList<QPair<QString, QString>> &attributes, const Name &attr, bool *found)
{
    for (const auto &a : attributes) {
        if (a.first == attr) {
            if (found)
                *found = true;
            return a.second;
        }
    }
    if (found)
        *found = false;
    return QString();
}
} // namespace

QString XmlElement::attribute(const QString &attr, bool *found) const
{
    return attributeOf(attributes, attr, found);
}

QString XmlElement::attribute(QLatin1String attr, bool *found) const
{
    return attributeOf(attributes, attr, found);
}

void XmlElement::setAttribute(const QString &attr, const QString &value)
{
    for (auto &a : attributes) {
        if (a.first == attr) {
            a.second = value;
            return;
        }
    }
    attributes.append({attr, value});
}

XmlElement &XmlElement::appendChild(const QString &childName, const QString &childText)
{
    children.emplace_back(childName);
    children.back().text = childText;
    return children.back();
}

namespace ProjectDoc {

bool exists(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

namespace {

// Project documents are two levels deep. A damaged or hostile file nesting
// elements without end would otherwise exhaust the stack (a few thousand
// levels on a 1 MB stack), so nesting is limited well below that.
constexpr int MaxDepth = 256;

// Builds one element from the reader positioned on its start tag.
void readElement(QXmlStreamReader &xml, XmlElement &el, int depth)
{
    if (depth > MaxDepth) {
        xml.raiseError(QStringLiteral("Elements are nested deeper than %1 levels.").arg(MaxDepth));
        return;
    }
    el.name = xml.name().toString();
    for (const QXmlStreamAttribute &a : xml.attributes()) {
        // The stream reader lets control characters through in attribute
        // names; XML has no such names, and no writer could write them.
        const QString attrName = a.qualifiedName().toString();
        const qsizetype bad = TextRules::firstNonXmlCharacter(attrName);
        if (bad >= 0) {
            xml.raiseError(QStringLiteral("An attribute name holds the character %1, which XML does not allow.")
                               .arg(TextRules::codePointName(attrName, bad)));
            return;
        }
        if (a.namespaceUri().isEmpty())
            el.attributes.append({a.name().toString(), a.value().toString()});
    }
    QString ownText;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            el.children.emplace_back();
            readElement(xml, el.children.back(), depth + 1);
            if (xml.hasError())
                return;
            ownText += el.children.back().text;
        } else if (t == QXmlStreamReader::Characters) {
            // Whitespace between elements carries no meaning.
            if (!xml.isWhitespace() || xml.isCDATA())
                ownText += xml.text();
            else
                el.text += xml.text(); // kept only if the element turns out to be a leaf
        } else if (t == QXmlStreamReader::EndElement) {
            break;
        }
    }
    if (!el.children.empty() || !ownText.isEmpty())
        el.text = ownText;
}

} // namespace

bool parse(const QByteArray &data, XmlElement &root, QString *error)
{
    root = XmlElement();
    QXmlStreamReader xml(data);
    bool haveRoot = false;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (haveRoot) {
                xml.raiseError(QStringLiteral("Only one top level element is allowed."));
                break;
            }
            readElement(xml, root, 1);
            haveRoot = true;
        }
    }
    if (!xml.hasError() && !haveRoot)
        xml.raiseError(QStringLiteral("The document has no root element."));
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (line %2, column %3)")
                         .arg(xml.errorString())
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber());
        return false;
    }
    return true;
}

bool load(const QString &path, XmlElement &root, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    QString parseError;
    if (!parse(f.readAll(), root, &parseError)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, parseError);
        return false;
    }
    return true;
}

namespace {

// A carriage return written as such reads back as a line feed (XML
// normalises line ends), so it goes out as a character reference.
void writeText(QXmlStreamWriter &w, const QString &text)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype cr = text.indexOf(QLatin1Char('\r'), from);
        const QString part = text.mid(from, cr < 0 ? -1 : cr - from);
        if (!part.isEmpty())
            w.writeCharacters(part);
        if (cr < 0)
            return;
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
}

void writeElement(QXmlStreamWriter &w, const XmlElement &el)
{
    w.writeStartElement(el.name);
    for (const auto &a : el.attributes)
        w.writeAttribute(a.first, a.second);
    if (el.children.empty()) {
        if (!el.text.isEmpty())
            writeText(w, el.text);
    } else {
        for (const XmlElement &c : el.children)
            writeElement(w, c);
    }
    w.writeEndElement();
}

} // namespace

namespace {

// How a message names an element: "row" 3 when it is one of a list (its
// parent holds several of its name, or it alone), the position being the
// editor's row; a setting among others of their own names is "Can_Baud".
QString childLabel(const XmlElement &parent, size_t index, const QString &parentLabel, bool parentIsRoot)
{
    const QString &name = parent.children[index].name;
    int same = 0, ordinal = 0;
    for (size_t i = 0; i < parent.children.size(); ++i) {
        if (parent.children[i].name == name) {
            ++same;
            if (i <= index)
                ordinal = same;
        }
    }
    QString label = QLatin1Char('"') + name + QLatin1Char('"');
    if (same > 1 || parent.children.size() == 1)
        label += QLatin1Char(' ') + QString::number(ordinal);
    if (!parentIsRoot)
        label += QStringLiteral(" in ") + parentLabel;
    return label;
}

bool holdsNonXml(const QString &what, const QString &value, QString *problem)
{
    const qsizetype i = TextRules::firstNonXmlCharacter(value);
    if (i < 0)
        return false;
    *problem = QStringLiteral("%1 holds the character %2, which an XML document cannot hold.")
                   .arg(what, TextRules::codePointName(value, i));
    return true;
}

// The first value that cannot be written at all.
bool findNonXml(const XmlElement &el, const QString &label, bool isRoot, QString *problem)
{
    if (holdsNonXml(QStringLiteral("the name of ") + label, el.name, problem))
        return true;
    for (const auto &a : el.attributes) {
        if (holdsNonXml(QStringLiteral("an attribute name of ") + label, a.first, problem))
            return true;
        if (holdsNonXml(QStringLiteral("the attribute \"%1\" of %2").arg(a.first, label), a.second, problem))
            return true;
    }
    if (el.children.empty())
        return holdsNonXml(QStringLiteral("the text of ") + label, el.text, problem);
    for (size_t i = 0; i < el.children.size(); ++i)
        if (findNonXml(el.children[i], childLabel(el, i, label, isRoot), false, problem))
            return true;
    return false;
}

// The first place where what was read back differs from what was meant to
// be written. A parent's text is only the sum of its children's and is not
// written, so only leaves' text counts.
bool findDifference(const XmlElement &want, const XmlElement &got, const QString &label, bool isRoot,
                    QString *problem)
{
    auto differs = [&](const QString &what) {
        *problem = what + QStringLiteral(" would not read back as it is.");
        return true;
    };
    if (want.name != got.name)
        return differs(QStringLiteral("the name of ") + label);
    if (want.attributes.size() != got.attributes.size())
        return differs(QStringLiteral("the attributes of ") + label);
    for (qsizetype i = 0; i < want.attributes.size(); ++i) {
        if (want.attributes[i].first != got.attributes[i].first)
            return differs(QStringLiteral("the attributes of ") + label);
        if (want.attributes[i].second != got.attributes[i].second)
            return differs(QStringLiteral("the attribute \"%1\" of %2").arg(want.attributes[i].first, label));
    }
    if (want.children.size() != got.children.size())
        return differs(QStringLiteral("the elements in ") + label);
    if (want.children.empty())
        return want.text != got.text && differs(QStringLiteral("the text of ") + label);
    for (size_t i = 0; i < want.children.size(); ++i)
        if (findDifference(want.children[i], got.children[i], childLabel(want, i, label, isRoot), false, problem))
            return true;
    return false;
}

QString rootLabel(const XmlElement &root)
{
    return QLatin1Char('"') + root.name + QLatin1Char('"');
}

bool write(const XmlElement &root, QByteArray *out, QString *problem)
{
    out->clear();
    if (findNonXml(root, rootLabel(root), true, problem))
        return false;
    QXmlStreamWriter w(out);
    w.setAutoFormatting(false);
    writeElement(w, root);
    if (w.hasError()) {
        *problem = QStringLiteral("the document holds a character that an XML document cannot hold.");
        out->clear();
        return false;
    }
    return true;
}

} // namespace

bool serialize(const XmlElement &root, QByteArray *out, QString *error)
{
    QString problem;
    QByteArray bytes;
    bool ok = write(root, &bytes, &problem);
    if (ok) {
        // Whatever the writer does, a value that would come back changed
        // is refused rather than written as something else.
        XmlElement back;
        QString parseError;
        if (!parse(bytes, back, &parseError)) {
            problem = QStringLiteral("the document would not read back (%1).").arg(parseError);
            ok = false;
        } else {
            ok = !findDifference(root, back, rootLabel(root), true, &problem);
        }
    }
    if (!ok) {
        bytes.clear();
        if (error)
            *error = problem;
    }
    if (out)
        *out = bytes;
    return ok;
}

QByteArray serialize(const XmlElement &root)
{
    QByteArray out;
    QString problem;
    write(root, &out, &problem);
    return out;
}

bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error)
{
    // Renaming the temporary file over a pipe, a device or a socket would
    // replace it: only a file is replaced.
    const OutputFile::Kind kind = OutputFile::kindOf(path);
    if (kind != OutputFile::Kind::Missing && kind != OutputFile::Kind::Regular) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": it is not a regular file; it was left as it is.").arg(path);
        return false;
    }
    QSaveFile f(path);
    // Unbuffered, so that a write the system cuts short (disk full, size
    // limit) shows as a short count here: a buffered QSaveFile flushes at
    // commit and there takes a short write for success, committing a
    // truncated file over the old one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    const qint64 written = f.write(data);
    if (written != data.size()) {
        if (error) {
            // A cut-short write leaves no system error text behind.
            const QString reason = written > 0
                ? QStringLiteral("only %1 of %2 bytes could be written (disk full or file too large)")
                      .arg(written).arg(data.size())
                : f.errorString();
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, reason);
        }
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool save(const QString &path, const XmlElement &root, QString *error)
{
    QByteArray data;
    QString problem;
    if (!serialize(root, &data, &problem)) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2 The file was not changed.").arg(path, problem);
        return false;
    }
    return writeFileAtomic(path, data, error);
}

} // namespace ProjectDoc
