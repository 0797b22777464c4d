#include "DbcParser.h"

#include "DbcLexer.h"
#include "DbcResolve.h"

#include <QHash>
#include <QVarLengthArray>

#include <cmath>
#include <cstdint>
#include <limits>

// The grammar's statements: one function a statement, each taking its
// tokens and putting what it says into the messages and the file.
namespace Dbc::detail {

namespace {

// A word compared with a keyword, length first.
template <size_t N>
inline bool is(QStringView word, const char (&keyword)[N])
{
    if (word.size() != qsizetype(N - 1))
        return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (word[qsizetype(i)].unicode() != uchar(keyword[i]))
            return false;
    return true;
}

// Statements read, and those skipped up to their ';'.
const QStringList &readKeywords()
{
    static const QStringList k = {
        QStringLiteral("VERSION"), QStringLiteral("NS_"),         QStringLiteral("BS_"),        QStringLiteral("BU_"),
        QStringLiteral("BO_"),     QStringLiteral("SG_"),         QStringLiteral("CM_"),        QStringLiteral("BA_DEF_"),
        QStringLiteral("BA_DEF_DEF_"), QStringLiteral("BA_"),     QStringLiteral("VAL_TABLE_"), QStringLiteral("VAL_"),
        QStringLiteral("SIG_VALTYPE_"), QStringLiteral("BO_TX_BU_"), QStringLiteral("SG_MUL_VAL_")};
    return k;
}

const QStringList &skippedKeywords()
{
    static const QStringList k = {
        QStringLiteral("BA_DEF_REL_"), QStringLiteral("BA_REL_"),       QStringLiteral("BA_DEF_DEF_REL_"),
        QStringLiteral("EV_"),         QStringLiteral("ENVVAR_DATA_"),  QStringLiteral("SGTYPE_"),
        QStringLiteral("SGTYPE_VAL_"), QStringLiteral("BA_DEF_SGTYPE_"), QStringLiteral("BA_SGTYPE_"),
        QStringLiteral("SIG_TYPE_REF_"), QStringLiteral("SIG_GROUP_"),
        QStringLiteral("CAT_DEF_"),    QStringLiteral("CAT_"),          QStringLiteral("FILTER"),
        QStringLiteral("BU_SG_REL_"),  QStringLiteral("BU_EV_REL_"),    QStringLiteral("BU_BO_REL_"),
        QStringLiteral("EV_DATA_"),    QStringLiteral("SIGTYPE_VALTYPE_")};
    return k;
}

bool isStatementKeyword(QStringView word)
{
    return readKeywords().contains(word) || skippedKeywords().contains(word);
}

// The common one-line form of the statements a file holds by the hundred
// thousand (SG_, and BA_, CM_ and VAL_ of signals and messages), read
// straight from the text between the keyword and the line end. Anything
// it does not know (a line end inside, escapes, non-ASCII, comments,
// faults) makes it give up before anything is kept: the statement is then
// read token by token as any other, with the same result and the same
// faults.
struct LineScan {
    const QChar *p, *end; // end: the end of the piece; a line end stops it too

