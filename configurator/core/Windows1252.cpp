#include "Windows1252.h"

namespace {

// Characters of the bytes 0x80 to 0x9F; a byte the code page leaves free
// stands for itself.
constexpr char16_t High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

bool byteFor(char16_t c, char *b)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *b = char(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (High[i] == c) {
            *b = char(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

namespace Windows1252 {

QString decode(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    QChar *d = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        d[i] = QChar(b >= 0x80 && b <= 0x9F ? High[b - 0x80] : char16_t(b));
    }
    return s;
}

bool encode(const QString &text, QByteArray *out)
{
    out->resize(text.size());
    char *d = out->data();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!byteFor(text[i].unicode(), d + i))
            return false;
    return true;
}

bool canEncode(const QString &text)
{
    char b;
    for (const QChar c : text)
        if (!byteFor(c.unicode(), &b))
            return false;
    return true;
}

} // namespace Windows1252
