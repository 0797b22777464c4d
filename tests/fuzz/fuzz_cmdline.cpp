// needs: updater
// The updater's command line: the Windows splitting rule against a model,
// and the seven parameters read from the split words.
#include "CommandLine.h"
#include "FuzzCommon.h"

namespace {

// Blanks are characters of code 32 or less; a double quote opens a stretch
// that runs to the next one and may hold blanks; quotes are dropped; a
// backslash is ordinary.
QStringList modelSplit(const QString &raw)
{
    QStringList out;
    QString cur;
    bool inParam = false, quoted = false;
    for (QChar c : raw) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inParam = true;
        } else if (c.unicode() <= 32 && !quoted) {
            if (inParam)
                out << cur;
            cur.clear();
            inParam = false;
        } else {
            cur += c;
            inParam = true;
        }
    }
    if (inParam)
        out << cur;
    return out;
}

void checkParse(const QStringList &params)
{
    const CommandLine::Arguments a = CommandLine::parse(params);
    QStringList p;
    bool exitWhenDone = false;
    for (const QString &s : params) {
        if (s.startsWith(QLatin1String("--")))
            exitWhenDone |= s == QLatin1String("--exit-when-done");
        else
            p << s;
    }
    auto at = [&p](int no) { return no <= p.size() ? p[no - 1] : QString(); };
    auto word = [&at](int no, const char *w) { return at(no).toUpper() == QLatin1String(w) && at(no).size() == 2; };
    FUZZ_CHECK(a.count == p.size(), "count %d, want %d", a.count, int(p.size()));
    FUZZ_CHECK(a.PortName == at(1), "port name");
    FUZZ_CHECK(a.FirmWrite == word(2, "FW"), "FW from '%s'", printable(at(2)).constData());
    FUZZ_CHECK(a.FirmRead == (word(2, "FW") && word(3, "FR")), "FR from '%s'", printable(at(3)).constData());
    FUZZ_CHECK(a.ProjWrite == word(4, "PW"), "PW from '%s'", printable(at(4)).constData());
    FUZZ_CHECK(a.ProjRead == (word(4, "PW") && word(5, "PR")), "PR from '%s'", printable(at(5)).constData());
    FUZZ_CHECK(a.FirmFile == at(6) && a.BinDir == at(7), "file parameters");
    FUZZ_CHECK(a.exitWhenDone == exitWhenDone, "--exit-when-done");
    const auto mode = a.mode();
    FUZZ_CHECK(mode == (p.isEmpty() ? CommandLine::Mode::NoParameters
                        : (a.FirmWrite || a.ProjWrite) ? CommandLine::Mode::Automatic
                                                       : CommandLine::Mode::NothingToDo),
               "mode");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 2048)
        return -1;
    const QString raw = QString::fromUtf8(fuzzBytes(data, size));
    const QStringList words = CommandLine::splitWindows(raw);
    const QStringList want = modelSplit(raw);
    FUZZ_CHECK(words == want, "split into %d words, model %d: %s", int(words.size()), int(want.size()),
               printable(raw).constData());
    // The first word is the program itself.
    checkParse(words.mid(1));
    // On POSIX the words come from argv unsplit: any word list.
    checkParse(raw.split(QChar(0)));
    return 0;
}
