#pragma once
// A small interpreter of the structured text the PLC generators write, so
// that tests run the generated blocks instead of reading their text. It is
// strict where a PLC compiler is: every operand of an operator has the same
// type, every assignment the declared type of its target, array indexes stay
// inside their bounds, no variable is read before it holds a value.
//
// The subset: TYPE ... STRUCT / ARRAY ... END_TYPE, FUNCTION_BLOCK with
// VAR_INPUT, VAR_OUTPUT, VAR, VAR_TEMP with initial values (SCL: quoted names, BEGIN, "#"
// before locals, attributes in braces), assignments, IF/ELSIF/ELSE,
// AND OR XOR NOT, = <> < > <= >=, + - * /, typed literals, X_TO_Y
// conversions, SHL, SHR, TRUNC and its typed forms (TRUNC_UDINT).
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace StEval {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class Cat { Bool, Bits, Signed, Unsigned, Real, AnyInt };

struct TypeInfo {
    Cat cat = Cat::AnyInt;
    int width = 64;
};

inline bool elementary(const QString &name, TypeInfo *t)
{
    static const QHash<QString, TypeInfo> table = {
        {QStringLiteral("BOOL"), {Cat::Bool, 1}},      {QStringLiteral("BYTE"), {Cat::Bits, 8}},
        {QStringLiteral("WORD"), {Cat::Bits, 16}},     {QStringLiteral("DWORD"), {Cat::Bits, 32}},
        {QStringLiteral("LWORD"), {Cat::Bits, 64}},    {QStringLiteral("SINT"), {Cat::Signed, 8}},
        {QStringLiteral("INT"), {Cat::Signed, 16}},    {QStringLiteral("DINT"), {Cat::Signed, 32}},
        {QStringLiteral("LINT"), {Cat::Signed, 64}},   {QStringLiteral("USINT"), {Cat::Unsigned, 8}},
        {QStringLiteral("UINT"), {Cat::Unsigned, 16}}, {QStringLiteral("UDINT"), {Cat::Unsigned, 32}},
        {QStringLiteral("ULINT"), {Cat::Unsigned, 64}}, {QStringLiteral("REAL"), {Cat::Real, 32}},
        {QStringLiteral("LREAL"), {Cat::Real, 64}}};
    auto it = table.find(name.toUpper());
    if (it == table.end())
        return false;
    *t = *it;
    return true;
}

struct Value {
    QString type;       // elementary type name; empty: a plain integer literal or TRUNC's result
    uint64_t bits = 0;  // bit strings and integers, two's complement in the type's width
    double real = 0;
    bool negative = false; // plain integers: bits hold an int64

    TypeInfo info() const
    {
        TypeInfo t;
        if (!type.isEmpty() && !elementary(type, &t))
            throw Error("unknown type " + type.toStdString());
        return t;
    }
    int64_t asSigned() const
    {
        const TypeInfo t = info();
        if (type.isEmpty() || t.width >= 64)
            return int64_t(bits);
        const uint64_t sign = uint64_t(1) << (t.width - 1);
        const uint64_t v = bits & ((sign << 1) - 1);
        return int64_t((v ^ sign) - sign);
    }
    bool isSignedNumber() const { return type.isEmpty() ? negative || int64_t(bits) >= 0 : info().cat == Cat::Signed; }
    double asDouble() const
    {
        const TypeInfo t = info();
        if (t.cat == Cat::Real)
            return real;
        if (t.cat == Cat::Signed || (type.isEmpty() && negative))
            return double(asSigned());
        return double(bits);
    }
};

inline uint64_t maskOf(int width)
{
    return width >= 64 ? ~uint64_t(0) : (uint64_t(1) << width) - 1;
}

inline Value make(const QString &type, uint64_t bits)
{
    Value v;
    v.type = type;
    TypeInfo t;
    elementary(type, &t);
    v.bits = bits & maskOf(t.width);
    return v;
}

inline Value makeReal(const QString &type, double d)
{
    Value v;
    v.type = type;
    v.real = type == QLatin1String("REAL") ? double(float(d)) : d;
    return v;
}

inline Value makeBool(bool b)
{
    return make(QStringLiteral("BOOL"), b ? 1 : 0);
}

// --- lexer -------------------------------------------------------------

struct Token {
    enum Kind { Name, Number, UntypedReal, Literal, Symbol, End } kind = End;
    QString text;
};

inline std::vector<Token> lex(const QString &src)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(src.size());
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = src[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("(*")) {
            const int end = src.indexOf(QLatin1String("*)"), i + 2);
            if (end < 0)
                throw Error("unterminated comment");
            i = end + 2;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("//")) {
            while (i < n && src[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('{')) { // SCL attributes
            const int end = src.indexOf(QLatin1Char('}'), i);
            if (end < 0)
                throw Error("unterminated attribute");
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('#')) { // SCL: the block's own variable
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int end = src.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                throw Error("unterminated quoted name");
            out.push_back({Token::Name, src.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && isNameChar(src[j]))
                ++j;
            QString word = src.mid(i, j - i);
            if (j < n && src[j] == QLatin1Char('#')) { // typed literal TYPE#value
                int k = j + 1;
                while (k < n && (isNameChar(src[k]) || src[k] == QLatin1Char('#') || src[k] == QLatin1Char('.') ||
                                 ((src[k] == QLatin1Char('-') || src[k] == QLatin1Char('+')) &&
                                  (src[k - 1] == QLatin1Char('#') || src[k - 1].toUpper() == QLatin1Char('E')))))
                    ++k;
                out.push_back({Token::Literal, src.mid(i, k - i)});
                i = k;
                continue;
            }
            out.push_back({Token::Name, word});
            i = j;
            continue;
        }
        if (c.isDigit()) {
            int j = i;
            while (j < n && (src[j].isDigit() || src[j] == QLatin1Char('_')))
                ++j;
            if (j + 1 < n && src[j] == QLatin1Char('.') && src[j + 1].isDigit()) {
                // Only SCL's VERSION : 0.1 has one.
                ++j;
                while (j < n && src[j].isDigit())
                    ++j;
                out.push_back({Token::UntypedReal, src.mid(i, j - i)});
                i = j;
                continue;
            }
            out.push_back({Token::Number, src.mid(i, j - i)});
            i = j;
            continue;
        }
        static const char *const two[] = {":=", "<>", "<=", ">=", ".."};
        bool done = false;
        for (const char *t : two)
            if (src.mid(i, 2) == QLatin1String(t)) {
                out.push_back({Token::Symbol, QString::fromLatin1(t)});
                i += 2;
                done = true;
                break;
            }
        if (done)
            continue;
        if (QStringLiteral("()[].,;:=<>+-*/").contains(c)) {
            out.push_back({Token::Symbol, QString(c)});
            ++i;
            continue;
        }
        throw Error("unexpected character " + QString(c).toStdString());
    }
    out.push_back({Token::End, QString()});
    return out;
}

inline Value parseLiteral(const QString &text)
{
    const int hash = text.indexOf(QLatin1Char('#'));
    const QString type = text.left(hash).toUpper();
    QString rest = text.mid(hash + 1);
    TypeInfo t;
    if (!elementary(type, &t))
        throw Error("unknown literal type " + text.toStdString());
    if (t.cat == Cat::Real) {
        if (!rest.contains(QLatin1Char('.')))
            throw Error("real literal without a point " + text.toStdString());
        bool ok = false;
        const double d = rest.toDouble(&ok);
        if (!ok)
            throw Error("bad real literal " + text.toStdString());
        return makeReal(type, d);
    }
    bool ok = false;
    uint64_t bits = 0;
    if (rest.startsWith(QLatin1String("16#"))) {
        bits = rest.mid(3).toULongLong(&ok, 16);
    } else if (rest.startsWith(QLatin1Char('-'))) {
        if (t.cat != Cat::Signed)
            throw Error("negative literal of an unsigned type " + text.toStdString());
        bits = uint64_t(rest.toLongLong(&ok));
    } else {
        bits = rest.toULongLong(&ok);
    }
    if (!ok)
        throw Error("bad literal " + text.toStdString());
    if (t.cat != Cat::Signed && t.width < 64 && bits > maskOf(t.width))
        throw Error("literal too large for its type " + text.toStdString());
    return make(type, bits);
}

// --- declarations ------------------------------------------------------

struct TypeDef {
    bool isArray = false;
    int lower = 0, upper = -1;
    QString element;                    // array element type
    QVector<QPair<QString, QString>> members; // struct
};

// Types and variables are kept under upper-case names: PLC names ignore case.
struct Program {
    QHash<QString, TypeDef> types;      // derived types, anonymous arrays included
    struct BlockDecl {
        QHash<QString, QString> vars;   // name -> type
        QStringList inputs, outputs;
        QHash<QString, Value> inits; // name -> initial value
        QString body;
    };
    QHash<QString, BlockDecl> blocks;
};

class Parser
{
public:
    Parser(std::vector<Token> t, const QString &source) : tokens(std::move(t)), src(source) {}

    const Token &peek(int ahead = 0) const { return tokens[std::min(pos + ahead, int(tokens.size()) - 1)]; }
    bool isWord(const char *w, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Name && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isSym(const char *s, int ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Token::Symbol && t.text == QLatin1String(s);
    }
    Token next() { return tokens[std::min(pos++, int(tokens.size()) - 1)]; }
    void expectSym(const char *s)
    {
        if (!isSym(s))
            throw Error(std::string("expected ") + s + " before " + peek().text.toStdString());
        ++pos;
    }
    void expectWord(const char *w)
    {
        if (!isWord(w))
            throw Error(std::string("expected ") + w + " before " + peek().text.toStdString());
        ++pos;
    }
    QString name()
    {
        if (peek().kind != Token::Name)
            throw Error("expected a name before " + peek().text.toStdString());
        return next().text;
    }

    // A type as declared: a name, or ARRAY [a..b] OF name.
    QString typeText(Program &p)
    {
        if (isWord("ARRAY")) {
            ++pos;
            expectSym("[");
            TypeDef d;
            d.isArray = true;
            d.lower = next().text.toInt();
            expectSym("..");
            d.upper = next().text.toInt();
            expectSym("]");
            expectWord("OF");
            d.element = name().toUpper();
            const QString anon = QStringLiteral("ARRAY[%1..%2]OF%3").arg(d.lower).arg(d.upper).arg(d.element);
            p.types.insert(anon, d);
            return anon;
        }
        return name().toUpper();
    }

    void parse(Program &p)
    {
        while (peek().kind != Token::End) {
            if (isWord("TYPE")) {
                ++pos;
                const QString n = name().toUpper();
                if (isSym(":"))
                    ++pos;
                if (isWord("VERSION")) {
                    ++pos;
                    expectSym(":");
                    next();
                }
                if (isWord("STRUCT")) {
                    ++pos;
                    TypeDef d;
                    while (!isWord("END_STRUCT")) {
                        const QString m = name();
                        expectSym(":");
                        d.members.append({m.toUpper(), typeText(p)});
                        expectSym(";");
                    }
                    ++pos;
                    expectSym(";");
                    p.types.insert(n, d);
                } else {
                    const QString declared = typeText(p);
                    p.types.insert(n, p.types.value(declared));
                    expectSym(";");
                }
                expectWord("END_TYPE");
                continue;
            }
            if (isWord("FUNCTION_BLOCK")) {
                ++pos;
                const QString n = name().toUpper();
                Program::BlockDecl b;
                if (isWord("VERSION")) {
                    ++pos;
                    expectSym(":");
                    next();
                }
                while (isWord("VAR_INPUT") || isWord("VAR_OUTPUT") || isWord("VAR") || isWord("VAR_TEMP")) {
                    const QString section = next().text.toUpper();
                    while (!isWord("END_VAR")) {
                        const QString v = name().toUpper();
                        expectSym(":");
                        b.vars.insert(v, typeText(p));
                        // An initial value: a literal, the variable's value until set.
                        if (isSym(":=")) {
                            ++pos;
                            const Token t = next();
                            Value init;
                            if (t.kind == Token::Literal)
                                init = parseLiteral(t.text);
                            else if (t.kind == Token::Number)
                                init.bits = t.text.toULongLong();
                            else
                                throw Error("an initial value must be a literal, not " + t.text.toStdString());
                            b.inits.insert(v, init);
                        }
                        if (section == QLatin1String("VAR_INPUT"))
                            b.inputs << v;
                        if (section == QLatin1String("VAR_OUTPUT"))
                            b.outputs << v;
                        expectSym(";");
                    }
                    ++pos;
                }
                if (isWord("BEGIN"))
                    ++pos;
                const int start = pos;
                while (!isWord("END_FUNCTION_BLOCK")) {
                    if (peek().kind == Token::End)
                        throw Error("no END_FUNCTION_BLOCK");
                    ++pos;
                }
                b.body = QString::number(start); // token index of the body
                ++pos;
                p.blocks.insert(n, b);
                continue;
            }
            throw Error("unexpected " + peek().text.toStdString() + " at the top level");
        }
    }

    std::vector<Token> tokens;
    int pos = 0;
    QString src;
};

// --- expressions and statements -------------------------------------------

struct Node;
using NodeP = std::shared_ptr<Node>;
struct Node {
    enum Kind { Lit, Var, Member, Index, Call, Bin, Not } kind = Lit;
    Value lit;
    QString text;           // name, member, function, operator
    std::vector<NodeP> kids;
};

struct Stmt;
using StmtP = std::shared_ptr<Stmt>;
struct Stmt {
    enum Kind { Assign, If } kind = Assign;
    NodeP target, value;
    std::vector<std::pair<NodeP, std::vector<StmtP>>> branches; // condition (null: ELSE), statements
};

class Machine
{
public:
    // Reads a whole file of types and blocks.
    explicit Machine(const QString &source) : parser(lex(source), source) { parser.parse(program); }

    // Values of the block's variables, by full name ("EEC1.EngineSpeed",
    // "InputData[3]"); upper case not needed.
    QHash<QString, Value> vars;

    void set(const QString &key, const Value &v) { vars.insert(key.toUpper(), v); }
    Value get(const QString &key) const
    {
        auto it = vars.find(key.toUpper());
        if (it == vars.end())
            throw Error("no value for " + key.toStdString());
        return *it;
    }
    bool has(const QString &key) const { return vars.contains(key.toUpper()); }
    QString declaredType(const QString &block, const QString &key) const { return typeOfKey(program.blocks.value(block.toUpper()), key.toUpper()); }
    const Program &prog() const { return program; }

    // Runs the block's body once over vars.
    void run(const QString &blockName)
    {
        const auto it = program.blocks.find(blockName.toUpper());
        if (it == program.blocks.end())
            throw Error("no block " + blockName.toStdString());
        current = &*it;
        for (auto i = it->inits.constBegin(); i != it->inits.constEnd(); ++i)
            if (!vars.contains(i.key()))
                vars.insert(i.key(), adopt(i.value(), it->vars.value(i.key())));
        parser.pos = it->body.toInt();
        std::vector<StmtP> body;
        while (!parser.isWord("END_FUNCTION_BLOCK"))
            body.push_back(statement());
        exec(body);
    }

private:
    Parser parser;
    Program program;
    const Program::BlockDecl *current = nullptr;

    QString typeOfKey(const Program::BlockDecl &b, const QString &key) const
    {
        // key: NAME{.MEMBER|[i]}
        int i = 0;
        while (i < key.size() && key[i] != QLatin1Char('.') && key[i] != QLatin1Char('['))
            ++i;
        QString type = b.vars.value(key.left(i));
        if (type.isEmpty())
            throw Error("undeclared " + key.left(i).toStdString());
        while (i < key.size()) {
            const TypeDef d = program.types.value(type);
            if (key[i] == QLatin1Char('.')) {
                int j = i + 1;
                while (j < key.size() && key[j] != QLatin1Char('.') && key[j] != QLatin1Char('['))
                    ++j;
                const QString m = key.mid(i + 1, j - i - 1);
                QString found;
                for (const auto &p : d.members)
                    if (p.first == m)
                        found = p.second;
                if (found.isEmpty())
                    throw Error("no member " + m.toStdString() + " in " + type.toStdString());
                type = found;
                i = j;
            } else {
                const int j = key.indexOf(QLatin1Char(']'), i);
                const int index = key.mid(i + 1, j - i - 1).toInt();
                if (!d.isArray)
                    throw Error("index into a non-array " + key.toStdString());
                if (index < d.lower || index > d.upper)
                    throw Error("index out of bounds " + key.toStdString());
                type = d.element;
                i = j + 1;
            }
        }
        return type;
    }

    NodeP primary()
    {
        Parser &p = parser;
        if (p.isSym("(")) {
            ++p.pos;
            NodeP e = expr();
            p.expectSym(")");
            return e;
        }
        const Token t = p.next();
        auto n = std::make_shared<Node>();
        if (t.kind == Token::Literal) {
            n->lit = parseLiteral(t.text);
            return n;
        }
        if (t.kind == Token::Number) {
            n->lit.bits = t.text.toULongLong();
            return n;
        }
        if (t.kind == Token::Name && (t.text == QLatin1String("TRUE") || t.text == QLatin1String("FALSE"))) {
            n->lit = makeBool(t.text == QLatin1String("TRUE"));
            return n;
        }
        if (t.kind != Token::Name)
            throw Error("unexpected " + t.text.toStdString() + (t.kind == Token::UntypedReal ? " (a real literal needs its type)" : ""));
        if (p.isSym("(")) {
            ++p.pos;
            n->kind = Node::Call;
            n->text = t.text.toUpper();
            while (!p.isSym(")")) {
                if (p.peek().kind == Token::Name && p.isSym(":=", 1))
                    p.pos += 2; // formal parameter name: IN, N
                n->kids.push_back(expr());
                if (p.isSym(","))
                    ++p.pos;
            }
            ++p.pos;
            return n;
        }
        n->kind = Node::Var;
        n->text = t.text.toUpper();
        NodeP cur = n;
        for (;;) {
            if (p.isSym(".")) {
                ++p.pos;
                auto m = std::make_shared<Node>();
                m->kind = Node::Member;
                m->text = p.name().toUpper();
                m->kids.push_back(cur);
                cur = m;
            } else if (p.isSym("[")) {
                ++p.pos;
                auto ix = std::make_shared<Node>();
                ix->kind = Node::Index;
                ix->kids.push_back(cur);
                ix->kids.push_back(expr());
                p.expectSym("]");
                cur = ix;
            } else {
                return cur;
            }
        }
    }

    NodeP unary()
    {
        if (parser.isWord("NOT")) {
            ++parser.pos;
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->kids.push_back(unary());
            return n;
        }
        return primary();
    }

    NodeP binary(int level)
    {
        static const QStringList levels[] = {{QStringLiteral("OR")},
                                             {QStringLiteral("XOR")},
                                             {QStringLiteral("AND")},
                                             {QStringLiteral("="), QStringLiteral("<>")},
                                             {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")},
                                             {QStringLiteral("+"), QStringLiteral("-")},
                                             {QStringLiteral("*"), QStringLiteral("/")}};
        if (level == 7)
            return unary();
        NodeP left = binary(level + 1);
        for (;;) {
            const Token &t = parser.peek();
            const QString op = t.kind == Token::Name ? t.text.toUpper() : t.text;
            if ((t.kind != Token::Symbol && t.kind != Token::Name) || !levels[level].contains(op))
                return left;
            ++parser.pos;
            auto n = std::make_shared<Node>();
            n->kind = Node::Bin;
            n->text = op;
            n->kids = {left, binary(level + 1)};
            left = n;
        }
    }

    NodeP expr() { return binary(0); }

    std::vector<StmtP> statements(std::initializer_list<const char *> until)
    {
        std::vector<StmtP> list;
        for (;;) {
            for (const char *u : until)
                if (parser.isWord(u))
                    return list;
            if (parser.peek().kind == Token::End)
                throw Error("unexpected end");
            list.push_back(statement());
        }
    }

    StmtP statement()
    {
        auto s = std::make_shared<Stmt>();
        if (parser.isWord("IF")) {
            s->kind = Stmt::If;
            ++parser.pos;
            NodeP cond = expr();
            parser.expectWord("THEN");
            s->branches.push_back({cond, statements({"ELSIF", "ELSE", "END_IF"})});
            while (parser.isWord("ELSIF")) {
                ++parser.pos;
                NodeP c = expr();
                parser.expectWord("THEN");
                s->branches.push_back({c, statements({"ELSIF", "ELSE", "END_IF"})});
            }
            if (parser.isWord("ELSE")) {
                ++parser.pos;
                s->branches.push_back({nullptr, statements({"END_IF"})});
            }
            parser.expectWord("END_IF");
            parser.expectSym(";");
            return s;
        }
        s->target = primary();
        parser.expectSym(":=");
        s->value = expr();
        parser.expectSym(";");
        return s;
    }

    QString keyOf(const NodeP &n)
    {
        switch (n->kind) {
        case Node::Var: return n->text;
        case Node::Member: return keyOf(n->kids[0]) + QLatin1Char('.') + n->text;
        case Node::Index: {
            const Value i = eval(n->kids[1]);
            return keyOf(n->kids[0]) + QStringLiteral("[%1]").arg(qint64(i.asSigned()));
        }
        default: throw Error("not a variable");
        }
    }

    static void sameType(const Value &a, const Value &b, const QString &op)
    {
        if (a.type != b.type && !a.type.isEmpty() && !b.type.isEmpty())
            throw Error(("operands of " + op + " differ: " + a.type + " and " + b.type).toStdString());
    }

    static Value adopt(const Value &v, const QString &type)
    {
        if (!v.type.isEmpty())
            return v;
        TypeInfo t;
        if (!elementary(type, &t) || (t.cat != Cat::Signed && t.cat != Cat::Unsigned))
            throw Error("a plain integer where " + type.toStdString() + " is needed");
        return make(type, v.bits);
    }

    Value convert(const Value &v, const QString &from, const QString &to)
    {
        if (v.type != from)
            throw Error(("conversion " + from + "_TO_" + to + " of a " + v.type).toStdString());
        TypeInfo t;
        if (!elementary(to, &t))
            throw Error("unknown conversion target " + to.toStdString());
        const TypeInfo f = v.info();
        if (t.cat == Cat::Real) {
            if (f.cat == Cat::Real)
                return makeReal(to, v.real);
            return makeReal(to, v.asDouble());
        }
        if (f.cat == Cat::Real)
            throw Error("REAL to integer conversions round differently on each PLC: not used");
        if (t.cat == Cat::Bool)
            return makeBool(v.bits != 0);
        // Integers and bit strings: the bit pattern, sign-extended from a
        // signed source, cut to the target's width.
        const uint64_t bits = f.cat == Cat::Signed ? uint64_t(v.asSigned()) : v.bits;
        return make(to, bits);
    }

    Value call(const NodeP &n)
    {
        std::vector<Value> a;
        for (const NodeP &k : n->kids)
            a.push_back(eval(k));
        const QString &f = n->text;
        if (f == QLatin1String("SHL") || f == QLatin1String("SHR")) {
            if (a.size() != 2 || a[0].info().cat != Cat::Bits)
                throw Error("SHL/SHR take a bit string and a count");
            const int width = a[0].info().width;
            const uint64_t count = a[1].bits;
            if (count >= uint64_t(width))
                throw Error("shift by the width or more");
            return make(a[0].type, f == QLatin1String("SHL") ? a[0].bits << count : a[0].bits >> count);
        }
        if (f == QLatin1String("TRUNC")) {
            if (a.size() != 1 || a[0].info().cat != Cat::Real)
                throw Error("TRUNC takes a real");
            const double t = std::trunc(a[0].real);
            if (!(t > -9.3e18 && t < 1.85e19))
                throw Error("TRUNC out of range");
            Value v;
            if (t < 0) {
                v.bits = uint64_t(int64_t(t));
                v.negative = true;
            } else {
                v.bits = uint64_t(t);
            }
            return v;
        }
        if (f.startsWith(QLatin1String("TRUNC_"))) {
            // Typed: the result must fit the type named, as a PLC would fault.
            const QString type = f.mid(6);
            TypeInfo t;
            if (!elementary(type, &t) || (t.cat != Cat::Signed && t.cat != Cat::Unsigned))
                throw Error("unknown function " + f.toStdString());
            if (a.size() != 1 || a[0].info().cat != Cat::Real)
                throw Error("TRUNC takes a real");
            const double v = std::trunc(a[0].real);
            const double lo = t.cat == Cat::Signed ? -std::ldexp(1.0, t.width - 1) : 0.0;
            const double above = t.cat == Cat::Signed ? std::ldexp(1.0, t.width - 1) : std::ldexp(1.0, t.width);
            if (!(v >= lo && v < above))
                throw Error(f.toStdString() + " out of range");
            return make(type, v < 0 ? uint64_t(int64_t(v)) : uint64_t(v));
        }
        const int sep = f.indexOf(QLatin1String("_TO_"));
        if (sep > 0 && a.size() == 1)
            return convert(a[0], f.left(sep), f.mid(sep + 4));
        throw Error("unknown function " + f.toStdString());
    }

    Value eval(const NodeP &n)
    {
        switch (n->kind) {
        case Node::Lit: return n->lit;
        case Node::Var:
        case Node::Member:
        case Node::Index: return get(keyOf(n));
        case Node::Call: return call(n);
        case Node::Not: {
            const Value v = eval(n->kids[0]);
            const TypeInfo t = v.info();
            if (t.cat != Cat::Bool && t.cat != Cat::Bits)
                throw Error("NOT of a number");
            return make(v.type, ~v.bits);
        }
        case Node::Bin: break;
        }
        Value a = eval(n->kids[0]), b = eval(n->kids[1]);
        const QString &op = n->text;
        if (a.type.isEmpty() && !b.type.isEmpty())
            a = adopt(a, b.type);
        if (b.type.isEmpty() && !a.type.isEmpty())
            b = adopt(b, a.type);
        sameType(a, b, op);
        const TypeInfo t = a.info();
        if (op == QLatin1String("AND") || op == QLatin1String("OR") || op == QLatin1String("XOR")) {
            if (t.cat != Cat::Bool && t.cat != Cat::Bits)
                throw Error("logic on numbers");
            const uint64_t r = op == QLatin1String("AND") ? a.bits & b.bits : op == QLatin1String("OR") ? a.bits | b.bits : a.bits ^ b.bits;
            return make(a.type, r);
        }
        if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">") ||
            op == QLatin1String("<=") || op == QLatin1String(">=")) {
            int c = 0;
            bool unordered = false;
            if (t.cat == Cat::Real) {
                unordered = std::isnan(a.real) || std::isnan(b.real);
                c = a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
            } else if (t.cat == Cat::Signed) {
                c = a.asSigned() < b.asSigned() ? -1 : a.asSigned() > b.asSigned() ? 1 : 0;
            } else {
                c = a.bits < b.bits ? -1 : a.bits > b.bits ? 1 : 0;
            }
            bool r = false;
            if (op == QLatin1String("<>"))
                r = unordered || c != 0;
            else if (!unordered)
                r = op == QLatin1String("=") ? c == 0 : op == QLatin1String("<") ? c < 0 : op == QLatin1String(">") ? c > 0
                  : op == QLatin1String("<=") ? c <= 0 : c >= 0;
            return makeBool(r);
        }
        if (t.cat == Cat::Real) {
            const double r = op == QLatin1String("+") ? a.real + b.real : op == QLatin1String("-") ? a.real - b.real
                           : op == QLatin1String("*") ? a.real * b.real : a.real / b.real;
            return makeReal(a.type, r);
        }
        if (t.cat != Cat::Signed && t.cat != Cat::Unsigned)
            throw Error("arithmetic on " + a.type.toStdString());
        if (op == QLatin1String("/"))
            throw Error("integer division is not used");
        const uint64_t r = op == QLatin1String("+") ? a.bits + b.bits : op == QLatin1String("-") ? a.bits - b.bits
                                                                                               : uint64_t(a.asSigned() * b.asSigned());
        return make(a.type, r);
    }

    void exec(const std::vector<StmtP> &list)
    {
        for (const StmtP &s : list) {
            if (s->kind == Stmt::If) {
                for (const auto &br : s->branches) {
                    if (br.first) {
                        const Value c = eval(br.first);
                        if (c.type != QLatin1String("BOOL"))
                            throw Error("IF on a non-BOOL");
                        if (!c.bits)
                            continue;
                    }
                    exec(br.second);
                    break;
                }
                continue;
            }
            const QString key = keyOf(s->target);
            const QString declared = typeOfKey(*current, key);
            Value v = eval(s->value);
            if (v.type.isEmpty())
                v = adopt(v, declared);
            if (v.type != declared)
                throw Error(("assigning " + v.type + " to " + key + " of " + declared).toStdString());
            set(key, v);
        }
    }
};

} // namespace StEval
