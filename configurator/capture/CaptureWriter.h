#pragma once
#include "CanFrame.h"

#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

// CAN frames written as a capture file, a frame at a time, in the forms the
// formats' own tools write: candump log, Vector ASC (header and
// "Begin Triggerblock"), PEAK TRC 2.1, Vector BLF (zlib log containers) and
// a CSV of time, bus, id, flags, length and data. Any of them through gzip.
namespace Capture {

enum class OutFormat { Candump, Asc, Trc, Csv, Blf };

// "candump", "asc", "trc", "csv", "blf"; false for another name.
bool outFormatOf(const QString &name, OutFormat *f);
// From a file name's extension (".log", ".asc", ".trc", ".csv", ".blf",
// any of them with ".gz" after); false when it names none.
bool outFormatOfPath(const QString &path, OutFormat *f, bool *gzip);
QString outFormatName(OutFormat f);

class CaptureWriter
{
public:
    // dev must be open for writing; BLF needs it to seek (its header counts
    // the objects), so it cannot go through gzip.
    static std::unique_ptr<CaptureWriter> make(OutFormat format, QIODevice *dev, bool gzip);
    virtual ~CaptureWriter();

    // buses: the names the frames' channel indexes (the reader's).
    // startUs: the first frame's time; the text formats with a header name
    // the start by it and count times from its second (absolute times
    // only: relative ones stay as they are).
    bool begin(const QStringList &buses, int64_t startUs);
    bool frame(const CanFrame &f);
    // The buses as the reader names them so far (it learns them as it reads).
    void setBuses(const QStringList &buses) { m_buses = buses; }
    // Finishes the file (trailer, header counts, gzip's end).
    bool end();
    QString errorText() const { return m_error; }
    int64_t framesWritten() const { return m_frames; }
    // Frames the format has no form for (error frames in TRC).
    int64_t framesLeftOut() const { return m_leftOut; }

protected:
    explicit CaptureWriter(QIODevice *dev, bool gzip);
    bool put(const QByteArray &bytes);
    // The bus as ASC, TRC and BLF number them (from 1): a name that is a
    // number keeps it; "can0", "can1" and others count 1, 2 in their order.
    int busNumber(int channel) const;
    QString busName(int channel) const;
    // Times as these formats count them: from the start's second.
    int64_t sinceStart(int64_t us) const { return us - m_base; }
    virtual bool header() { return true; }
    virtual bool write(const CanFrame &f) = 0;
    virtual bool trailer() { return true; }

    QIODevice *m_dev;
    QStringList m_buses;
    int64_t m_start = 0;  // first frame's time
    int64_t m_base = 0;   // its second for absolute times; 0 for relative ones
    int64_t m_frames = 0;
    int64_t m_leftOut = 0;
    QString m_error;

private:
    struct Gzip;
    std::unique_ptr<Gzip> m_gzip;
};

} // namespace Capture
