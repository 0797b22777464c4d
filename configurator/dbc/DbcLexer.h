#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

// The tokens of a DBC file: names, numbers, texts in quotes and punctuation,
// each with its line and column, read from the file's bytes a piece at a
// time. Used by the reader only.
namespace Dbc::detail {

// Plain bytes to copy: a file has millions of tokens.
struct Token {
    enum Type { End, Ident, Number, String, Punct, Bad }; // Bad: text says why
    Type type = End;
    QStringView text;   // into the file's text, strings without quotes; or
                        // into the lexer's own texts (escapes resolved, faults)
    int line = 0, column = 0;
    int endLine = 0;    // a string may run over several lines
};

// A fault of the file: thrown by the lexer and the parser, caught where the
// file is read.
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
    bool restIsUtf8();
    // The next piece: at least `want` bytes, then to the next line end.
    QString next(qsizetype want);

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
    void release()
    {
        retired.clear();
        if (!owned.empty())
            releaseOwned();
    }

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

    // For reading a statement's common form straight from the text: where
    // the text after the token ahead starts and where the piece at hand
    // ends (a piece ends after a line end or at the end of the file).
    const QChar *rawPosition() const { return p; }
    const QChar *rawEnd() const { return end; }
    // The token ahead and the text up to `to`, on its line, were read by
    // the caller: the next token is read from there.
    void resumeAt(const QChar *to)
    {
        lastEndLine = ahead.endLine;
        p = to;
        advance();
    }

    // Letters and digits of any script: names in the users' own language
    // ("Öldruck") are read; a PLC export maps them to ASCII itself.
    static bool identChar(QChar c)
    {
        const ushort u = c.unicode();
        if (u < 0x80)
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        return c.isLetterOrNumber();
    }
    static bool digit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

private:
#ifdef GW_DBC_PIECE_BYTES
    static constexpr qsizetype kPiece = GW_DBC_PIECE_BYTES; // small in the fuzz build: the edges are tried
#else
    static constexpr qsizetype kPiece = 1 << 16; // bytes decoded at a time
#endif
    Source &source;
    QString text;                 // the piece being read
    std::vector<QString> retired; // earlier pieces the statement's tokens still view
    std::vector<QString> owned;   // texts made for the statement's tokens
    bool stopped = false;
    const QChar *p = nullptr, *end = nullptr;
    int line = 1;
    const QChar *lineStart = nullptr;
    Token ahead;

    // More text at p == end: the next piece, after what is kept from
    // `keep` on (a text in quotes not yet closed); keep, p and lineStart
    // move with it. false at the end of the file.
    bool more(const QChar *&keep);

    int column(const QChar *at) const { return int(at - lineStart) + 1; }

    void newline(const QChar *after)
    {
        ++line;
        lineStart = after;
    }

    void advance();
    void scan();
    // The token ahead views its text here.
    void own(QString text)
    {
        owned.push_back(std::move(text));
        ahead.text = owned.back();
    }
    void releaseOwned(); // all but the text of the token ahead
};

// Digits, '.', 'e' and signs only (the lexer's number tokens): exact
// rounding without building a string.
double toDouble(QStringView text, bool *ok);

// A number token that does not convert: beyond the largest double (true)
// or below the smallest (false), by the place of its first digit that is
// not 0 and its exponent.
bool tooLarge(QStringView text);

} // namespace Dbc::detail
