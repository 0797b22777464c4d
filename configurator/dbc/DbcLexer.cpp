/*
 * Turns a DBC file's bytes into tokens on demand and converts number tokens to doubles. Source
 * decodes the next piece up to a line end, more() joins it to the text still needed, and scan()
 * cuts one token from it into `ahead`, so the lexer runs one token in front of its caller. Token
 * texts are views that hold until release() drops the retired pieces and owned texts. A lexical
 * fault becomes a Bad token in the stream, while NotUtf8 passes through to whoever drives the
 * lexer.
 */
#include "DbcLexer.h"

#include "Windows1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace Dbc::detail {

// Uses the source up: next() moves pos past a piece before decoding it, so the source cannot be
// read from its old place afterwards.
bool Source::restIsUtf8()
{
    try {
        while (!atEnd())
            next(1 << 20);
    } catch (const NotUtf8 &) {
        return false;
    }
    return true;
}

QString Source::next(qsizetype want)
{
    qsizetype to = std::min(bytes.size(), pos + std::max<qsizetype>(want, 1));
    if (to < bytes.size()) {
        // Searched from the last byte wanted, so a piece that already ends in a line end is not
        // extended: of "ab\ncd\n", 3 bytes stay 3 and 4 become 6. A line feed byte never lies
        // inside a UTF-8 sequence, so no character is split and the stateless decoder will do.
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
    return Windows1252::decode(piece);
}

bool Lexer::more(const QChar *&keep)
{
    if (stopped || source.atEnd())
        return false;
    // The line's start is kept even when the token begins later: column() subtracts lineStart, so
    // both must point into the same buffer.
    const QChar *from = std::min(keep, lineStart);
    const qsizetype kept = end - from;
    // A long text in quotes takes pieces growing with it: linear time.
    QString next = QString(from, kept) + source.next(std::max(kPiece, 2 * kept));
    const QChar *base = next.constData();
    keep = base + (keep - from);
    lineStart = base + (lineStart - from);
    p = base + kept;
    end = base + next.size();
    // Moving a QString hands over its buffer: views into the old piece stay valid here, and the
    // pointers set into `next` above stay valid below.
    if (!text.isNull())
        retired.push_back(std::move(text));
    text = std::move(next);
    return true;
}

void Lexer::releaseOwned()
{
    // The token ahead already belongs to the statement that begins, so its text, known by its
    // buffer address, must outlive the clearing.
    QString kept;
    for (QString &s : owned)
        if (ahead.text.data() == s.constData())
            kept = std::move(s);
    owned.clear();
    if (!kept.isNull())
        owned.push_back(std::move(kept));
}

void Lexer::advance()
{
    try {
        scan();
    } catch (const Failure &f) {
        // Reported when the parser reaches it, as part of its statement.
        ahead = Token();
        ahead.type = Token::Bad;
        ahead.line = ahead.endLine = f.line;
        ahead.column = f.column;
        own(f.what);
        // Nothing after a fault is read: with no text left and more() refusing, later calls yield
        // End tokens.
        p = end;
        stopped = true;
    }
}

void Lexer::scan()
{
    // Blanks, line ends and // comments.
    for (;;) {
        while (p < end && (p->unicode() == ' ' || p->unicode() == '\t' || p->unicode() == '\r' ||
                           p->unicode() == '\n' || p->unicode() == '\f' || p->unicode() == '\v')) {
            if (p->unicode() == '\n')
                newline(p + 1);
            ++p;
        }
        // Between tokens no text needs keeping; more() still wants a pointer it can move.
        const QChar *none = end;
        if (p >= end && more(none))
            continue;
        if (p + 1 < end && p->unicode() == '/' && p[1].unicode() == '/') {
            // Stops before the line end, so that the blank loop above counts the line.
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
        // Follows the opening quote when more() moves the text to a new buffer; `start` would
        // still point into the old one.
        const QChar *quote = start;
        bool plain = true;
        for (;;) {
            if (p >= end && !more(quote))
                throw Failure{ahead.line, ahead.column, QStringLiteral("a text in quotes is not closed")};
            const ushort u = p->unicode();
            if (u == '"')
                break;
            // Both characters are stepped over, so an escaped quote does not close the text. A
            // backslash before anything else is plain text.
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
        // Text without escapes or carriage returns can be viewed where it lies; other text needs a
        // copy.
        if (plain) {
            ahead.text = QStringView(body, p - body);
        } else {
            QString s;
            s.reserve(int(p - body));
            // Runs between the characters to drop are copied whole: a backslash that escapes and
            // the carriage return of a CR LF pair go, a lone carriage return stays.
            const QChar *chunk = body;
            for (const QChar *q = body; q < p; ++q) {
                const bool escape =
                    q->unicode() == '\\' && q + 1 < p && (q[1].unicode() == '"' || q[1].unicode() == '\\');
                const bool crlf = q->unicode() == '\r' && q + 1 < p && q[1].unicode() == '\n';
                if (!escape && !crlf)
                    continue;
                s.append(chunk, q - chunk);
                chunk = q + 1; // an escape keeps the character after the backslash
                // Skips the escaped character, so that the second backslash of a pair does not
                // start another escape.
                if (escape)
                    ++q;
            }
            s.append(chunk, p - chunk);
            own(std::move(s));
        }
        ++p; // the closing quote
        return;
    }
    // A sign is not part of a number but a token of its own; "1." and ".5" are numbers, a lone '.'
    // is a fault.
    if (digit(*p) || (c == '.' && p + 1 < end && digit(p[1]))) {
        while (p < end && digit(*p))
            ++p;
        if (p < end && p->unicode() == '.') {
            ++p;
            while (p < end && digit(*p))
                ++p;
        }
        if (p < end && (p->unicode() == 'e' || p->unicode() == 'E')) {
            // The exponent is taken only if a digit follows. In "2e" the number ends before the
            // 'e', which the check below then reports at its own column.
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
    // Control characters are shown by their code, such as 0x1b, since they would not be readable
    // in a message.
    const QString shown = (c < 0x20 || c == 0x7F) ? QStringLiteral("0x%1").arg(c, 2, 16, QLatin1Char('0'))
                                                 : QStringLiteral("'%1'").arg(*p);
    throw Failure{ahead.line, ahead.column, QStringLiteral("unexpected character %1").arg(shown)};
}

namespace {

// Digits with at most one '.', the whole number below 2^53 and at most 22
// decimals: the digits and the power of ten are exact doubles, so one
// division rounds as a full conversion does. Most numbers of a file are so.
bool exactDecimal(QStringView text, double *v)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (text.isEmpty() || text.size() > 17) // 17 digits do not overflow
        return false;
    uint64_t digits = 0;
    int decimals = 0;
    bool point = false;
    for (const QChar ch : text) {
        const ushort c = ch.unicode();
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        // Exponents, signs and a second '.' end here and are left to the full conversion.
        if (c < '0' || c > '9')
            return false;
        digits = digits * 10 + (c - '0');
        decimals += point ? 1 : 0;
    }
    // The last condition turns down a lone '.', which has no digits. "0.125" passes as 125 with 3
    // decimals, giving 125 / 1000.
    if (digits > (uint64_t(1) << 53) || decimals > 22 || text.size() == (point ? 1 : 0))
        return false;
    *v = double(digits) / kPowers[decimals];
    return true;
}

} // namespace

double toDouble(QStringView text, bool *ok)
{
    double exact = 0;
    if (exactDecimal(text, &exact)) {
        *ok = true;
        return exact;
    }
    char buf[64];
    if (text.size() >= qsizetype(sizeof buf))
        return text.toDouble(ok);
    // Narrowing loses nothing, as number tokens are ASCII; from_chars needs no terminating zero
    // and ignores the locale.
    for (qsizetype i = 0; i < text.size(); ++i)
        buf[i] = char(text[i].unicode());
    double v = 0;
    const auto r = std::from_chars(buf, buf + text.size(), v);
    *ok = r.ec == std::errc() && r.ptr == buf + text.size();
    if (r.ec == std::errc::result_out_of_range)
        *ok = false;
    return v;
}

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
            // decimals already counts this digit, so the first place after the point is -1.
            // "0.001e400" gives -3, and with the exponent 397: too large.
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
        // The cap keeps an exponent of any length from overflowing, and its sign still decides the
        // result.
        for (; i < text.size(); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i].unicode() - '0'), int64_t(1) << 40);
    }
    return place + (negative ? -exponent : exponent) > 0;
}

} // namespace Dbc::detail