    static bool letter(ushort c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool digit(ushort c) { return c >= '0' && c <= '9'; }
    ushort at(const QChar *q) const { return q < end ? q->unicode() : ushort('\n'); }
    // Blanks as the lexer skips them, a line end left alone.
    void blanks()
    {
        while (p < end) {
            const ushort c = p->unicode();
            if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
                break;
            ++p;
        }
    }
    // A character after a name or number that makes the lexer go on or fail.
    static bool continues(ushort c) { return letter(c) || digit(c) || c >= 0x80; }
    bool punct(char c)
    {
        blanks();
        if (at(p) != ushort(c))
            return false;
        ++p;
        return true;
    }
    bool ident(QStringView *out)
    {
        blanks();
        const QChar *from = p;
        if (!letter(at(p)))
            return false;
        while (letter(at(p)) || digit(at(p)))
            ++p;
        if (at(p) >= 0x80)
            return false;
        *out = QStringView(from, p);
        return true;
    }
    bool unsignedNumber(uint64_t max, uint64_t *v)
    {
        blanks();
        const QChar *from = p;
        uint64_t n = 0;
        while (digit(at(p)) && p - from < 10)
            n = n * 10 + (p++->unicode() - '0');
        if (p == from || digit(at(p)) || at(p) == '.' || continues(at(p)) || n > max)
            return false;
        *v = n;
        return true;
    }
    // A number token as the lexer reads one.
    bool number(QStringView *out)
    {
        const QChar *from = p;
        if (!digit(at(p)) && !(at(p) == '.' && digit(at(p + 1))))
            return false;
        while (digit(at(p)))
            ++p;
        if (at(p) == '.') {
            ++p;
            while (digit(at(p)))
                ++p;
        }
        if (at(p) == 'e' || at(p) == 'E') {
            const QChar *q = p + 1;
            if (at(q) == '+' || at(q) == '-')
                ++q;
            if (digit(at(q))) {
                p = q;
                while (digit(at(p)))
                    ++p;
            }
        }
        if (continues(at(p)))
            return false;
        *out = QStringView(from, p);
        return true;
    }
    // As Parser::real: a sign right before the number.
    bool real(double *v, bool *beyond)
    {
        blanks();
        const bool negative = at(p) == '-';
        if (negative || at(p) == '+')
            ++p;
        QStringView text;
        if (!number(&text))
            return false;
        bool ok = false;
        double d = toDouble(text, &ok);
        *beyond = !ok || !std::isfinite(d);
        if (*beyond)
            d = tooLarge(text) ? std::numeric_limits<double>::max() : 0.0;
        *v = negative ? -d : d;
        return true;
    }
    // A text in quotes without escapes, on the line.
    bool string(QStringView *out)
    {
        blanks();
        if (at(p) != '"')
            return false;
        const QChar *from = ++p;
        for (;; ++p) {
            const ushort c = at(p);
            if (c == '"')
                break;
            if (c == '\\' || c == '\r' || c == '\n')
                return false;
        }
        *out = QStringView(from, p++);
        return true;
    }
    // A number with its sign, as Parser::signedNumberView gives it.
    bool signedNumber(QStringView *out)
    {
        blanks();
        const QChar *from = p;
        if (at(p) == '-' || at(p) == '+')
            ++p;
        QStringView n;
        if (!number(&n))
            return false;
        *out = QStringView(from, p);
        return true;
    }
    bool lineEnds()
    {
        blanks();
        return at(p) == '\n';
    }
};

class Parser
{
public:
    Parser(Source &source, File *f, qsizetype expectedMessages) : lex(source), file(f)
    {
        messages.reserve(expectedMessages);
        nextSame.reserve(expectedMessages);
        byId.reserve(expectedMessages);
    }
    void run();

private:
    Lexer lex;
    File *file;
    int statementLine = 0;
    QVector<Message> messages; // the pseudo-message included, until the end
    QHash<uint32_t, std::pair<int, int>> byId; // identifier to its first and last message
    QVector<int> nextSame;      // a message to the next of its identifier, -1
    // The messages' names and transmitters; a transmitter's text once.
    QExplicitlySharedDataPointer<MessageTexts> texts{new MessageTexts};
    QHash<QString, uint32_t> transmitterAt;
    QHash<QString, QString> nodeLongNames; // SystemNodeLongSymbol
    QHash<QString, int> definitionIndex;
    // (message, signal name) to the first signal of that name.
    QHash<QPair<int, QString>, int> signalIndex;
    // Names, units and node lists repeat thousands of times: one copy each.
    QHash<QStringView, QString> interned;
    // Keys view the text of their value's first.
    QHash<QStringView, std::pair<QString, QStringList>> sharedReceivers;
    QHash<QString, ValueTable> sharedValues;
    // The same, for a text that mostly repeats the one before at its place
    // (the unit, the attribute's name): compared before it is hashed.
    QString intern(QStringView v, QString *last)
    {
        if (last->size() != v.size() || QStringView(*last) != v)
            *last = intern(v);
        return *last;
    }
    QString lastUnit, lastAttribute;
    // Value lists of the common form as written (QStringView keys view the
    // stored text), beside sharedValues.
    QHash<QStringView, std::pair<QString, ValueTable>> sharedWrittenValues;
    QString intern(QStringView v)
    {
        auto it = interned.constFind(v);
        if (it == interned.constEnd()) {
            const QString s = v.toString();
            it = interned.insert(QStringView(s), s); // the key views the stored string's shared data
        }
        return *it;
    }

    // Passed over with a word, at the statement's line.
    // Kept up to a bound: a file of a million messages may give each a note.
    void note(int message, const QString &text)
    {
        if (file->notes.size() < kMaxNotes)
            file->notes.append({statementLine, message, text});
        else if (notesLeftOut++ == 0)
            firstLeftOut = statementLine;
    }
    static constexpr int kMaxNotes = 10000;
    int64_t notesLeftOut = 0;
    int firstLeftOut = 0;

    [[noreturn]] void fail(const Token &at, const QString &message) const
    {
        const QString what = at.type == Token::Bad ? at.text.toString() : message;
        // The line is that of the statement; a column only where it belongs to that line.
        if (at.line == statementLine)
            throw Failure{statementLine, at.column, what};
        const QString end = QStringLiteral("the end of the file");
        QString where = at.type != Token::End ? QStringLiteral(" (at line %1, column %2)").arg(at.line).arg(at.column)
                        : what.contains(end)  ? QString()
                                              : QStringLiteral(" (at %1)").arg(end);
        throw Failure{statementLine, 0, what + where};
    }

    static QString describe(const Token &t)
    {
        switch (t.type) {
        case Token::End: return QStringLiteral("the end of the file");
        case Token::String: return QStringLiteral("a text in quotes");
        default: return QLatin1Char('"') + t.text.left(40).toString() + QLatin1Char('"');
        }
    }

    bool isPunct(const Token &t, char c) const { return t.type == Token::Punct && t.text.at(0) == QLatin1Char(c); }
    bool peekPunct(char c) const { return isPunct(lex.peek(), c); }
    bool sameLine() const { return lex.peek().type != Token::End && lex.peek().line == lex.lastEndLine; }

