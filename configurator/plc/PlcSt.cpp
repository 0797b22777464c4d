// IEC 61131-3 structured text in the strict form of edition 2: named array
// types for the block interface, explicit conversions, no pragmas.
#include "PlcExport.h"

namespace Plc {

namespace {

QString typeText(const TypeRef &t)
{
    if (!t.element.isEmpty())
        return QStringLiteral("ARRAY [1..%1] OF %2").arg(t.arrayLength).arg(t.element);
    if (!t.derived.isEmpty())
        return t.derived;
    if (t.arrayLength > 0)
        return QStringLiteral("ARRAY [0..%1] OF %2").arg(t.arrayLength - 1).arg(t.elementary);
    return t.elementary;
}

void vars(QString &out, const char *section, const QVector<Var> &list)
{
    writeVars(out, section, list, 4, typeText);
}

} // namespace

QByteArray writeSt(const Model &model)
{
    const Code code = buildCode(model, Dialect::Iec);
    QString out = QStringLiteral("(*\n");
    for (const QString &l : code.header)
        out += QStringLiteral("  ") + l + QLatin1Char('\n');
    out += QStringLiteral("*)\n");
    for (const TypeDecl &t : code.types) {
        out += QStringLiteral("\n(* %1 *)\nTYPE %2 :\n").arg(commentText(t.comment), t.name);
        if (t.isArray) {
            out += QStringLiteral("    ARRAY [0..%1] OF BYTE;\nEND_TYPE\n").arg(t.arrayLength - 1);
            continue;
        }
        out += QStringLiteral("    STRUCT\n");
        for (const Var &v : t.members) {
            out += QStringLiteral("        %1 : %2;").arg(v.name, typeText(v.type));
            if (!v.comment.isEmpty())
                out += QStringLiteral(" (* %1 *)").arg(commentText(v.comment));
            out += QLatin1Char('\n');
        }
        out += QStringLiteral("    END_STRUCT;\nEND_TYPE\n");
    }
    for (const Block &b : code.blocks) {
        out += QStringLiteral("\n(* %1 *)\nFUNCTION_BLOCK %2\n").arg(commentText(b.comment), b.name);
        vars(out, "VAR_INPUT", b.inputs);
        vars(out, "VAR_OUTPUT", b.outputs);
        vars(out, "VAR", b.locals);
        out += b.body;
        out += QStringLiteral("END_FUNCTION_BLOCK\n");
    }
    return out.toUtf8();
}

} // namespace Plc
