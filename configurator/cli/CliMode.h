#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// One command-line mode as the dispatcher (CommandLineMode) sees it. Each
// mode's unit defines its entries; the dispatcher lists them in one table,
// checks the arguments' shape and hands the rest to run().
namespace Cli {

enum ExitCode { Ok = 0, Failed = 1, UsageError = 2 };

struct Mode {
    const char *option;
    int minArgs, maxArgs; // arguments after the option; none may be empty
    // CSV goes out as UTF-8 bytes with LF line ends on every system.
    bool csv;
    // The mode's lines of the usage text, aligned with the others.
    const char *usage;
    // Why the arguments do not fit; %1 is the option. Null: "Wrong number of
    // arguments for %1." and "Empty argument for %1.".
    const char *wrongArguments;
    // args without the option itself; workspace is the one --workspace chose
    // (empty: the usual one). Returns an ExitCode.
    int (*run)(const QString &option, const QStringList &args, const QString &workspace, QString *out, QString *err);
};

// "why" on its own line; the dispatcher adds the usage text to a usage error.
inline int failed(QString *err, const QString &why)
{
    *err += why + QLatin1Char('\n');
    return Failed;
}

// Where a mode with much output (a replay of an hour of bus) sends it as it
// grows: the console run installs standard output here, so the output
// need not fit in memory; without one it collects in *out as any mode's.
// False once the output cannot be written: the mode may stop its work, the
// dispatcher reports the failure.
using Stream = std::function<bool(const QByteArray &utf8)>;
inline Stream &stream()
{
    static Stream installed;
    return installed;
}
inline bool write(QString *out, const QByteArray &utf8)
{
    if (stream())
        return stream()(utf8);
    *out += QString::fromUtf8(utf8);
    return true;
}

} // namespace Cli