    void expectPunct(char c)
    {
        if (!peekPunct(c))
            fail(lex.peek(), QStringLiteral("expected '%1' but found %2").arg(QLatin1Char(c)).arg(describe(lex.peek())));
        lex.take();
    }
    void optionalPunct(char c)
    {
        if (peekPunct(c))
            lex.take();
    }
    QString identifier(const char *what)
    {
        if (lex.peek().type != Token::Ident)
            fail(lex.peek(), QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(lex.peek())));
        return lex.take().text.toString();
    }
    // The same, shared with every earlier equal text.
    QString internedIdentifier(const char *what)
    {
        if (lex.peek().type != Token::Ident)
            identifier(what);
        const Token t = lex.take();
        return intern(t.text);
    }
    QString internedString(const char *what)
    {
        if (lex.peek().type != Token::String)
            string(what);
        const Token t = lex.take();
        return intern(t.text);
    }
    QString string(const char *what)
    {
        if (lex.peek().type != Token::String)
            fail(lex.peek(), QStringLiteral("expected %1 in quotes but found %2").arg(QLatin1String(what), describe(lex.peek())));
        return lex.take().text.toString();
    }
    // A whole number without sign, at most max.
    uint64_t unsignedNumber(const char *what, uint64_t max)
    {
        const Token &t = lex.peek();
        if (t.type != Token::Number)
            fail(t, QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(t)));
        uint64_t v = 0;
        bool ok = t.text.size() <= 20;
        for (qsizetype i = 0; ok && i < t.text.size(); ++i) {
            const ushort d = t.text[i].unicode();
            ok = d >= '0' && d <= '9' && v <= (UINT64_MAX - (d - '0')) / 10;
            v = v * 10 + (d - '0');
        }
        if (!ok || v > max)
            fail(t, QStringLiteral("%1 %2 is not a whole number from 0 to %3").arg(QLatin1String(what), t.text.toString()).arg(max));
        lex.take();
        return v;
    }
    // A number with optional sign, as text.
    QString signedNumberText(const char *what) { return signedNumberView(what).toString(); }
    // The same as a view into the file's text, valid for the statement: a
    // sign and its number are next to each other on one line.
    QStringView signedNumberView(const char *what)
    {
        const Token first = lex.peek();
        const bool signed_ = peekPunct('-') || peekPunct('+');
        if (signed_) {
            lex.take();
            if (lex.peek().type != Token::Number || lex.peek().line != first.line ||
                lex.peek().column != first.column + 1)
                fail(first, QStringLiteral("expected %1 but found \"%2\"").arg(QLatin1String(what), first.text));
        }
        const Token &t = lex.peek();
        if (t.type != Token::Number)
            fail(t, QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(t)));
        const QStringView number = lex.take().text;
        return signed_ ? QStringView(first.text.data(), number.data() + number.size()) : number;
    }
    // A number beyond the range of a double reads as the largest of its
    // sign, one too small as 0; *beyond tells.
    double real(const char *what, bool *beyond)
    {
        *beyond = false;
        const Token first = lex.peek();
        bool negative = false;
        if (peekPunct('-') || peekPunct('+')) {
            negative = peekPunct('-');
            lex.take();
            if (lex.peek().type != Token::Number || lex.peek().line != first.line ||
                lex.peek().column != first.column + 1)
                fail(first, QStringLiteral("expected %1 but found \"%2\"").arg(QLatin1String(what), first.text.toString()));
        }
        const Token &t = lex.peek();
        if (t.type != Token::Number)
            fail(t, QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(t)));
        bool ok = false;
        double v = toDouble(t.text, &ok);
        if (!ok || !std::isfinite(v)) {
            *beyond = true;
            v = tooLarge(t.text) ? std::numeric_limits<double>::max() : 0.0;
        }
        lex.take();
        return negative ? -v : v;
    }
    int64_t wholeSigned(const char *what)
    {
        const Token at = lex.peek();
        const QString text = signedNumberText(what);
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (ok)
            return v;
        // A 64-bit unsigned signal's values reach 2^64 - 1 ("not available"
        // is all ones): kept as the same 64 bits.
        const qulonglong u = text.startsWith(QLatin1Char('-')) ? 0 : text.toULongLong(&ok);
        if (!ok)
            fail(at, QStringLiteral("%1 %2 is not a whole number").arg(QLatin1String(what), text));
        return int64_t(u);
    }
    // The ';' ending a statement; tolerated to be missing before the next
    // keyword would hide real faults, so it is required.
    void endStatement() { expectPunct(';'); }
    // Skips a statement that is not needed, up to its ';'.
    void skipStatement()
    {
        for (;;) {
            const Token &t = lex.peek();
                if (t.type == Token::End || t.type == Token::Bad)
                fail(t, QStringLiteral("the statement does not end with ';'"));
            const bool semi = isPunct(t, ';');
            lex.take();
            if (semi)
                return;
        }
    }
    // The messages of an identifier: the first, then nextSame of each; -1
    // ends. A statement naming an identifier that two messages share goes
    // to both; one naming none is ignored.
    int firstMessage(uint32_t rawId) const
    {
        const auto it = byId.constFind(rawId);
        return it == byId.constEnd() ? -1 : it->first;
    }
    // The signal name a statement gives (the next token, an identifier).
    QStringView signalName()
    {
        if (lex.peek().type != Token::Ident)
            identifier("the signal name");
        return lex.take().text; // a view into the file's text
    }
    // The first signal of that name in message i, or nullptr.
    Signal *signalIn(int i, QStringView name)
    {
        Message &m = messages[i];
        // Most messages hold a few signals: looked up in place.
        if (m.signalList.size() <= kIndexedFrom) {
            // Names of one message mostly differ at their end.
            for (Signal &s : m.signalList)
                if (s.name.size() == name.size() && (name.isEmpty() || s.name.back() == name.back()) && s.name == name)
                    return &s;
            return nullptr;
        }
        const auto it = signalIndex.constFind(qMakePair(i, name.toString()));
        return it == signalIndex.constEnd() ? nullptr : &m.signalList[*it];
    }
    static constexpr int kIndexedFrom = 24;
    uint32_t messageId() { return uint32_t(unsignedNumber("a message number", 0xFFFFFFFFu)); }

    void version();
    void newSymbols();
    void bitTiming();
    void nodes();
    void messageDefinition();
    void signalDefinition();
    bool quickSignal();
    void addSignal(Signal &&s, const QChar *from, const QChar *to, const QVarLengthArray<QStringView, 8> &names);
    bool quickAttribute();
    bool quickComment();
    void messageAttribute(const QString &name, int first, QStringView value);
    void signalAttribute(const QString &name, int first, QStringView signal, QStringView value);
    void messageComment(int first, const QString &text);
    void signalComment(int first, QStringView name, const QString &text);
    void comment();
    void attributeDefinition();
    void attributeDefault();
    void attributeValue();
    QStringView attributeValueText();
    void valueTable();
    void values();
    ValueTable valueList();
    bool quickValues();
    void signalValueType();
    void extendedMultiplexing();
    void messageTransmitters();
};

