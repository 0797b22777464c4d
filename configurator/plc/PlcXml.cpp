// PLCopen TC6 XML 2.01: the same types and blocks, bodies in structured text.
#include "PlcExport.h"

#include <QXmlStreamWriter>

namespace Plc {

namespace {

const char *const kNamespace = "http://www.plcopen.org/xml/tc6_0201";
const char *const kXhtml = "http://www.w3.org/1999/xhtml";

void writeType(QXmlStreamWriter &w, const TypeRef &t)
{
    if (!t.element.isEmpty()) {
        w.writeStartElement(QStringLiteral("array"));
        w.writeEmptyElement(QStringLiteral("dimension"));
        w.writeAttribute(QStringLiteral("lower"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("upper"), QString::number(t.arrayLength));
        w.writeStartElement(QStringLiteral("baseType"));
        w.writeEmptyElement(QStringLiteral("derived"));
        w.writeAttribute(QStringLiteral("name"), t.element);
        w.writeEndElement();
        w.writeEndElement();
        return;
    }
    if (!t.derived.isEmpty()) {
        w.writeEmptyElement(QStringLiteral("derived"));
        w.writeAttribute(QStringLiteral("name"), t.derived);
        return;
    }
    if (t.arrayLength > 0) {
        w.writeStartElement(QStringLiteral("array"));
        w.writeEmptyElement(QStringLiteral("dimension"));
        w.writeAttribute(QStringLiteral("lower"), QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("upper"), QString::number(t.arrayLength - 1));
        w.writeStartElement(QStringLiteral("baseType"));
        w.writeEmptyElement(t.elementary);
        w.writeEndElement();
        w.writeEndElement();
        return;
    }
    w.writeEmptyElement(t.elementary);
}

void writeText(QXmlStreamWriter &w, const QString &element, const QString &text)
{
    w.writeStartElement(element);
    w.writeStartElement(QString::fromLatin1(kXhtml), QStringLiteral("p"));
    w.writeCharacters(text);
    w.writeEndElement();
    w.writeEndElement();
}

void writeVars(QXmlStreamWriter &w, const QString &element, const QVector<Var> &vars)
{
    if (vars.isEmpty())
        return;
    w.writeStartElement(element);
    for (const Var &v : vars) {
        w.writeStartElement(QStringLiteral("variable"));
        w.writeAttribute(QStringLiteral("name"), v.name);
        w.writeStartElement(QStringLiteral("type"));
        writeType(w, v.type);
        w.writeEndElement();
        if (!v.init.isEmpty()) {
            w.writeStartElement(QStringLiteral("initialValue"));
            w.writeEmptyElement(QStringLiteral("simpleValue"));
            w.writeAttribute(QStringLiteral("value"), v.init);
            w.writeEndElement();
        }
        if (!v.comment.isEmpty())
            writeText(w, QStringLiteral("documentation"), v.comment);
        w.writeEndElement();
    }
    w.writeEndElement();
}

// An XML comment cannot hold "--".
QString xmlComment(QString text)
{
    while (text.contains(QLatin1String("--")))
        text.replace(QLatin1String("--"), QLatin1String("- -"));
    if (text.endsWith(QLatin1Char('-')))
        text += QLatin1Char(' ');
    return text;
}

} // namespace

QByteArray writePlcOpen(const Model &model)
{
    const Code code = buildCode(model, Dialect::Iec);
    const QString stamp = model.options.date.toString(Qt::ISODate) + QStringLiteral("T00:00:00");
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeComment(xmlComment(QLatin1Char('\n') + code.header.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    w.writeDefaultNamespace(QString::fromLatin1(kNamespace));
    w.writeNamespace(QString::fromLatin1(kXhtml), QStringLiteral("xhtml"));
    w.writeStartElement(QString::fromLatin1(kNamespace), QStringLiteral("project"));

    w.writeEmptyElement(QStringLiteral("fileHeader"));
    w.writeAttribute(QStringLiteral("companyName"), QStringLiteral("Corvane"));
    w.writeAttribute(QStringLiteral("productName"), QStringLiteral("Marvold_V19392Uvova"));
    w.writeAttribute(QStringLiteral("productVersion"), model.options.programVersion);
    w.writeAttribute(QStringLiteral("creationDateTime"), stamp);
    w.writeAttribute(QStringLiteral("contentDescription"), QStringLiteral("generated: edit the project, not this file"));

    w.writeStartElement(QStringLiteral("contentHeader"));
    w.writeAttribute(QStringLiteral("name"), model.options.projectName.isEmpty() ? model.prefix : model.options.projectName);
    w.writeAttribute(QStringLiteral("modificationDateTime"), stamp);
    w.writeTextElement(QStringLiteral("Comment"), code.header.join(QLatin1Char('\n')));
    w.writeStartElement(QStringLiteral("coordinateInfo"));
    for (const char *lang : {"fbd", "ld", "sfc"}) {
        w.writeStartElement(QString::fromLatin1(lang));
        w.writeEmptyElement(QStringLiteral("scaling"));
        w.writeAttribute(QStringLiteral("x"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("y"), QStringLiteral("1"));
        w.writeEndElement();
    }
    w.writeEndElement(); // coordinateInfo
    w.writeEndElement(); // contentHeader

    w.writeStartElement(QStringLiteral("types"));
    w.writeStartElement(QStringLiteral("dataTypes"));
    for (const TypeDecl &t : code.types) {
        w.writeStartElement(QStringLiteral("dataType"));
        w.writeAttribute(QStringLiteral("name"), t.name);
        w.writeStartElement(QStringLiteral("baseType"));
        if (t.isArray) {
            TypeRef a;
            a.elementary = QStringLiteral("BYTE");
            a.arrayLength = t.arrayLength;
            writeType(w, a);
        } else {
            writeVars(w, QStringLiteral("struct"), t.members);
        }
        w.writeEndElement(); // baseType
        writeText(w, QStringLiteral("documentation"), t.comment);
        w.writeEndElement(); // dataType
    }
    w.writeEndElement(); // dataTypes
    w.writeStartElement(QStringLiteral("pous"));
    for (const Block &b : code.blocks) {
        w.writeStartElement(QStringLiteral("pou"));
        w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("pouType"), QStringLiteral("functionBlock"));
        w.writeStartElement(QStringLiteral("interface"));
        writeVars(w, QStringLiteral("inputVars"), b.inputs);
        writeVars(w, QStringLiteral("outputVars"), b.outputs);
        writeVars(w, QStringLiteral("localVars"), b.locals);
        w.writeEndElement(); // interface
        w.writeStartElement(QStringLiteral("body"));
        writeText(w, QStringLiteral("ST"), b.body);
        w.writeEndElement(); // body
        writeText(w, QStringLiteral("documentation"), b.comment);
        w.writeEndElement(); // pou
    }
    w.writeEndElement(); // pous
    w.writeEndElement(); // types
    w.writeStartElement(QStringLiteral("instances"));
    w.writeEmptyElement(QStringLiteral("configurations"));
    w.writeEndElement();
    w.writeEndElement(); // project
    w.writeEndDocument();
    return bytes;
}

} // namespace Plc
