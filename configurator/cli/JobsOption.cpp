#include "JobsOption.h"

namespace Cli {

namespace {
const QString kOption = QStringLiteral("--jobs");
constexpr int kMaxJobs = 1024;
} // namespace

bool takeJobs(QStringList *args, int *jobs, QString *why)
{
    *jobs = 0;
    bool seen = false;
    for (int i = 0; i < args->size();) {
        const QString a = args->at(i);
        QString value;
        int used = 0;
        if (a == kOption) {
            if (i + 1 >= args->size()) {
                *why = QStringLiteral("--jobs needs a number of threads.");
                return false;
            }
            value = args->at(i + 1);
            used = 2;
        } else if (a.startsWith(kOption + QLatin1Char('='))) {
            value = a.mid(kOption.size() + 1);
            used = 1;
        } else {
            ++i;
            continue;
        }
        if (seen) {
            *why = QStringLiteral("--jobs is given more than once.");
            return false;
        }
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > kMaxJobs) {
            *why = QStringLiteral("--jobs takes a number of threads from 1 to %1, not \"%2\".").arg(kMaxJobs).arg(value);
            return false;
        }
        seen = true;
        *jobs = n;
        args->erase(args->begin() + i, args->begin() + i + used);
    }
    if (seen) {
        static const QStringList readers = {QStringLiteral("--scan"), QStringLiteral("--replay"),
                                            QStringLiteral("--replay-bytes"), QStringLiteral("--dm1"),
                                            QStringLiteral("--convert")};
        if (args->isEmpty() || !readers.contains(args->first())) {
            *why = QStringLiteral("--jobs goes with --scan, --replay, --replay-bytes, --dm1 or --convert.");
            return false;
        }
    }
    return true;
}

} // namespace Cli
