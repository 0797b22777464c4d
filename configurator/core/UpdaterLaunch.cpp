#include "UpdaterLaunch.h"
#include "IniFile.h"

#include <algorithm>

namespace UpdaterLaunch {

Platform hostPlatform()
{
#ifdef Q_OS_WIN
    return Platform::Windows;
#else
    return Platform::Posix;
#endif
}

QString deviceName(const QString &shownPort, Platform platform)
{
    if (platform == Platform::Posix && shownPort.startsWith(QLatin1Char('/')))
        return shownPort;
    return QStringLiteral("\\\\.\\") + shownPort;
}

QString firmwareFile(const Workspace &ws, Platform platform)
{
    const QString sep = platform == Platform::Windows ? QStringLiteral("\\") : QStringLiteral("/");
    return ws.MasterDir + sep + QStringLiteral("sim40918.sim");
}

Command UpdaterCommandLine(const Workspace &ws, const QString &shownPort, const Options &o, Platform platform)
{
    const bool win = platform == Platform::Windows;
    const QString sep = win ? QStringLiteral("\\") : QStringLiteral("/");
    const auto word = [](bool on, const char *w) { return on ? QString::fromLatin1(w) : QStringLiteral("NO"); };

    Command c;
    c.program = ws.ExeDir + sep + QStringLiteral("Ser_40918_Update") + (win ? QStringLiteral(".exe") : QString());
    const QString firmware = firmwareFile(ws, platform);
    const QString binDir = ws.ProjectDir + sep + QStringLiteral("bin") + sep;
    c.arguments << deviceName(shownPort, platform) << word(o.firmWrite, "FW") << word(o.firmRead, "FR")
                << word(o.projWrite, "PW") << word(o.projRead, "PR") << firmware << binDir;
    if (win) {
        const QChar q = QLatin1Char('"');
        for (int i = 0; i < 5; ++i)
            c.parameterString += c.arguments[i] + QLatin1Char(' ');
        c.parameterString += q + firmware + q + QLatin1Char(' ') + q + binDir + q;
    }
    return c;
}

Command ReadProjectCommandLine(const Workspace &ws, const QString &shownPort, const QString &outputFile,
                               Platform platform)
{
    const bool win = platform == Platform::Windows;
    Command c;
    c.program = ws.ExeDir + (win ? QStringLiteral("\\") : QStringLiteral("/")) + QStringLiteral("Ser_40918_Update")
        + (win ? QStringLiteral(".exe") : QString());
    const QString file = win ? QString(outputFile).replace(QLatin1Char('/'), QLatin1Char('\\')) : outputFile;
    c.arguments << QStringLiteral("--read-project") << deviceName(shownPort, platform) << file;
    if (win)
        c.parameterString = c.arguments[0] + QLatin1Char(' ') + c.arguments[1] + QStringLiteral(" \"") + file
            + QLatin1Char('"');
    return c;
}

namespace {
// Compares texts with runs of digits taken by value; ties fall back to the
// plain text so the order is total.
bool naturalLess(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            // Leading zeros do not count; then the longer run is the larger.
            int is = i, js = j;
            while (is < ie - 1 && a[is] == QLatin1Char('0'))
                ++is;
            while (js < je - 1 && b[js] == QLatin1Char('0'))
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            const int c = QStringView(a).mid(is, ie - is).compare(QStringView(b).mid(js, je - js));
            if (c != 0)
                return c < 0;
            i = ie;
            j = je;
            continue;
        }
        const int c = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b;
}
} // namespace

QStringList sortedPortNames(QStringList names)
{
    names.removeDuplicates();
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

QStringList extraPorts(const QString &settingsPath, Platform platform)
{
    const QString value = IniFile::readString(settingsPath, QStringLiteral("ports"), QStringLiteral("extra"));
    QStringList out;
    for (QString entry : value.split(QLatin1Char(';'))) {
        entry = entry.trimmed();
        if (entry.isEmpty() || out.contains(entry))
            continue;
        const bool unsafe = std::any_of(entry.cbegin(), entry.cend(), [platform](QChar ch) {
            return ch == QLatin1Char('"') || ch.unicode() < 32
                || (platform == Platform::Windows && ch.unicode() == 32);
        });
        if (!unsafe)
            out << entry;
    }
    return out;
}

} // namespace UpdaterLaunch
