#pragma once
#include "CaptureReader.h"
#include "CaptureWriter.h"

#include <QString>
#include <QVector>
#include <atomic>

// A capture cut down and written in another format: the frames that pass
// the filters, read and written as a stream. The command line's --convert
// and the windows call it alike.
namespace Capture {

struct ConvertFilter {
    QString channel;          // the bus as the input names it; empty: every bus
    QVector<uint32_t> pgns;   // 18-bit PGNs (0x1FEF1: data page 1); empty: every frame
    QVector<int> sources;     // source addresses; empty: every frame
    bool hasFrom = false, hasTo = false;
    double fromS = 0, toS = 0; // seconds since the capture's first frame, both ends kept

    // "0xFECA,61444": hexadecimal with 0x, else decimal; false with why.
    bool setPgns(const QString &list, QString *why);
    bool setSources(const QString &list, QString *why);
    // Whether a frame at seconds since the first frame passes (the bus is
    // checked by the caller, who knows the names).
    bool passes(const CanFrame &f, double seconds) const;
};

struct ConvertResult {
    Format format = Format::Unknown; // of the input
    ReadStats stats;
    QStringList buses;
    int64_t written = 0;
    int64_t leftOut = 0; // frames the output format has no form for
};

enum class ConvertOutcome { Done, Stopped, CannotOpen, UnknownFormat, ReadError, NoSuchBus, CannotWrite };

// Writes output whole or not at all (QSaveFile): never over the input, a
// project document, a link or a file that is not a regular file.
ConvertOutcome convertCapture(const QString &input, const QString &output, OutFormat format, bool gzip,
                              const ConvertFilter &filter, ConvertResult *result, QString *error,
                              const std::atomic<bool> *stop = nullptr);

// Why output may not be written to (empty when it may).
QString refusedOutput(const QString &input, const QString &output);

} // namespace Capture
