#pragma once
#include <QString>

// The benchmark's log written as BLF by the capture writer (as --convert
// writes it), then read with the capture reader and the bus analysis in
// this process on one thread and on all: seconds, MB/s of the BLF file and
// frames/s, and whether every thread count gave the same frames and rows.
namespace ScanBench {

// Prints the figures; false with *error when the file cannot be made or
// read, or the readings differ.
bool blfFigures(const QString &logPath, const QString &blfPath, int minutes, QString *error);

// A hostile BLF file: `containers` log containers, each of one CAN frame
// and then `zeros` zero bytes (padding), compressed to a few KB: what the
// workers keep stays bounded. The frames written, or -1 with *error.
int64_t generateBlfInflating(const QString &path, int containers, int zeros, QString *error);

} // namespace ScanBench
