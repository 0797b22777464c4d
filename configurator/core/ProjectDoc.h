#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

// A project document held in memory: an element with its attributes in
// document order, its text and its child elements.
struct XmlElement {
    QString name;
    QList<QPair<QString, QString>> attributes;
    QString text; // character data of the element and its descendants
    std::vector<XmlElement> children;

    explicit XmlElement(const QString &n = QString()) : name(n) {}

    // First child element with that name, or nullptr.
    const XmlElement *find(const QString &childName) const;
    bool hasAttribute(const QString &attr) const;
    // The attribute's value; *found (if given) tells whether it exists.
    QString attribute(const QString &attr, bool *found = nullptr) const;
    // The same for a name in plain ASCII, without making a QString of it.
    QString attribute(QLatin1String attr, bool *found = nullptr) const;
    void setAttribute(const QString &attr, const QString &value);
    XmlElement &appendChild(const QString &childName, const QString &childText = QString());
};

// The four whole-file operations every reader and writer of a project
// document goes through.
namespace ProjectDoc {

bool exists(const QString &path);
// Parses the whole file. On failure *error holds the parser's message with
// line and column. The document element is the root, whatever comments or
// processing instructions stand before it.
bool load(const QString &path, XmlElement &root, QString *error);
bool parse(const QByteArray &data, XmlElement &root, QString *error);
// The exact bytes written for a document: no declaration, no indentation,
// UTF-8, attributes in their order. Fails, naming the value and the
// character, when a value holds a character that XML cannot hold or would
// not read back as it is: nothing is written in place of such a value.
bool serialize(const XmlElement &root, QByteArray *out, QString *error);
// The same for a document known to be writable (one just read, or built of
// checked values); empty when it is not.
QByteArray serialize(const XmlElement &root);
// Replaces the file whole or leaves the old one untouched; refuses, with the
// file and the value named, a document that serialize() refuses.
bool save(const QString &path, const XmlElement &root, QString *error);
// Writes bytes to a file whole or not at all; shared by every writer.
bool writeFileAtomic(const QString &path, const QByteArray &data, QString *error);

} // namespace ProjectDoc
