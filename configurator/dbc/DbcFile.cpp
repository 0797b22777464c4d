#include "DbcFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <functional>
#include <limits>

namespace Dbc {

std::optional<int64_t> Signal::multiplexValue() const
{
    // Without building a string: multiplexing is judged per frame.
    const qsizetype n = multiplex.size();
    if (n < 2 || multiplex[0] != QLatin1Char('m'))
        return std::nullopt;
    const qsizetype end = multiplex[n - 1] == QLatin1Char('M') ? n - 1 : n;
    qsizetype i = 1;
    bool negative = false;
    if (i < end && (multiplex[i] == QLatin1Char('-') || multiplex[i] == QLatin1Char('+')))
        negative = multiplex[i++] == QLatin1Char('-');
    if (i >= end)
        return std::nullopt;
    uint64_t v = 0;
    for (; i < end; ++i) {
        const char16_t c = multiplex[i].unicode();
        if (c < u'0' || c > u'9' || v > (uint64_t(1) << 63) / 10)
            return std::nullopt;
        v = v * 10 + uint64_t(c - u'0');
    }
    if (v > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1))
        return std::nullopt;
    return negative ? int64_t(0 - v) : int64_t(v);
}

int Signal::firstByte() const
{
    if (byteOrder == ByteOrder::Intel)
        return startBit / 8;
    return startBit / 8; // the start bit is the most significant, in the first byte
}

int Signal::lastByte() const
{
    if (length <= 0)
        return firstByte() - 1;
    if (byteOrder == ByteOrder::Intel)
        return int((int64_t(startBit) + length - 1) / 8);
    // Big endian: count the bits from the start bit's byte, most significant
    // bit first, as a plain bit stream.
    const int64_t msb = int64_t(startBit / 8) * 8 + (7 - startBit % 8);
    return int((msb + length - 1) / 8);
}

namespace {

// A length as two UTF-16 units, and back.
void appendLength(QString *to, qsizetype n)
{
    to->append(QChar(char16_t(uint32_t(n) >> 16)));
    to->append(QChar(char16_t(uint32_t(n) & 0xFFFF)));
}

qsizetype lengthAt(const QString &s, qsizetype i)
{
    return qsizetype((uint32_t(s[i].unicode()) << 16) | s[i + 1].unicode());
}

} // namespace

qsizetype AttributeValues::valueAt(QStringView name) const
{
    for (qsizetype i = 0; i < packed.size();) {
        const qsizetype n = lengthAt(packed, i);
        const qsizetype v = i + 2 + n;
        if (QStringView(packed).mid(i + 2, n) == name)
            return v;
        i = v + 2 + lengthAt(packed, v);
    }
    return -1;
}

QString AttributeValues::value(const QString &name, const QString &def) const
{
    const std::optional<QString> v = find(name);
    return v ? *v : def;
}

std::optional<QString> AttributeValues::find(const QString &name) const
{
    const qsizetype v = valueAt(name);
    if (v < 0)
        return std::nullopt;
    return packed.mid(v + 2, lengthAt(packed, v));
}

void AttributeValues::insert(const QString &name, const QString &value)
{
    const qsizetype v = valueAt(name);
    if (v >= 0) {
        const qsizetype end = v + 2 + lengthAt(packed, v);
        QString entry;
        appendLength(&entry, value.size());
        entry += value;
        packed.replace(v, end - v, entry);
        return;
    }
    if (size() >= kMaxNames)
        return;
    appendLength(&packed, name.size());
    packed += name;
    appendLength(&packed, value.size());
    packed += value;
}

int AttributeValues::size() const
{
    int count = 0;
    for (qsizetype i = 0; i < packed.size(); ++count) {
        const qsizetype v = i + 2 + lengthAt(packed, i);
        i = v + 2 + lengthAt(packed, v);
    }
    return count;
}

QVector<QPair<QString, QString>> AttributeValues::entries() const
{
    QVector<QPair<QString, QString>> list;
    for (qsizetype i = 0; i < packed.size();) {
        const qsizetype n = lengthAt(packed, i);
        const qsizetype v = i + 2 + n;
        const qsizetype m = lengthAt(packed, v);
        list.append({packed.mid(i + 2, n), packed.mid(v + 2, m)});
        i = v + 2 + m;
    }
    return list;
}

