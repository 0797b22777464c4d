#pragma once
#include <QString>
#include <QStringList>

// "--scan <capture-file>": what is on the bus of a capture file, as CSV.
namespace ScanCli {

constexpr const char *kOption = "--scan";

// args without the option itself; out gets the CSV (UTF-8 when printed),
// err the summary and any reason for failing. Returns the exit code.
int run(const QStringList &args, QString *out, QString *err);

// The CSV header line's columns.
QString csvHeader();

} // namespace ScanCli
