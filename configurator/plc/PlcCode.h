#pragma once
#include "PlcModel.h"

#include <QSet>
#include <QString>
#include <QVector>

// What the three PLC generators share: the declarations of the types and
// blocks, and the block bodies in structured text. The generators differ
// only in how they wrap them (SCL source, IEC 61131-3 text, PLCopen XML).
namespace Plc {

enum class Dialect {
    Iec, // IEC 61131-3 edition 2 structured text
    Scl, // the same, with "#" before the block's own variables
};

struct TypeRef {
    QString elementary;      // "BYTE", "REAL", ... when not derived
    QString derived;         // a named type
    int64_t arrayLength = 0; // > 0: ARRAY [0..arrayLength-1] OF elementary (or the named array type `derived`)
    QString element;         // a named type: ARRAY [1..arrayLength] OF element
};

struct Var {
    Var() = default;
    Var(const QString &n, const TypeRef &t, const QString &c, const QString &i = QString())
        : name(n), type(t), comment(c), init(i)
    {
    }
    QString name;
    TypeRef type;
    QString comment;
    QString init; // an initial value ("1"), empty for the type's own
};

struct TypeDecl {
    QString name;
    bool isArray = false;    // a named byte array (arrayLength bytes)
    int64_t arrayLength = 0;
    QVector<Var> members;
    QString comment;
};

struct Block {
    QString name;
    QString comment;
    QVector<Var> inputs, outputs, locals;
    QString body; // lines of structured text, each ending in LF
};

struct Code {
    QStringList header; // the file's opening comment, line by line
    QVector<TypeDecl> types;
    QVector<Block> blocks; // decode, then encode, always both (one without data says so)
};

// The declarations and bodies for a dialect.
Code buildCode(const Model &model, Dialect dialect);

// Text made safe inside a (* *) comment.
QString commentText(const QString &text);
// A VAR section of a block: "VAR_INPUT", one "name : type;" line per
// variable with its comment, "END_VAR"; the section at `indent` blanks, its
// variables at twice that. Nothing for an empty list.
void writeVars(QString &out, const char *section, const QVector<Var> &list, int indent,
               QString (*typeText)(const TypeRef &));
// A LREAL literal that reads back as exactly v: "LREAL#0.125", "LREAL#1.0E-5".
QString realLiteral(double v);

} // namespace Plc