const ExtendedMultiplex *Message::extendedRule(int signalIndex) const
{
    const auto it = std::lower_bound(extendedMultiplex.cbegin(), extendedMultiplex.cend(), signalIndex,
                                     [](const ExtendedMultiplex &e, int i) { return e.signal < i; });
    return it != extendedMultiplex.cend() && it->signal == signalIndex ? &*it : nullptr;
}

namespace {

// Where s lies in the list; a copy of one of its signals (the signal map
// keeps copies) is found by name and bits. -1 for a signal of no message.
int indexIn(const QVector<Signal> &list, const Signal &s)
{
    const Signal *first = list.constData(), *end = first + list.size();
    const std::less<const Signal *> before;
    if (!list.isEmpty() && !before(&s, first) && before(&s, end))
        return int(&s - first);
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == s.name && list[i].startBit == s.startBit && list[i].length == s.length)
            return i;
    return -1;
}

// The message's plain multiplexor: its first signal marked "M" alone.
int findPlainMultiplexor(const QVector<Signal> &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].multiplex.size() == 1 && list[i].multiplex.at(0) == QLatin1Char('M'))
            return i;
    return -1;
}

// The multiplexor of signal i and what selects it; -1 when not multiplexed.
int multiplexorIndex(const Message &m, int i, const ExtendedMultiplex **rule, uint64_t *value)
{
    *rule = m.extendedRule(i);
    if (*rule)
        return (*rule)->multiplexor;
    const auto v = m.signalList[i].multiplexValue();
    if (!v)
        return -1;
    *value = uint64_t(*v);
    return m.plainMultiplexor >= -1 ? m.plainMultiplexor : findPlainMultiplexor(m.signalList);
}

} // namespace

const Signal *Message::multiplexorOf(const Signal &s) const
{
    const int i = indexIn(signalList, s);
    if (i < 0)
        return nullptr;
    const ExtendedMultiplex *rule = nullptr;
    uint64_t value = 0;
    const int mux = multiplexorIndex(*this, i, &rule, &value);
    return mux >= 0 && mux != i ? &signalList[mux] : nullptr;
}

bool Message::isSelected(const Signal &s, const RawOf &getRaw) const
{
    int i = indexIn(signalList, s);
    if (i < 0)
        return !s.multiplexValue(); // not one of this message's: by its own mark
    // Up the chain of multiplexors; more steps than signals is a loop.
    for (int steps = 0; steps <= signalList.size(); ++steps) {
        const ExtendedMultiplex *rule = nullptr;
        uint64_t value = 0;
        const int mux = multiplexorIndex(*this, i, &rule, &value);
        if (mux < 0)
            return true; // not multiplexed, or nothing in the message selects it
        if (mux == i)
            return false;
        uint64_t raw = 0;
        if (!getRaw(signalList[mux], &raw))
            return false;
        bool in = false;
        if (rule) {
            for (const MultiplexRange &r : rule->ranges)
                in = in || (raw >= r.low && raw <= r.high);
        } else {
            in = raw == value;
        }
        if (!in)
            return false;
        i = mux;
    }
    return false;
}

QString Message::multiplexText(const Signal &s) const
{
    const int i = indexIn(signalList, s);
    if (i < 0)
        return s.multiplex;
    const bool selects = s.isMultiplexor() || s.selectsBySgMulVal;
    const ExtendedMultiplex *rule = extendedRule(i);
    if (!rule)
        return selects && !s.isMultiplexor() ? s.multiplex + QLatin1Char('M') : s.multiplex;
    QStringList ranges;
    for (const MultiplexRange &r : rule->ranges)
        ranges << (r.low == r.high ? QString::number(r.low) : QStringLiteral("%1-%2").arg(r.low).arg(r.high));
    return QLatin1Char('m') + ranges.join(QLatin1Char(',')) + (selects ? QStringLiteral("M") : QString());
}

const AttributeDefinition *File::definition(const QString &name) const
{
    for (const AttributeDefinition &d : attributeDefinitions)
        if (d.name == name)
            return &d;
    return nullptr;
}

const Message *File::findMessage(uint32_t rawId) const
{
    for (const Message &m : messages)
        if (m.rawId == rawId)
            return &m;
    return nullptr;
}

