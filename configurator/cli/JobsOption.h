#pragma once
#include <QString>
#include <QStringList>

// "--jobs N" (or --jobs=N), anywhere among the arguments of a mode that
// reads a capture: the threads that parse it.
namespace Cli {

// Takes the option out of *args. *jobs: 0 when not given. False (with *why)
// when it is malformed, given twice, or given to a mode that reads no
// capture (mode: the first argument left).
bool takeJobs(QStringList *args, int *jobs, QString *why);

} // namespace Cli
