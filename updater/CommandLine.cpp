#include "CommandLine.h"

namespace CommandLine {

QStringList splitWindows(const QString &raw)
{
    QStringList out;
    const int n = int(raw.size());
    int i = 0;
    for (;;) {
        while (i < n && raw[i].unicode() <= 32)
            ++i;
        if (i >= n)
            break;
        QString param;
        bool quoted = false;
        while (i < n && (quoted || raw[i].unicode() > 32)) {
            if (raw[i] == QLatin1Char('"'))
                quoted = !quoted;
            else
                param.append(raw[i]);
            ++i;
        }
        out.append(param);
    }
    return out;
}

Mode Arguments::mode() const
{
    if (count == 0)
        return Mode::NoParameters;
    return FirmWrite || ProjWrite ? Mode::Automatic : Mode::NothingToDo;
}

Arguments parse(const QStringList &params)
{
    Arguments a;
    QStringList p;
    for (const QString &s : params) {
        if (s.startsWith(QLatin1String("--"))) {
            if (s == QLatin1String("--exit-when-done"))
                a.exitWhenDone = true;
            else
                a.unknownOptions.append(s);
        } else {
            p.append(s);
        }
    }
    a.count = int(p.size());
    auto param = [&p](int no) { return no <= p.size() ? p[no - 1] : QString(); };
    auto is = [&param](int no, const char *word) {
        return param(no).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    a.PortName = param(1);
    a.FirmWrite = is(2, "FW");
    a.FirmRead = a.FirmWrite && is(3, "FR");
    a.ProjWrite = is(4, "PW");
    a.ProjRead = a.ProjWrite && is(5, "PR");
    a.FirmFile = param(6);
    a.BinDir = param(7);
    return a;
}

QString portPath(const QString &deviceName)
{
    static const QString prefix = QStringLiteral("\\\\.\\");
#ifdef Q_OS_WIN
    return deviceName;
#else
    if (deviceName.startsWith(prefix))
        return QStringLiteral("/dev/") + deviceName.mid(prefix.size());
    return deviceName;
#endif
}

} // namespace CommandLine