void Parser::run()
{
    const QStringList &skipped = skippedKeywords();
    for (;;) {
        const Token &t = lex.peek();
        if (t.type == Token::End)
            break;
        statementLine = t.line;
        lex.release();
        if (t.type != Token::Ident)
            fail(t, QStringLiteral("expected a keyword but found %1").arg(describe(t)));
        const QStringView k = t.text;
        // The common statements first, by a cheap look at the word.
        if (is(k, "SG_")) signalDefinition();
        else if (is(k, "BA_")) { if (!quickAttribute()) attributeValue(); }
        else if (is(k, "CM_")) { if (!quickComment()) comment(); }
        else if (is(k, "BO_")) messageDefinition();
        else if (is(k, "VAL_")) { if (!quickValues()) values(); }
        else if (is(k, "VERSION")) version();
        else if (is(k, "NS_")) newSymbols();
        else if (is(k, "BS_")) bitTiming();
        else if (is(k, "BU_")) nodes();
        else if (is(k, "BA_DEF_")) attributeDefinition();
        else if (is(k, "BA_DEF_DEF_")) attributeDefault();
        else if (is(k, "VAL_TABLE_")) valueTable();
        else if (is(k, "SIG_VALTYPE_")) signalValueType();
        else if (is(k, "BO_TX_BU_")) messageTransmitters();
        else if (is(k, "SG_MUL_VAL_")) extendedMultiplexing();
        else if (skipped.contains(k)) { lex.take(); skipStatement(); }
        else fail(t, QStringLiteral("unknown keyword \"%1\"").arg(k.left(40)));
    }
    if (notesLeftOut > 0)
        file->notes.append({firstLeftOut, -1,
                            QStringLiteral("%1 more notes from here on are left out").arg(notesLeftOut)});
    resolveAttributes(std::move(messages), texts, std::move(nodeLongNames), file);
}

void Parser::version()
{
    lex.take();
    file->version = string("the version");
}

// NS_ : followed by the indented list of the symbols the file may use.
void Parser::newSymbols()
{
    lex.take();
    expectPunct(':');
    // Indented as tools write it; a symbol at the line start is taken too
    // unless it begins a statement.
    while (lex.peek().type == Token::Ident &&
           (sameLine() || lex.peek().column > 1 || !isStatementKeyword(lex.peek().text)))
        lex.take();
}

// BS_: [baud rate : BTR1 , BTR2], nothing the gateway needs.
void Parser::bitTiming()
{
    lex.take();
    expectPunct(':');
    while (sameLine() && (lex.peek().type == Token::Number || peekPunct(':') || peekPunct(',')))
        lex.take();
}

void Parser::nodes()
{
    lex.take();
    expectPunct(':');
    while (lex.peek().type == Token::Ident && sameLine())
        file->nodes << lex.take().text.toString();
}

void Parser::messageDefinition()
{
    lex.take();
    Message m;
    m.line = statementLine;
    const Token idToken = lex.peek();
    m.rawId = messageId();
    const QString name = identifier("the message name");
    // 29 bits at most beside the flag; the pseudo-message of signals
    // without a message has an identifier of its own beyond them.
    if ((m.rawId & 0x7FFFFFFFu) > J1939::kMaxExtendedId && name != kIndependentSignals)
        fail(idToken, QStringLiteral("the message identifier %1 is no CAN identifier: without the extended flag "
                                     "(bit 31) it must be below 2^29 (536870912)")
                          .arg(m.rawId));
    expectPunct(':');
    m.length = int(unsignedNumber("the message length", 1785));
    // On the same line: a missing one would take the next keyword.
    if (!sameLine())
        fail(lex.peek(), QStringLiteral("expected the transmitter on the line of the message"));
    const QString transmitter = internedIdentifier("the transmitter");
    auto at = transmitterAt.constFind(transmitter);
    if (at == transmitterAt.constEnd())
        at = transmitterAt.insert(transmitter, texts->add(transmitter));
    m.setTexts(texts, texts->add(name), *at);
    m.id = m.rawId & 0x7FFFFFFFu;
    m.extended = (m.rawId & 0x80000000u) || m.id > 0x7FF;
    const int index = int(messages.size());
    const auto known = byId.find(m.rawId);
    if (known == byId.end()) {
        byId.insert(m.rawId, {index, index});
    } else {
        nextSame[known->second] = index;
        known->second = index;
    }
    nextSame.append(-1);
    messages.append(m);
}

