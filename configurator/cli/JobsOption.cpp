#include "JobsOption.h"
#include "ProgramArguments.h"

namespace Cli {

namespace {
const QString kOption = QStringLiteral("--jobs");
constexpr int kMaxJobs = 1024;
} // namespace

bool takeJobs(QStringList *args, int *jobs, QString *why)
{
    *jobs = 0;
    bool seen = false;
    QString value;
    if (!ProgramArguments::takeValue(args, kOption, QStringLiteral("a number of threads"), &value, &seen, why))
        return false;
    if (seen) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 1 || n > kMaxJobs) {
            *why = QStringLiteral("--jobs takes a number of threads from 1 to %1, not \"%2\".").arg(kMaxJobs).arg(value);
            return false;
        }
        *jobs = n;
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
