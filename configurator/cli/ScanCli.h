#pragma once
#include "CliMode.h"

#include <QString>
#include <QStringList>

// "--scan <capture-file>": what is on the bus of a capture file, as CSV on
// standard output; the summary of the read on standard error.
namespace ScanCli {

extern const Cli::Mode kScan;

// The CSV header line's columns.
QString csvHeader();

// "<capture-file> [--channel NAME]", the arguments of the modes that read
// one capture (--scan, --names): false with the usage error told.
bool captureArguments(const char *option, const QStringList &args, QString *channel, QString *err);

} // namespace ScanCli