bool Parser::quickSignal()
{
    if (messages.isEmpty())
        return false;
    LineScan l{lex.rawPosition(), lex.rawEnd()};
    Signal s;
    QStringView name, mux, unit;
    uint64_t start = 0, length = 0;
    if (!l.ident(&name))
        return false;
    l.blanks();
    if (LineScan::letter(l.at(l.p))) {
        if (!l.ident(&mux))
            return false;
        bool good = mux.size() == 1 && mux[0] == QLatin1Char('M');
        if (!good && mux.size() >= 2 && mux[0] == QLatin1Char('m')) {
            const QStringView digits = mux.endsWith(QLatin1Char('M')) ? mux.sliced(1, mux.size() - 2) : mux.sliced(1);
            good = !digits.isEmpty() && digits.size() <= 18;
            for (const QChar c : digits)
                good = good && LineScan::digit(c.unicode());
        }
        if (!good)
            return false;
    }
    if (!l.punct(':') || !l.unsignedNumber(65535, &start) || !l.punct('|') || !l.unsignedNumber(65535, &length) ||
        !l.punct('@'))
        return false;
    l.blanks();
    const ushort order = l.at(l.p);
    if ((order != '0' && order != '1') || l.at(l.p + 1) == '.' || LineScan::continues(l.at(l.p + 1)))
        return false;
    ++l.p;
    l.blanks();
    const ushort sign = l.at(l.p);
    if (sign != '+' && sign != '-')
        return false;
    ++l.p;
    bool beyond[4] = {};
    if (!l.punct('(') || !l.real(&s.factor, &beyond[0]) || !l.punct(',') || !l.real(&s.offset, &beyond[1]) ||
        !l.punct(')') || !l.punct('[') || !l.real(&s.minimum, &beyond[2]) || !l.punct('|') ||
        !l.real(&s.maximum, &beyond[3]) || !l.punct(']') || !l.string(&unit))
        return false;
    const QChar *from = nullptr, *to = nullptr;
    QVarLengthArray<QStringView, 8> names;
    for (;;) {
        l.blanks();
        const QChar *at = l.p;
        QStringView r;
        if (l.punct(','))
            r = QStringView(at, l.p);
        else if (l.ident(&r))
            names.append(r);
        else
            break;
        if (!from)
            from = r.data();
        to = r.data() + r.size();
    }
    if (!l.lineEnds())
        return false;
    // Read: now kept as the token path keeps it.
    s.name = name.toString();
    if (!mux.isEmpty())
        s.multiplex = intern(mux);
    s.startBit = int(start);
    s.length = int(length);
    s.byteOrder = order == '1' ? ByteOrder::Intel : ByteOrder::Motorola;
    s.valueType = sign == '+' ? ValueType::Unsigned : ValueType::Signed;
    s.beyondRange = (beyond[0] ? Signal::BeyondFactor : 0) | (beyond[1] ? Signal::BeyondOffset : 0) |
                    (beyond[2] ? Signal::BeyondMinimum : 0) | (beyond[3] ? Signal::BeyondMaximum : 0);
    s.unit = intern(unit, &lastUnit);
    lex.resumeAt(l.p);
    addSignal(std::move(s), from, to, names);
    return true;
}

void Parser::signalDefinition()
{
    if (quickSignal())
        return;
    const Token key = lex.take();
    if (messages.isEmpty())
        fail(key, QStringLiteral("a signal (SG_) before any message (BO_)"));
    Signal s;
    s.name = identifier("the signal name");
    if (lex.peek().type == Token::Ident) {
        const Token mux = lex.peek();
        const QString x = mux.text.toString();
        bool good = x == QLatin1String("M");
        if (!good && x.size() >= 2 && x.at(0) == QLatin1Char('m')) {
            const QString digits = x.endsWith(QLatin1Char('M')) ? x.mid(1, x.size() - 2) : x.mid(1);
            bool ok = !digits.isEmpty();
            for (const QChar c : digits)
                ok = ok && c.unicode() >= '0' && c.unicode() <= '9';
            good = ok && digits.size() <= 18;
        }
        if (!good)
            fail(mux, QStringLiteral("\"%1\" is no multiplexer indicator (M, m<value> or m<value>M)").arg(x.left(40)));
        s.multiplex = intern(mux.text);
        lex.take();
    }
    expectPunct(':');
    s.startBit = int(unsignedNumber("the start bit", 65535));
    expectPunct('|');
    s.length = int(unsignedNumber("the signal length", 65535));
    expectPunct('@');
    const Token order = lex.peek();
    if (order.type != Token::Number || (order.text != QLatin1String("0") && order.text != QLatin1String("1")))
        fail(order, QStringLiteral("expected the byte order 0 or 1 but found %1").arg(describe(order)));
    lex.take();
    s.byteOrder = order.text == QLatin1String("1") ? ByteOrder::Intel : ByteOrder::Motorola;
    if (peekPunct('+'))
        s.valueType = ValueType::Unsigned;
    else if (peekPunct('-'))
        s.valueType = ValueType::Signed;
    else
        fail(lex.peek(), QStringLiteral("expected '+' or '-' but found %1").arg(describe(lex.peek())));
    lex.take();
    bool beyond = false;
    expectPunct('(');
    s.factor = real("the factor", &beyond);
    s.beyondRange |= beyond ? Signal::BeyondFactor : 0;
    expectPunct(',');
    s.offset = real("the offset", &beyond);
    s.beyondRange |= beyond ? Signal::BeyondOffset : 0;
    expectPunct(')');
    expectPunct('[');
    s.minimum = real("the minimum", &beyond);
    s.beyondRange |= beyond ? Signal::BeyondMinimum : 0;
    expectPunct('|');
    s.maximum = real("the maximum", &beyond);
    s.beyondRange |= beyond ? Signal::BeyondMaximum : 0;
    expectPunct(']');
    s.unit = internedString("the unit");
    // Receivers: names separated by commas, to the end of the line. The
    // same list as written is one list shared.
    // The names are looked at only for a list not seen before.
    const QChar *from = nullptr, *to = nullptr;
    QVarLengthArray<QStringView, 8> names;
    while (sameLine() && (lex.peek().type == Token::Ident || peekPunct(','))) {
        const Token r = lex.take();
        if (!from)
            from = r.text.data();
        to = r.text.data() + r.text.size();
        if (r.type == Token::Ident)
            names.append(r.text);
    }
    addSignal(std::move(s), from, to, names);
}

