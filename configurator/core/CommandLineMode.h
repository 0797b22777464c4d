#pragma once
#include <QStringList>

// Scripted use of the configurator without a window.
namespace CommandLineMode {

// Whether the arguments (without the program name) ask for it.
bool wanted(const QStringList &args);
// Runs it; returns the process exit code. Writes to stdout/stderr.
int run(const QStringList &args);

} // namespace CommandLineMode
