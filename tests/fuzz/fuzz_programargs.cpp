// The configurator's Windows command line: any input splits without fault;
// arguments written back the careful way (quoted, backslashes doubled
// before a quote, quotes doubled) read back as they were; a folder quoted
// with its one trailing backslash reads as that folder.
#include "FuzzCommon.h"
#include "ProgramArguments.h"

namespace {

QString quoted(const QString &arg)
{
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            out += QString(2 * backslashes, QLatin1Char('\\')) + QStringLiteral("\"\"");
        } else {
            out += QString(backslashes, QLatin1Char('\\')) + c;
        }
        backslashes = 0;
    }
    out += QString(2 * backslashes, QLatin1Char('\\')) + QLatin1Char('"');
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A Windows command line holds at most 32767 characters.
    if (size > 65536)
        return -1;
    const QString raw = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList words = ProgramArguments::splitWindows(raw);
    FUZZ_CHECK(!words.isEmpty(), "no program word for '%s'", printable(raw).constData());

    // The words, written back, read back as they are.
    const QStringList args = words.mid(1);
    QString line = QStringLiteral("prog");
    for (const QString &a : args)
        line += QLatin1Char(' ') + quoted(a);
    FUZZ_CHECK(ProgramArguments::splitWindows(line).mid(1) == args, "round trip of '%s'", printable(raw).constData());

    // A folder without quotes, blanks or backslashes at its end, quoted as
    // users do, then another argument.
    QString folder = raw;
    folder.remove(QLatin1Char('"'));
    while (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    if (!folder.isEmpty() && !folder.at(0).isSpace()) {
        const QStringList got =
            ProgramArguments::splitWindows(QStringLiteral("prog \"") + folder + QStringLiteral("\\\" --check x"));
        FUZZ_CHECK(got.mid(1) == (QStringList{folder + QLatin1Char('\\'), QStringLiteral("--check"), QStringLiteral("x")}),
                   "folder '%s' read as %d words", printable(folder).constData(), int(got.size() - 1));
    }
    return 0;
}