// The signal read, its receivers as written from `from` to `to` (none when
// null) with the names among them.
void Parser::addSignal(Signal &&s, const QChar *from, const QChar *to, const QVarLengthArray<QStringView, 8> &names)
{
    if (from) {
        const QStringView written(from, to - from);
        auto it = sharedReceivers.constFind(written);
        if (it == sharedReceivers.constEnd()) {
            QStringList receivers;
            for (const QStringView n : names)
                receivers << intern(n);
            const QString key = written.toString();
            it = sharedReceivers.insert(QStringView(key), {key, receivers});
        }
        s.receivers = it->second;
    }
    QVector<Signal> &list = messages.last().signalList.toChange();
    list.append(std::move(s));
    // Large messages get an index (first signal of a name wins, as in place).
    const int n = int(list.size());
    if (n > kIndexedFrom) {
        const int message = int(messages.size()) - 1;
        for (int i = n == kIndexedFrom + 1 ? 0 : n - 1; i < n; ++i) {
            const auto index = qMakePair(message, list[i].name);
            if (!signalIndex.contains(index))
                signalIndex.insert(index, i);
        }
    }
}

void Parser::comment()
{
    lex.take();
    const Token t = lex.peek();
    if (t.type == Token::String) {
        file->comment = lex.take().text.toString();
    } else if (t.type == Token::Ident && is(t.text, "BU_")) {
        lex.take();
        const QString node = identifier("the node name");
        file->nodeComments.insert(node, string("the comment"));
    } else if (t.type == Token::Ident && is(t.text, "BO_")) {
        lex.take();
        const int first = firstMessage(messageId());
        messageComment(first, string("the comment"));
    } else if (t.type == Token::Ident && is(t.text, "SG_")) {
        lex.take();
        const int first = firstMessage(messageId());
        const QStringView name = signalName();
        signalComment(first, name, string("the comment"));
    } else if (t.type == Token::Ident && is(t.text, "EV_")) {
        lex.take();
        identifier("the variable name");
        string("the comment");
    } else {
        fail(t, QStringLiteral("expected a comment in quotes or BU_, BO_, SG_, EV_ but found %1").arg(describe(t)));
    }
    endStatement();
}

void Parser::attributeDefinition()
{
    lex.take();
    AttributeDefinition d;
    const Token obj = lex.peek();
    if (obj.type == Token::Ident) {
        static const QHash<QString, AttributeDefinition::Object> objects = {
            {QStringLiteral("BU_"), AttributeDefinition::Node},
            {QStringLiteral("BO_"), AttributeDefinition::Message},
            {QStringLiteral("SG_"), AttributeDefinition::Signal},
            {QStringLiteral("EV_"), AttributeDefinition::EnvironmentVariable}};
        const auto it = objects.constFind(obj.text.toString());
        if (it == objects.constEnd())
            fail(obj, QStringLiteral("expected BU_, BO_, SG_, EV_ or the attribute name but found %1").arg(describe(obj)));
        d.object = *it;
        lex.take();
    }
    d.name = string("the attribute name");
    const Token type = lex.peek();
    const QString tn = type.type == Token::Ident ? type.text.toString() : QString();
    if (tn == QLatin1String("INT") || tn == QLatin1String("HEX") || tn == QLatin1String("FLOAT")) {
        lex.take();
        d.type = tn == QLatin1String("INT") ? AttributeDefinition::Int
               : tn == QLatin1String("HEX") ? AttributeDefinition::Hex : AttributeDefinition::Float;
        d.minimum = signedNumberText("the minimum");
        d.maximum = signedNumberText("the maximum");
    } else if (tn == QLatin1String("STRING")) {
        lex.take();
        d.type = AttributeDefinition::String;
    } else if (tn == QLatin1String("ENUM")) {
        lex.take();
        d.type = AttributeDefinition::Enum;
        if (lex.peek().type == Token::String) {
            d.enumValues << lex.take().text.toString();
            while (peekPunct(',')) {
                lex.take();
                d.enumValues << string("an enumeration value");
            }
        }
    } else if (type.type == Token::Ident) {
        // A type some tools write (BOOL) that nothing here reads: the
        // definition is passed over, its values stay text like any other.
        const QString written = type.text.left(40).toString();
        lex.take();
        skipStatement();
        note(-1, QStringLiteral("the attribute definition \"%1\" has the unknown type %2: passed over")
                     .arg(d.name.left(80), written));
        return;
    } else {
        fail(type, QStringLiteral("expected INT, HEX, FLOAT, STRING or ENUM but found %1").arg(describe(type)));
    }
    endStatement();
    // A name defined twice: the first definition counts.
    if (!definitionIndex.contains(d.name))
        definitionIndex.insert(d.name, int(file->attributeDefinitions.size()));
    file->attributeDefinitions.append(d);
}

