// SCL external source for TIA Portal ("Generate blocks from source"): PLC
// data types and function blocks; the byte arrays written out in the
// interface, as the tool has no named array types.
#include "PlcExport.h"

#include <QHash>

namespace Plc {

namespace {

QString elementaryText(const QString &t)
{
    // The tool's own spelling, as its editor shows the types.
    static const QHash<QString, QString> names = {
        {QStringLiteral("BOOL"), QStringLiteral("Bool")},   {QStringLiteral("BYTE"), QStringLiteral("Byte")},
        {QStringLiteral("DWORD"), QStringLiteral("DWord")}, {QStringLiteral("LWORD"), QStringLiteral("LWord")},
        {QStringLiteral("USINT"), QStringLiteral("USInt")}, {QStringLiteral("UINT"), QStringLiteral("UInt")},
        {QStringLiteral("UDINT"), QStringLiteral("UDInt")}, {QStringLiteral("ULINT"), QStringLiteral("ULInt")},
        {QStringLiteral("SINT"), QStringLiteral("SInt")},   {QStringLiteral("INT"), QStringLiteral("Int")},
        {QStringLiteral("DINT"), QStringLiteral("DInt")},   {QStringLiteral("LINT"), QStringLiteral("LInt")},
        {QStringLiteral("REAL"), QStringLiteral("Real")},   {QStringLiteral("LREAL"), QStringLiteral("LReal")}};
    return names.value(t, t);
}

QString typeText(const TypeRef &t)
{
    if (!t.element.isEmpty())
        return QStringLiteral("Array[1..%1] of \"%2\"").arg(t.arrayLength).arg(t.element);
    if (t.arrayLength > 0)
        return QStringLiteral("Array[0..%1] of Byte").arg(t.arrayLength - 1);
    if (!t.derived.isEmpty())
        return QLatin1Char('"') + t.derived + QLatin1Char('"');
    return elementaryText(t.elementary);
}

void vars(QString &out, const char *section, const QVector<Var> &list)
{
    writeVars(out, section, list, 3, typeText);
}

} // namespace

QByteArray writeScl(const Model &model)
{
    const Code code = buildCode(model, Dialect::Scl);
    QString out = QStringLiteral("(*\n");
    for (const QString &l : code.header)
        out += QStringLiteral("  ") + l + QLatin1Char('\n');
    out += QStringLiteral("  Import: External source files > Add new external file, then Generate blocks from source.\n*)\n");
    for (const TypeDecl &t : code.types) {
        if (t.isArray)
            continue;
        out += QStringLiteral("\n(* %1 *)\nTYPE \"%2\"\nVERSION : 0.1\n   STRUCT\n").arg(commentText(t.comment), t.name);
        for (const Var &v : t.members) {
            out += QStringLiteral("      %1 : %2;").arg(v.name, typeText(v.type));
            if (!v.comment.isEmpty())
                out += QStringLiteral(" (* %1 *)").arg(commentText(v.comment));
            out += QLatin1Char('\n');
        }
        out += QStringLiteral("   END_STRUCT;\nEND_TYPE\n");
    }
    for (const Block &b : code.blocks) {
        out += QStringLiteral("\n(* %1 *)\nFUNCTION_BLOCK \"%2\"\n{ S7_Optimized_Access := 'TRUE' }\nVERSION : 0.1\n")
                   .arg(commentText(b.comment), b.name);
        vars(out, "VAR_INPUT", b.inputs);
        vars(out, "VAR_OUTPUT", b.outputs);
        vars(out, "VAR_TEMP", b.locals);
        out += QStringLiteral("BEGIN\n");
        out += b.body;
        out += QStringLiteral("END_FUNCTION_BLOCK\n");
    }
    return out.toUtf8();
}

} // namespace Plc
