#pragma once
#include <QStringList>

// Scripted use of the configurator without a window: the same checks and
// builds as steps 6 and 7, for scripted builds and continuous integration.
namespace CommandLineMode {

enum ExitCode { Ok = 0, Failed = 1, UsageError = 2 };

// Whether the arguments (without the program name) ask for it.
bool wanted(const QStringList &args);
// Runs it; returns the process exit code. Writes to stdout/stderr.
int run(const QStringList &args);
// Same, with the texts handed back instead of printed (tests).
int run(const QStringList &args, QString *out, QString *err);

QString usage();

} // namespace CommandLineMode