// A view valid for the statement.
QStringView Parser::attributeValueText()
{
    if (lex.peek().type == Token::String)
        return lex.take().text;
    return signedNumberView("the attribute value");
}

void Parser::attributeDefault()
{
    lex.take();
    const QString name = internedString("the attribute name");
    const QString value = attributeValueText().toString();
    endStatement();
    const auto it = definitionIndex.constFind(name);
    if (it != definitionIndex.constEnd())
        file->attributeDefinitions[*it].defaultValue = value;
}

void Parser::attributeValue()
{
    lex.take();
    const QString name = internedString("the attribute name");
    const Token t = lex.peek();
    enum { Network, Node, MessageOf, SignalOf, Other } object = Network;
    QString node;
    int first = -1;
    QStringView signal;
    if (t.type == Token::Ident && is(t.text, "BU_")) {
        lex.take();
        node = identifier("the node name");
        object = Node;
    } else if (t.type == Token::Ident && is(t.text, "BO_")) {
        lex.take();
        first = firstMessage(messageId());
        object = MessageOf;
    } else if (t.type == Token::Ident && is(t.text, "SG_")) {
        lex.take();
        first = firstMessage(messageId());
        signal = signalName();
        object = SignalOf;
    } else if (t.type == Token::Ident && is(t.text, "EV_")) {
        lex.take();
        identifier("the variable name");
        object = Other;
    } else if (t.type != Token::String && t.type != Token::Number && !isPunct(t, '-') && !isPunct(t, '+')) {
        fail(t, QStringLiteral("expected BU_, BO_, SG_, EV_ or a value but found %1").arg(describe(t)));
    }
    const QStringView value = attributeValueText();
    endStatement();
    switch (object) {
    case Network: file->attributes.insert(name, value); break;
    case Node:
        if (name == QLatin1String("SystemNodeLongSymbol") && !value.isEmpty()) {
            nodeLongNames.insert(node, value.toString());
            if (!isName(value))
                note(-1, longNameNote(value.toString(), QStringLiteral("node ") + node, node));
        }
        break;
    case MessageOf: messageAttribute(name, first, value); break;
    case SignalOf: signalAttribute(name, first, signal, value); break;
    case Other: break;
    }
}

void Parser::messageAttribute(const QString &name, int first, QStringView value)
{
    const bool noName = name == QLatin1String("SystemMessageLongSymbol") && !value.isEmpty() && !isName(value);
    for (int i = first; i >= 0; i = nextSame[i]) {
        messages[i].attributesToChange().insert(name, value);
        if (noName)
            note(i, longNameNote(value.toString(), QStringLiteral("message ") + messages[i].name(), messages[i].name()));
    }
}

void Parser::signalAttribute(const QString &name, int first, QStringView signal, QStringView value)
{
    const bool noName = name == QLatin1String("SystemSignalLongSymbol") && !value.isEmpty() && !isName(value);
    for (int i = first; i >= 0; i = nextSame[i])
        if (Signal *s = signalIn(i, signal)) {
            s->attributes.insert(name, value);
            if (noName)
                note(i, longNameNote(value.toString(),
                                     QStringLiteral("signal %1 of message %2").arg(s->name, messages[i].name()),
                                     s->name));
        }
}

// BA_ "name" BO_ <id> <value>; and BA_ "name" SG_ <id> <signal> <value>;
// of the common form.
bool Parser::quickAttribute()
{
    LineScan l{lex.rawPosition(), lex.rawEnd()};
    QStringView name, object, signal, value;
    uint64_t id = 0;
    if (!l.string(&name) || !l.ident(&object))
        return false;
    const bool ofSignal = is(object, "SG_");
    if ((!ofSignal && !is(object, "BO_")) || !l.unsignedNumber(0xFFFFFFFFu, &id) || (ofSignal && !l.ident(&signal)))
        return false;
    l.blanks();
    if (!(l.at(l.p) == '"' ? l.string(&value) : l.signedNumber(&value)) || !l.punct(';'))
        return false;
    lex.resumeAt(l.p);
    const QString interned = intern(name, &lastAttribute);
    const int first = firstMessage(uint32_t(id));
    if (ofSignal)
        signalAttribute(interned, first, signal, value);
    else
        messageAttribute(interned, first, value);
    return true;
}

// CM_ BO_ <id> "text"; and CM_ SG_ <id> <signal> "text"; of the common
// form.
bool Parser::quickComment()
{
    LineScan l{lex.rawPosition(), lex.rawEnd()};
    QStringView object, signal, text;
    uint64_t id = 0;
    if (!l.ident(&object))
        return false;
    const bool ofSignal = is(object, "SG_");
    if ((!ofSignal && !is(object, "BO_")) || !l.unsignedNumber(0xFFFFFFFFu, &id) || (ofSignal && !l.ident(&signal)) ||
        !l.string(&text) || !l.punct(';'))
        return false;
    lex.resumeAt(l.p);
    const int first = firstMessage(uint32_t(id));
    if (ofSignal)
        signalComment(first, signal, text.toString());
    else
        messageComment(first, text.toString());
    return true;
}

