#include "DbcFile.h"

#include "DbcLexer.h"
#include "DbcParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <new>

// A whole file read: its size checked, UTF-8 or Windows-1252 chosen, its
// faults turned into the line and column the caller reports.
namespace Dbc {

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
        detail::Source source(bytes, cp1252);
        try {
            detail::readStatements(source, &result, expected);
        } catch (const detail::NotUtf8 &) {
            continue;
        } catch (const detail::Failure &f) {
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
