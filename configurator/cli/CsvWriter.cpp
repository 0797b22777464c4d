#include "CsvWriter.h"
#include "CliMode.h"
#include "Csv.h"
#include "ValueText.h"

#include <charconv>
#include <cstring>

CsvWriter::CsvWriter(QString *o) : out(o)
{
    buf.resize(kBlock + 4096);
}

CsvWriter::CsvWriter() : keep(true)
{
    buf.resize(64 << 10);
}

CsvWriter::~CsvWriter()
{
    flush();
}

char *CsvWriter::room(size_t n)
{
    if (used + n > buf.size())
        buf.resize(std::max(buf.size() * 2, used + n));
    return buf.data() + used;
}

void CsvWriter::text(const QString &field)
{
    bool plain = true;
    for (const QChar c : field)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    if (plain) {
        char *p = room(size_t(field.size()));
        for (const QChar c : field)
            *p++ = char(c.unicode());
        used += size_t(field.size());
        return;
    }
    bytes(Csv::field(field).toUtf8());
}

void CsvWriter::bytes(const char *data, size_t n)
{
    std::memcpy(room(n), data, n);
    used += n;
}

void CsvWriter::integer(int64_t v)
{
    char *p = room(24);
    used = size_t(std::to_chars(p, p + 24, v).ptr - buf.data());
}

void CsvWriter::unsignedInteger(uint64_t v)
{
    char *p = room(24);
    used = size_t(std::to_chars(p, p + 24, v).ptr - buf.data());
}

void CsvWriter::value(double v, int decimals)
{
    char *p = room(ValueText::kMaxChars);
    used = size_t(ValueText::write(p, p + ValueText::kMaxChars, v, decimals) - buf.data());
}

void CsvWriter::seconds(int64_t us)
{
    char *p = room(32);
    char *e = std::to_chars(p, p + 24, us / 1000000).ptr;
    *e++ = '.';
    int64_t frac = us % 1000000;
    for (int i = 5; i >= 0; --i) {
        e[i] = char('0' + frac % 10);
        frac /= 10;
    }
    used = size_t(e + 6 - buf.data());
}

void CsvWriter::hex(const uint8_t *data, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    char *p = room(2 * n);
    for (size_t i = 0; i < n; ++i) {
        *p++ = digits[data[i] >> 4];
        *p++ = digits[data[i] & 15];
    }
    used += 2 * n;
}

void CsvWriter::endLine()
{
    put('\n');
    if (used >= kBlock && !keep)
        flush();
}

void CsvWriter::lines(const char *data, size_t n)
{
    if (keep) {
        bytes(data, n);
        return;
    }
    // A block ends with the first line that fills it, as endLine() ends it.
    while (n > 0) {
        const size_t want = used < kBlock ? kBlock - used : 1;
        const void *nl = want <= n ? std::memchr(data + want - 1, '\n', n - (want - 1)) : nullptr;
        if (!nl) {
            bytes(data, n);
            return;
        }
        const size_t line = size_t(static_cast<const char *>(nl) - data) + 1;
        if (used == 0)
            send(data, line); // a whole block as it is: no copy
        else {
            bytes(data, line);
            flush();
        }
        data += line;
        n -= line;
    }
}

void CsvWriter::line(const QStringList &fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0)
            comma();
        text(fields[i]);
    }
    endLine();
}

void CsvWriter::flush()
{
    if (used == 0 || keep)
        return;
    send(buf.data(), used);
    used = 0;
}

void CsvWriter::send(const char *data, size_t n)
{
    if (!writeFailed && !Cli::write(out, QByteArray::fromRawData(data, qsizetype(n)))) {
        writeFailed = true;
        if (onFailure)
            onFailure();
    }
}