void Parser::messageComment(int first, const QString &text)
{
    for (int i = first; i >= 0; i = nextSame[i])
        messages[i].setComment(text);
}

void Parser::signalComment(int first, QStringView name, const QString &text)
{
    for (int i = first; i >= 0; i = nextSame[i])
        if (Signal *s = signalIn(i, name))
            s->comment = text;
}

ValueTable Parser::valueList()
{
    ValueTable table;
    QString key; // the list as read: equal lists are one list shared
    while (!peekPunct(';')) {
        ValueDescription v;
        v.value = wholeSigned("a value");
        v.text = string("the value's text");
        key += QString::number(v.value) + QLatin1Char(' ') + QString::number(v.text.size()) + QLatin1Char(' ') + v.text;
        table.append(v);
    }
    endStatement();
    auto it = sharedValues.constFind(key);
    if (it == sharedValues.constEnd())
        it = sharedValues.insert(key, table);
    return *it;
}

// VAL_ <id> <signal> <value> "text" ... ; of the common form, on one line.
bool Parser::quickValues()
{
    LineScan l{lex.rawPosition(), lex.rawEnd()};
    QStringView name;
    uint64_t id = 0;
    if (!l.unsignedNumber(0xFFFFFFFFu, &id) || !l.ident(&name))
        return false;
    l.blanks();
    const QChar *from = l.p;
    QVarLengthArray<std::pair<QStringView, QStringView>, 16> entries;
    while (!(l.blanks(), l.at(l.p) == ';')) {
        QStringView value, text;
        if (!l.signedNumber(&value) || !l.string(&text))
            return false;
        entries.append({value, text});
    }
    const QStringView written(from, l.p);
    ++l.p;
    auto it = sharedWrittenValues.constFind(written);
    if (it == sharedWrittenValues.constEnd()) {
        ValueTable table;
        table.reserve(entries.size());
        for (const auto &[value, text] : entries) {
            bool ok = false;
            const qlonglong v = value.toLongLong(&ok);
            if (!ok)
                return false; // beyond 64 bits with a sign: as the token path reads it
            table.append({v, text.toString()});
        }
        const QString key = written.toString();
        it = sharedWrittenValues.insert(QStringView(key), {key, table});
    }
    lex.resumeAt(l.p);
    const int first = firstMessage(uint32_t(id));
    for (int i = first; i >= 0; i = nextSame[i])
        if (Signal *s = signalIn(i, name))
            s->values = it->second;
    return true;
}

void Parser::valueTable()
{
    lex.take();
    const QString name = identifier("the value table name");
    file->valueTables.insert(name, valueList());
}

void Parser::values()
{
    lex.take();
    if (lex.peek().type == Token::Ident) { // an environment variable's values
        lex.take();
        valueList();
        return;
    }
    const int first = firstMessage(messageId());
    const QStringView name = signalName();
    const ValueTable table = valueList();
    for (int i = first; i >= 0; i = nextSame[i])
        if (Signal *s = signalIn(i, name))
            s->values = table;
}

void Parser::signalValueType()
{
    lex.take();
    const int first = firstMessage(messageId());
    const QStringView name = signalName();
    optionalPunct(':');
    const Token t = lex.peek();
    const int v = int(unsignedNumber("the value type", 3));
    endStatement();
    if (v == 3)
        fail(t, QStringLiteral("the value type must be 0, 1 or 2"));
    for (int i = first; i >= 0; i = nextSame[i]) {
        Signal *s = signalIn(i, name);
        if (s && v == 1)
            s->valueType = ValueType::Float;
        else if (s && v == 2)
            s->valueType = ValueType::Double;
    }
}

// SG_MUL_VAL_ <message> <signal> <multiplexor> <low>-<high>, ... ;
void Parser::extendedMultiplexing()
{
    lex.take();
    const int first = firstMessage(messageId());
    const QStringView signal = signalName();
    const QStringView multiplexor = signalName();
    QVector<MultiplexRange> ranges;
    while (!peekPunct(';')) {
        if (!ranges.isEmpty())
            expectPunct(',');
        MultiplexRange r;
        r.low = unsignedNumber("the lowest multiplexor value", UINT64_MAX);
        expectPunct('-');
        r.high = unsignedNumber("the highest multiplexor value", UINT64_MAX);
        ranges.append(r);
    }
    endStatement();
    for (int i = first; i >= 0; i = nextSame[i]) {
        Signal *s = signalIn(i, signal);
        Signal *mux = signalIn(i, multiplexor);
        if (!s || !mux)
            continue;
        const Signal *list = messages[i].signalList.data();
        messages[i].extendedMultiplexToChange().append({int(s - list), int(mux - list), ranges});
    }
}

void Parser::messageTransmitters()
{
    lex.take();
    const int first = firstMessage(messageId());
    expectPunct(':');
    QStringList names;
    while (lex.peek().type == Token::Ident || peekPunct(',')) {
        const Token t = lex.take();
        if (t.type == Token::Ident)
            names << intern(t.text);
    }
    endStatement();
    for (int i = first; i >= 0; i = nextSame[i])
        messages[i].transmittersToChange() += names;
}

} // namespace

void readStatements(Source &source, File *file, qsizetype expectedMessages)
{
    Parser parser(source, file, expectedMessages);
    parser.run();
}

} // namespace Dbc::detail