QString ParseError::text() const
{
    QString s = QStringLiteral("line %1").arg(line);
    if (column > 0)
        s += QStringLiteral(", column %1").arg(column);
    return s + QStringLiteral(": ") + what;
}

QString decodeText(const QByteArray &bytes)
{
    QByteArrayView data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    // Windows-1252: Latin-1 except 0x80..0x9F; its five unassigned codes stay
    // as the control characters of the same number.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    text.resize(data.size());
    QChar *out = text.data();
    for (int i = 0; i < data.size(); ++i) {
        const uchar c = uchar(data[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
    }
    return text;
}

namespace {

const QString kIndependentSignals = QStringLiteral("VECTOR__INDEPENDENT_SIG_MSG");

struct Token {
    enum Type { End, Ident, Number, String, Punct, Bad }; // Bad: text says why
    Type type = End;
    QStringView text;   // into the file's text; strings without quotes
    QString owned;      // a string's text when escapes had to be resolved
    int line = 0, column = 0;
    int endLine = 0;    // a string may run over several lines
};

struct Failure {
    int line, column;
    QString what;
};

// Thrown when a piece is no UTF-8: the file is then read again as
// Windows-1252, as a whole.
struct NotUtf8 {};

// The file's text, decoded a piece at a time: a large file is never held
// as a whole in UTF-16 beside its bytes. Pieces end after a line end (or
// at the end of the file), so that only a text in quotes runs over two.
class Source
{
public:
    Source(QByteArrayView bytes, bool windows1252) : bytes(bytes), cp1252(windows1252)
    {
        if (this->bytes.startsWith("\xEF\xBB\xBF"))
            pos = 3;
    }
    bool atEnd() const { return pos >= bytes.size(); }
    // Is what has not been read valid UTF-8? A fault found early is told
    // as the whole file reads, and a later byte may make it Windows-1252.
    bool restIsUtf8()
    {
        try {
            while (!atEnd())
                next(1 << 20);
        } catch (const NotUtf8 &) {
            return false;
        }
        return true;
    }
    // The next piece: at least `want` bytes, then to the next line end.
    QString next(qsizetype want)
    {
        qsizetype to = std::min(bytes.size(), pos + std::max<qsizetype>(want, 1));
        if (to < bytes.size()) {
            const qsizetype lf = bytes.indexOf('\n', to - 1);
            to = lf < 0 ? bytes.size() : lf + 1;
        }
        const QByteArrayView piece = bytes.sliced(pos, to - pos);
        pos = to;
        if (!cp1252) {
            // A mark at the start of a piece is text: the file's own was taken away.
            QStringDecoder utf8(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            QString text = utf8.decode(piece);
            if (utf8.hasError())
                throw NotUtf8();
            return text;
        }
        return windows1252(piece);
    }
    static QString windows1252(QByteArrayView data)
    {
        // Latin-1 except 0x80..0x9F; its five unassigned codes stay as the
        // control characters of the same number.
        static const char16_t high[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        QString text(data.size(), Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i < data.size(); ++i) {
            const uchar c = uchar(data[i]);
            out[i] = (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(c);
        }
        return text;
    }

private:
    QByteArrayView bytes;
    qsizetype pos = 0;
    bool cp1252;
};

class Lexer
{
public:
    explicit Lexer(Source &source) : source(source)
    {
        static const QChar none[1] = {};
        p = end = lineStart = none; // before the first piece
        advance();
    }

    // A statement begins: the text of those before is no longer looked at.
    void release() { retired.clear(); }

    const Token &peek() const { return ahead; }
    Token next()
    {
        Token t = std::move(ahead);
        advance();
        return t;
    }
    int lastEndLine = 1; // of the token most recently taken

    Token take()
    {
        Token t = next();
        lastEndLine = t.endLine;
        return t;
    }

private:
#ifdef GW_DBC_PIECE_BYTES
    static constexpr qsizetype kPiece = GW_DBC_PIECE_BYTES; // small in the fuzz build: the edges are tried
#else
    static constexpr qsizetype kPiece = 1 << 20; // bytes decoded at a time
#endif
    Source &source;
    QString text;                 // the piece being read
    std::vector<QString> retired; // earlier pieces the statement's tokens still view
    bool stopped = false;
    const QChar *p = nullptr, *end = nullptr;
    int line = 1;
    const QChar *lineStart = nullptr;
    Token ahead;

    // More text at p == end: the next piece, after what is kept from
    // `keep` on (a text in quotes not yet closed); keep, p and lineStart
    // move with it. false at the end of the file.
    bool more(const QChar *&keep)
    {
        if (stopped || source.atEnd())
            return false;
        const QChar *from = std::min(keep, lineStart);
        const qsizetype kept = end - from;
        // A long text in quotes takes pieces growing with it: linear time.
        QString next = QString(from, kept) + source.next(std::max(kPiece, 2 * kept));
        const QChar *base = next.constData();
        keep = base + (keep - from);
        lineStart = base + (lineStart - from);
        p = base + kept;
        end = base + next.size();
        if (!text.isNull())
            retired.push_back(std::move(text));
        text = std::move(next);
        return true;
    }

    int column(const QChar *at) const { return int(at - lineStart) + 1; }

    void newline(const QChar *after)
    {
        ++line;
        lineStart = after;
    }

public:
    static bool identChar(QChar c)
    {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    }
    static bool digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

private:

    void advance()
    {
        try {
            scan();
        } catch (const Failure &f) {
            // Reported when the parser reaches it, as part of its statement.
            ahead = Token();
            ahead.type = Token::Bad;
            ahead.line = ahead.endLine = f.line;
            ahead.column = f.column;
            ahead.owned = f.what;
            ahead.text = ahead.owned;
            p = end;
            stopped = true;
        }
    }

    void scan()
    {
        // Blanks, line ends and // comments.
        for (;;) {
            while (p < end && (p->unicode() == ' ' || p->unicode() == '\t' || p->unicode() == '\r' ||
                               p->unicode() == '\n' || p->unicode() == '\f' || p->unicode() == '\v')) {
                if (p->unicode() == '\n')
                    newline(p + 1);
                ++p;
            }
            const QChar *none = end;
            if (p >= end && more(none))
                continue;
            if (p + 1 < end && p->unicode() == '/' && p[1].unicode() == '/') {
                while (p < end && p->unicode() != '\n')
                    ++p;
                continue;
            }
            break;
        }
        ahead = Token();
        ahead.line = ahead.endLine = line;
        ahead.column = column(p);
        if (p >= end)
            return;
        const QChar *start = p;
        const ushort c = p->unicode();
        if (c == '"') {
            ++p;
            const QChar *quote = start;
            bool plain = true;
            for (;;) {
                if (p >= end && !more(quote))
                    throw Failure{ahead.line, ahead.column, QStringLiteral("a text in quotes is not closed")};
                const ushort u = p->unicode();
                if (u == '"')
                    break;
                if (u == '\\' && p + 1 < end && (p[1].unicode() == '"' || p[1].unicode() == '\\')) {
                    plain = false;
                    p += 2;
                    continue;
                }
                if (u == '\r')
                    plain = false;
                else if (u == '\n')
                    newline(p + 1);
                ++p;
            }
            const QChar *body = quote + 1;
            ahead.type = Token::String;
            ahead.endLine = line;
            if (plain) {
                ahead.text = QStringView(body, p - body);
            } else {
                QString s;
                s.reserve(int(p - body));
                const QChar *chunk = body;
                for (const QChar *q = body; q < p; ++q) {
                    const bool escape =
                        q->unicode() == '\\' && q + 1 < p && (q[1].unicode() == '"' || q[1].unicode() == '\\');
                    const bool crlf = q->unicode() == '\r' && q + 1 < p && q[1].unicode() == '\n';
                    if (!escape && !crlf)
                        continue;
                    s.append(chunk, q - chunk);
                    chunk = q + 1; // an escape keeps the character after the backslash
                    if (escape)
                        ++q;
                }
                s.append(chunk, p - chunk);
                ahead.owned = s;
                ahead.text = ahead.owned;
            }
            ++p; // the closing quote
            return;
        }
        if (digit(*p) || (c == '.' && p + 1 < end && digit(p[1]))) {
            while (p < end && digit(*p))
                ++p;
            if (p < end && p->unicode() == '.') {
                ++p;
                while (p < end && digit(*p))
                    ++p;
            }
            if (p < end && (p->unicode() == 'e' || p->unicode() == 'E')) {
                const QChar *q = p + 1;
                if (q < end && (q->unicode() == '+' || q->unicode() == '-'))
                    ++q;
                if (q < end && digit(*q)) {
                    p = q;
                    while (p < end && digit(*p))
                        ++p;
                }
            }
            // "12abc" is no number and no name.
            if (p < end && identChar(*p))
                throw Failure{ahead.line, column(p), QStringLiteral("unexpected character '%1' in a number").arg(*p)};
            ahead.type = Token::Number;
            ahead.text = QStringView(start, p - start);
            return;
        }
        if (identChar(*p)) {
            while (p < end && identChar(*p))
                ++p;
            ahead.type = Token::Ident;
            ahead.text = QStringView(start, p - start);
            return;
        }
        switch (c) {
        case ':': case ';': case ',': case '|': case '@': case '(': case ')': case '[': case ']':
        case '+': case '-':
            ++p;
            ahead.type = Token::Punct;
            ahead.text = QStringView(start, 1);
            return;
        default:
            break;
        }
        const QString shown = (c < 0x20 || c == 0x7F) ? QStringLiteral("0x%1").arg(c, 2, 16, QLatin1Char('0'))
                                                     : QStringLiteral("'%1'").arg(*p);
        throw Failure{ahead.line, ahead.column, QStringLiteral("unexpected character %1").arg(shown)};
    }
};

// Digits, '.', 'e' and signs only (the lexer's number tokens): exact
// rounding without building a string.
double toDouble(QStringView text, bool *ok)
{
    char buf[64];
    if (text.size() >= qsizetype(sizeof buf))
        return text.toDouble(ok);
    for (qsizetype i = 0; i < text.size(); ++i)
        buf[i] = char(text[i].unicode());
    double v = 0;
    const auto r = std::from_chars(buf, buf + text.size(), v);
    *ok = r.ec == std::errc() && r.ptr == buf + text.size();
    if (r.ec == std::errc::result_out_of_range)
        *ok = false;
    return v;
}

// A number token that does not convert: beyond the largest double (true)
// or below the smallest (false), by the place of its first digit that is
// not 0 and its exponent.
bool tooLarge(QStringView text)
{
    qsizetype i = 0;
    int64_t place = 0, decimals = 0; // place: power of ten of the first digit that is not 0
    bool seen = false, point = false;
    for (; i < text.size(); ++i) {
        const ushort c = text[i].unicode();
        if (c == '.') {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        if (point)
            ++decimals;
        if (!seen && c != '0') {
            seen = true;
            place = point ? -decimals : 0;
        } else if (seen && !point) {
            ++place;
        }
    }
    if (!seen)
        return false;
    int64_t exponent = 0;
    bool negative = false;
    if (i < text.size()) {
        ++i; // 'e' or 'E'
        if (i < text.size() && (text[i].unicode() == '-' || text[i].unicode() == '+'))
            negative = text[i++].unicode() == '-';
        for (; i < text.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i].unicode() - '0'), int64_t(1) << 40);
    }
    return place + (negative ? -exponent : exponent) > 0;
}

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

class Parser
{
public:
    Parser(Source &source, File *f, qsizetype expectedMessages) : lex(source), file(f)
    {
        messages.reserve(expectedMessages);
        nextSame.reserve(expectedMessages);
    }
    void run();

private:
    Lexer lex;
    File *file;
    int statementLine = 0;
    QVector<Message> messages; // the pseudo-message included, until the end
    QHash<uint32_t, std::pair<int, int>> byId; // identifier to its first and last message
    QVector<int> nextSame;      // a message to the next of its identifier, -1
    QHash<QString, QString> nodeLongNames; // SystemNodeLongSymbol
    QHash<QString, int> definitionIndex;
    // (message, signal name) to the first signal of that name.
    QHash<QPair<int, QString>, int> signalIndex;
    // Names, units and node lists repeat thousands of times: one copy each.
    QHash<QStringView, QString> interned;
    // Keys view the text of their value's first.
    QHash<QStringView, std::pair<QString, QStringList>> sharedReceivers;
    QHash<QString, ValueTable> sharedValues;
    QString intern(QStringView v)
    {
        auto it = interned.constFind(v);
        if (it == interned.constEnd()) {
            const QString s = v.toString();
            it = interned.insert(QStringView(s), s); // the key views the stored string's shared data
        }
        return *it;
    }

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
    QString signedNumberText(const char *what)
    {
        QString sign;
        Token first = lex.peek();
        if (peekPunct('-') || peekPunct('+')) {
            sign = lex.take().text.toString();
            if (lex.peek().type != Token::Number || lex.peek().line != first.line ||
                lex.peek().column != first.column + 1)
                fail(first, QStringLiteral("expected %1 but found \"%2\"").arg(QLatin1String(what), sign));
        }
        const Token &t = lex.peek();
        if (t.type != Token::Number)
            fail(t, QStringLiteral("expected %1 but found %2").arg(QLatin1String(what), describe(t)));
        return sign + lex.take().text.toString();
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
            for (Signal &s : m.signalList)
                if (s.name == name)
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
    void comment();
    void attributeDefinition();
    void attributeDefault();
    void attributeValue();
    QString attributeValueText();
    void valueTable();
    void values();
    ValueTable valueList();
    void signalValueType();
    void extendedMultiplexing();
    void messageTransmitters();
    void finish();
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
        else if (is(k, "BA_")) attributeValue();
        else if (is(k, "CM_")) comment();
        else if (is(k, "BO_")) messageDefinition();
        else if (is(k, "VAL_")) values();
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
    finish();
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
    m.name = identifier("the message name");
    // 29 bits at most beside the flag; the pseudo-message of signals
    // without a message has an identifier of its own beyond them.
    if ((m.rawId & 0x7FFFFFFFu) > J1939::kMaxExtendedId && m.name != kIndependentSignals)
        fail(idToken, QStringLiteral("the message identifier %1 is no CAN identifier: without the extended flag "
                                     "(bit 31) it must be below 2^29 (536870912)")
                          .arg(m.rawId));
    expectPunct(':');
    m.length = int(unsignedNumber("the message length", 1785));
    // On the same line: a missing one would take the next keyword.
    if (!sameLine())
        fail(lex.peek(), QStringLiteral("expected the transmitter on the line of the message"));
    m.transmitter = internedIdentifier("the transmitter");
    m.id = m.rawId & 0x7FFFFFFFu;
    m.extended = (m.rawId & 0x80000000u) || m.id > 0x7FF;
    m.j1939 = J1939::decode(m.id & J1939::kMaxExtendedId);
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

void Parser::signalDefinition()
{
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
    const QChar *from = nullptr, *to = nullptr;
    QStringList receivers;
    while (sameLine() && (lex.peek().type == Token::Ident || peekPunct(','))) {
        const Token r = lex.take();
        if (!from)
            from = r.text.data();
        to = r.text.data() + r.text.size();
        if (r.type == Token::Ident)
            receivers << intern(r.text);
    }
    if (from) {
        const QStringView written(from, to - from);
        auto it = sharedReceivers.constFind(written);
        if (it == sharedReceivers.constEnd()) {
            const QString key = written.toString();
            it = sharedReceivers.insert(QStringView(key), {key, receivers});
        }
        s.receivers = it->second;
    }
    QVector<Signal> &list = messages.last().signalList;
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
        const QString text = string("the comment");
        for (int i = first; i >= 0; i = nextSame[i])
            messages[i].comment = text;
    } else if (t.type == Token::Ident && is(t.text, "SG_")) {
        lex.take();
        const int first = firstMessage(messageId());
        const QStringView name = signalName();
        const QString text = string("the comment");
        for (int i = first; i >= 0; i = nextSame[i])
            if (Signal *s = signalIn(i, name))
                s->comment = text;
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
    } else {
        fail(type, QStringLiteral("expected INT, HEX, FLOAT, STRING or ENUM but found %1").arg(describe(type)));
    }
    endStatement();
    // A name defined twice: the first definition counts.
    if (!definitionIndex.contains(d.name))
        definitionIndex.insert(d.name, int(file->attributeDefinitions.size()));
    file->attributeDefinitions.append(d);
}

QString Parser::attributeValueText()
{
    if (lex.peek().type == Token::String)
        return lex.take().text.toString();
    return signedNumberText("the attribute value");
}

void Parser::attributeDefault()
{
    lex.take();
    const QString name = internedString("the attribute name");
    const QString value = attributeValueText();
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
    const QString value = attributeValueText();
    endStatement();
    switch (object) {
    case Network: file->attributes.insert(name, value); break;
    case Node:
        if (name == QLatin1String("SystemNodeLongSymbol") && !value.isEmpty())
            nodeLongNames.insert(node, value);
        break;
    case MessageOf:
        for (int i = first; i >= 0; i = nextSame[i])
            messages[i].attributes.insert(name, value);
        break;
    case SignalOf:
        for (int i = first; i >= 0; i = nextSame[i])
            if (Signal *s = signalIn(i, signal))
                s->attributes.insert(name, value);
        break;
    case Other: break;
    }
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
        QVector<Signal> &list = messages[i].signalList;
        messages[i].extendedMultiplex.append({int(s - list.data()), int(mux - list.data()), ranges});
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
        messages[i].transmitters += names;
}

std::optional<int64_t> wholeValue(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    // "100.0" from tools that write every number as a float.
    const double d = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
        return int64_t(d);
    return std::nullopt;
}

void Parser::finish()
{
    const AttributeDefinition *cycle = file->definition(QStringLiteral("GenMsgCycleTime"));
    std::optional<int64_t> cycleDefault;
    if (cycle && cycle->defaultValue)
        cycleDefault = wholeValue(*cycle->defaultValue);
    const QString spn = QStringLiteral("SPN");
    const QString cycleName = QStringLiteral("GenMsgCycleTime");
    // Names a tool cut to 32 characters, in full.
    const QString messageLong = QStringLiteral("SystemMessageLongSymbol");
    const QString signalLong = QStringLiteral("SystemSignalLongSymbol");
    // A long name is a name as the file's own are; any other text is no name.
    const auto isName = [](const std::optional<QString> &n) {
        if (!n || n->isEmpty())
            return false;
        for (const QChar c : *n)
            if (!Lexer::identChar(c))
                return false;
        return true;
    };
    for (auto it = nodeLongNames.begin(); it != nodeLongNames.end();)
        it = isName(it.value()) ? std::next(it) : nodeLongNames.erase(it);
    const auto node = [this](const QString &n) { return nodeLongNames.value(n, n); };
    QHash<QString, QStringList> receiversInFull; // shared as the lists they replace
    for (QString &n : file->nodes)
        n = node(n);
    if (!nodeLongNames.isEmpty()) {
        QHash<QString, QString> comments;
        for (auto it = file->nodeComments.cbegin(); it != file->nodeComments.cend(); ++it)
            comments.insert(node(it.key()), it.value());
        file->nodeComments = comments;
    }
    for (Message &m : messages) {
        if (m.name == kIndependentSignals)
            continue;
        const std::optional<QString> own = m.attributes.find(cycleName);
        m.cycleTimeMs = own ? wholeValue(*own) : cycleDefault;
        if (const std::optional<QString> full = m.attributes.find(messageLong); isName(full))
            m.name = *full;
        m.attributes.squeeze();
        for (Signal &s : m.signalList) {
            if (const std::optional<QString> v = s.attributes.find(spn))
                s.spn = wholeValue(*v);
            if (const std::optional<QString> full = s.attributes.find(signalLong); isName(full))
                s.name = *full;
            s.attributes.squeeze();
            s.outsideMessage = s.length > 0 && (s.firstByte() >= m.length || s.lastByte() >= m.length);
            if (!nodeLongNames.isEmpty() && !s.receivers.isEmpty()) {
                const QString key = s.receivers.join(QLatin1Char(','));
                auto it = receiversInFull.constFind(key);
                if (it == receiversInFull.constEnd()) {
                    QStringList full;
                    for (const QString &r : s.receivers)
                        full << node(r);
                    it = receiversInFull.insert(key, full);
                }
                s.receivers = *it;
            }
        }
        if (!nodeLongNames.isEmpty()) {
            m.transmitter = node(m.transmitter);
            for (QString &t : m.transmitters)
                t = node(t);
        }
        // One rule a signal, the first the file gives; by signal for lookups.
        std::stable_sort(m.extendedMultiplex.begin(), m.extendedMultiplex.end(),
                         [](const ExtendedMultiplex &a, const ExtendedMultiplex &b) { return a.signal < b.signal; });
        // Appending left room for more; the list is complete now.
        m.signalList.squeeze();
        m.extendedMultiplex.erase(std::unique(m.extendedMultiplex.begin(), m.extendedMultiplex.end(),
                                              [](const ExtendedMultiplex &a, const ExtendedMultiplex &b) {
                                                  return a.signal == b.signal;
                                              }),
                                  m.extendedMultiplex.end());
        for (const ExtendedMultiplex &e : m.extendedMultiplex)
            m.signalList[e.multiplexor].selectsBySgMulVal = true;
        m.plainMultiplexor = findPlainMultiplexor(m.signalList);
    }
    // Taken over as it is: a copy would hold the list twice at the peak.
    messages.removeIf([](const Message &m) { return m.name == kIndependentSignals; });
    file->messages = std::move(messages);
}

} // namespace

namespace {

// Lines starting with "BO_ ": the messages a file holds, give or take a
// comment line that starts so. The list is made that large at once, since
// growing it by steps would hold the old and the new list together.
qsizetype messageLines(QByteArrayView bytes)
{
    qsizetype n = 0;
    const char *p = bytes.data(), *end = p + bytes.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (end - p > 4 && std::memcmp(p, "BO_ ", 4) == 0)
            ++n;
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        if (!lf)
            break;
        p = static_cast<const char *>(lf) + 1;
    }
    // No message statement is shorter than "BO_ 1 A:8 B" and its line end.
    return std::min(n, bytes.size() / 12);
}

// UTF-8 when the whole file is, else Windows-1252.
bool parseBytes(QByteArrayView bytes, File *file, ParseError *error)
{
    const qsizetype expected = messageLines(bytes);
    for (const bool cp1252 : {false, true}) {
        File result;
        Source source(bytes, cp1252);
        try {
            Parser parser(source, &result, expected);
            parser.run();
        } catch (const NotUtf8 &) {
            continue;
        } catch (const Failure &f) {
            if (!cp1252 && !source.restIsUtf8())
                continue;
            error->line = f.line;
            error->column = f.column;
            error->what = f.what;
            return false;
        }
        result.attributes.squeeze();
        *file = std::move(result);
        return true;
    }
    return false; // not reached: Windows-1252 takes any byte
}

} // namespace

bool parse(const QByteArray &bytes, File *file, ParseError *error)
{
    *file = File();
    *error = ParseError();
    if (bytes.size() > kMaxFileBytes) {
        error->line = 1;
        error->what = QStringLiteral("the file is larger than %1 MB").arg(kMaxFileBytes / (1024 * 1024));
        return false;
    }
    return parseBytes(bytes, file, error);
}

bool readFile(const QString &path, File *file, QString *error, QByteArray *keptBytes)
{
    *file = File();
    const QString name = QDir::toNativeSeparators(path);
    // A device or pipe (a link to /dev/zero) has no size to check and may
    // never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("%1: not a file (a folder, device or pipe); a DBC file is read from a file only").arg(name);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be opened (%2)").arg(name, f.errorString());
        return false;
    }
    const QString tooLarge = QStringLiteral("%1: the file is larger than %2 MB").arg(name).arg(kMaxFileBytes / (1024 * 1024));
    if (f.size() > kMaxFileBytes) {
        *error = tooLarge;
        return false;
    }
    try {
        // One byte more than the size shows a file that grows while read.
        const QByteArray bytes = f.read(f.size() + 1);
        if (f.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: cannot be read (%2)").arg(name, f.errorString());
            return false;
        }
        if (bytes.size() > kMaxFileBytes) {
            *error = tooLarge;
            return false;
        }
        if (keptBytes)
            *keptBytes = bytes;
        ParseError e;
        if (!parseBytes(bytes, file, &e)) {
            *error = name + QStringLiteral(": ") + e.text();
            return false;
        }
    } catch (const std::bad_alloc &) {
        *file = File();
        if (keptBytes)
            *keptBytes = QByteArray();
        *error = QStringLiteral("%1: not enough memory to read it").arg(name);
        return false;
    }
    return true;
}

} // namespace Dbc
