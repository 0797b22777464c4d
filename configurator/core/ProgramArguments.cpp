#include "ProgramArguments.h"

#include <vector>

namespace ProgramArguments {

namespace {
bool blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
} // namespace

QStringList splitWindows(const QString &raw)
{
    QStringList out;
    const qsizetype n = raw.size();
    // Quotes from each position to the end, so the folder rule stays linear.
    std::vector<qsizetype> quotesFrom(size_t(n) + 1, 0);
    for (qsizetype k = n - 1; k >= 0; --k)
        quotesFrom[size_t(k)] = quotesFrom[size_t(k) + 1] + (raw[k] == QLatin1Char('"') ? 1 : 0);
    qsizetype i = 0;
    // The program's name: no backslash rule there.
    {
        QString name;
        if (i < n && raw[i] == QLatin1Char('"')) {
            ++i;
            while (i < n && raw[i] != QLatin1Char('"'))
                name += raw[i++];
            if (i < n)
                ++i;
        } else {
            while (i < n && !blank(raw[i]))
                name += raw[i++];
        }
        out << name;
    }
    for (;;) {
        while (i < n && blank(raw[i]))
            ++i;
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(raw[i]))) {
            if (raw[i] == QLatin1Char('\\')) {
                qsizetype b = 0;
                while (i < n && raw[i] == QLatin1Char('\\')) {
                    ++b;
                    ++i;
                }
                if (i >= n || raw[i] != QLatin1Char('"')) {
                    arg += QString(b, QLatin1Char('\\'));
                    continue;
                }
                // Taken as a literal quote it would leave the quotes after it
                // unpaired; as the end of a folder they pair up.
                const bool closesFolder = quoted && b % 2 == 1 && (i + 1 >= n || blank(raw[i + 1]))
                    && quotesFrom[size_t(i) + 1] % 2 == 0;
                if (closesFolder) {
                    arg += QString(b, QLatin1Char('\\'));
                    quoted = false;
                    ++i;
                    continue;
                }
                arg += QString(b / 2, QLatin1Char('\\'));
                if (b % 2 == 1) {
                    arg += QLatin1Char('"');
                    ++i;
                    continue;
                }
                // An even run: the quote groups, below.
            }
            if (raw[i] == QLatin1Char('"')) {
                if (quoted && i + 1 < n && raw[i + 1] == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += raw[i++];
        }
        out << arg;
    }
    return out;
}

bool takeValue(QStringList *args, const QString &option, const QString &needs, QString *value, bool *given,
               QString *why)
{
    *given = false;
    for (int i = 0; i < args->size();) {
        const QString a = args->at(i);
        QString v;
        int used = 0;
        if (a == option) {
            if (i + 1 >= args->size()) {
                *why = QStringLiteral("%1 needs %2.").arg(option, needs);
                return false;
            }
            v = args->at(i + 1);
            used = 2;
        } else if (a.startsWith(option + QLatin1Char('='))) {
            v = a.mid(option.size() + 1);
            used = 1;
        } else {
            ++i;
            continue;
        }
        if (*given) {
            *why = QStringLiteral("%1 is given more than once.").arg(option);
            return false;
        }
        *given = true;
        *value = v;
        args->erase(args->begin() + i, args->begin() + i + used);
    }
    return true;
}

} // namespace ProgramArguments
