/*
 * Writes CAN frames as candump, ASC, TRC, CSV or BLF, with gzip on top for all but BLF. make()
 * picks the subclass; the caller then runs begin(), frame() per frame and end(), which lead to the
 * subclass's header(), write() and trailer(). The subclasses turn frames into bytes and pass them
 * to put(), which writes to the device directly or through zlib. begin() has to come first,
 * because it sets the bus names and the time base the formats rely on. end() has to come last,
 * because it finishes the gzip stream and, for BLF, writes the remaining objects and the final
 * header.
 */
#include "CaptureWriter.h"
#include "BlfReader.h"

#include <QDateTime>
#include <QIODevice>
#include <QTimeZone>
#include <zlib.h>

#include <cstring>

namespace Capture {

namespace {

constexpr int64_t kAbsoluteUs = int64_t(1000000000) * 1000000; // from here on a time is a date (2001 on)
constexpr int kBlfHeader = 144;
constexpr int kBlfContainerContent = 128 * 1024; // objects per log container, before compressing

// Two upper-case digits per byte: 01 FF gives "01FF", or "01 FF" when spaced. With n = 0 the
// result is empty; d must hold at least n bytes.
QByteArray hexBytes(const uint8_t *d, int n, bool spaced)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        if (spaced && i)
            out += ' ';
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

// Extended identifiers get 8 digits, others at least shortWidth: 0x7 becomes "007" with width 3
// and "7" with width 1. Padding never cuts, so a longer value keeps all its digits.
QByteArray hexId(uint32_t id, bool extended, int shortWidth)
{
    return QByteArray::number(id, 16).toUpper().rightJustified(extended ? 8 : shortWidth, '0');
}

// seconds.microseconds, never in exponent form
QByteArray timeText(int64_t us)
{
    const bool negative = us < 0;
    // Adding 1 before negating keeps the smallest int64_t from overflowing. For -1 this gives 0 +
    // 1 = 1, printed as "-0.000001".
    const uint64_t a = negative ? uint64_t(-(us + 1)) + 1 : uint64_t(us);
    return (negative ? QByteArray("-") : QByteArray()) + QByteArray::number(qulonglong(a / 1000000)) + '.'
        + QByteArray::number(qulonglong(a % 1000000)).rightJustified(6, '0');
}

// Appends the low n bytes of v, lowest first: 0x1234 with n = 2 adds 34 12. n may be at most 8,
// the width of v.
void le(QByteArray &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

QDateTime utcOf(int64_t us) { return QDateTime::fromMSecsSinceEpoch(us / 1000, QTimeZone::utc()); }

// Needs no state between frames and overrides neither header() nor trailer(), so the output is
// nothing but frame lines.
class CandumpWriter : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

protected:
    bool write(const CanFrame &f) override
    {
        QByteArray l = '(' + timeText(f.timestampUs) + ") " + busName(f.channel).toUtf8() + ' ';
        if (f.error) {
            // Bit 29 is the error flag of Linux's CAN identifiers, so the mask keeps f.id from
            // reaching it or the bits above. All 8 data bytes are written whatever the dlc.
            l += hexId(0x20000000u | (f.id & 0x1FFFFFFF), true, 8) + '#' + hexBytes(f.data, 8, false);
        } else {
            l += hexId(f.id, f.extended, 3) + '#';
            if (f.remote) {
                // A remote frame has no data, only its length, and that only when it is not zero:
                // "123#R" or "123#R4".
                l += 'R';
                if (f.dlc)
                    l += QByteArray::number(f.dlc);
            } else {
                l += hexBytes(f.data, f.dlc, false);
            }
        }
        // A negative direction means it is not known, and the line then ends without a flag.
        if (f.direction >= 0)
            l += f.direction == 1 ? " T" : " R"; // candump's direction flag
        return put(l + '\n');
    }
};

// Text lines between a dated header and a closing trailer line, with times relative to the
// measurement's start.
class AscWriter : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

protected:
    QByteArray date() const
    {
        // m_base is a whole second, so the fixed ".000" below is exact. For a capture without
        // absolute times it is 0 and the date is 1 January 1970.
        const QDateTime t = utcOf(m_base);
        static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
        static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        return QStringLiteral("%1 %2 %3 %4.000 %5")
            .arg(QLatin1String(days[t.date().dayOfWeek() - 1]), QLatin1String(months[t.date().month() - 1]))
            .arg(t.date().day(), 2, 10, QLatin1Char('0'))
            .arg(t.time().toString(QStringLiteral("HH:mm:ss")))
            .arg(t.date().year())
            .toLatin1();
    }
    bool header() override
    {
        return put("date " + date() + "\nbase hex  timestamps absolute\ninternal events logged\n// version 9.0.0\n"
                   "Begin Triggerblock " + date() + "\n   0.000000 Start of measurement\n");
    }
    bool write(const CanFrame &f) override
    {
        QByteArray l = timeText(sinceStart(f.timestampUs)).rightJustified(11, ' ') + ' '
            + QByteArray::number(busNumber(f.channel)) + "  ";
        // An error frame is only its time, its bus and this word; identifier and data are dropped.
        if (f.error)
            return put(l + "ErrorFrame\n");
        // The "x" after the digits is what marks a 29-bit identifier, as in "18FEF100x". An
        // unknown direction is written as Rx.
        l += (hexId(f.id, f.extended, 1) + (f.extended ? "x" : "")).leftJustified(15, ' ') + (f.direction == 1 ? " Tx   " : " Rx   ");
        if (f.remote)
            l += "r " + QByteArray::number(f.dlc, 16);
        else
            l += "d " + QByteArray::number(f.dlc, 16) + (f.dlc ? " " : "") + hexBytes(f.data, f.dlc, true);
        return put(l + '\n');
    }
    bool trailer() override { return put("End TriggerBlock\n"); }
};

// Numbers the frames it writes and leaves error frames out, reporting them through m_leftOut.
class TrcWriter : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

protected:
    bool header() override
    {
        // The start as days since 30 December 1899, as PEAK's tools keep it.
        const double days = double(m_base) / 86400e6 + 25569.0;
        const QDateTime t = utcOf(m_base);
        // The $COLUMNS letters must stay in the order in which write() puts out its fields, since
        // a reader such as trc2Line() assigns the fields by these letters.
        return put(";$FILEVERSION=2.1\n;$STARTTIME=" + QByteArray::number(days, 'f', 10)
                   + "\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n;\n;   Start time: "
                   + t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")).toLatin1()
                   + ".0\n;-------------------------------------------------------------------------------\n"
                     ";   Message   Time    Type    ID     Rx/Tx\n"
                     ";   Number    Offset  |  Bus  [hex]  |  Reserved\n"
                     ";   |         [ms]    |  |    |      |  |  Data Length\n"
                     ";   |         |       |  |    |      |  |  |    Data [hex] ...\n"
                     ";   |         |       |  |    |      |  |  |    |\n"
                     ";---+-- ------+------ +- +- --+----- +- +- +--- +- -- -- -- -- -- -- --\n");
    }
    bool write(const CanFrame &f) override
    {
        // Returning true lets the writing go on; frame() sees that m_leftOut has grown and does
        // not count the frame. m_number is not advanced, so the message numbers stay without gaps.
        if (f.error) {
            ++m_leftOut; // its error counters and codes are not in the frame
            return true;
        }
        ++m_number;
        const int64_t us = sinceStart(f.timestampUs);
        // Milliseconds with three decimals: 1059900 us becomes "1059.900".
        const QByteArray ms = QByteArray::number(qlonglong(us / 1000)) + '.'
            + QByteArray::number(qlonglong((us < 0 ? -us : us) % 1000)).rightJustified(3, '0');
        // Identifiers take 4 or 8 digits because trcId() reads more than 4 digits as a 29-bit
        // identifier. A small extended one such as 00000123 so stays extended.
        QByteArray l = QByteArray::number(qlonglong(m_number)).rightJustified(7, ' ') + ' ' + ms.rightJustified(13, ' ')
            + (f.remote ? " RR " : " DT ") + QByteArray::number(busNumber(f.channel)).leftJustified(2, ' ') + ' '
            + hexId(f.id, f.extended, 4).rightJustified(8, ' ') + (f.direction == 1 ? " Tx - " : " Rx - ") + QByteArray::number(f.dlc).leftJustified(2, ' ');
        if (!f.remote && f.dlc)
            l += "   " + hexBytes(f.data, f.dlc, true);
        return put(l + '\n');
    }

private:
    int64_t m_number = 0;
};

// One row per frame, with the time as the capture gives it, not relative to the start.
class CsvWriter : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

protected:
    bool header() override { return put("time_s,bus,id,flags,length,data\n"); }
    bool write(const CanFrame &f) override
    {
        QByteArray flags;
        // Error frames carry X along with E even if f.extended is not set.
        if (f.extended || f.error)
            flags += 'X';
        if (f.remote)
            flags += 'R';
        if (f.error)
            flags += 'E';
        if (f.direction == 1)
            flags += 'T';
        QByteArray bus = busName(f.channel).toUtf8();
        // Bus names come from the capture and may hold separators. Such a name is quoted with its
        // inner quotes doubled: a"b becomes "a""b".
        if (bus.contains(',') || bus.contains('"') || bus.contains('\n'))
            bus = '"' + bus.replace("\"", "\"\"") + '"';
        return put(timeText(f.timestampUs) + ',' + bus + ',' + hexId(f.id, f.extended, 3) + ',' + flags + ','
                   + QByteArray::number(f.dlc) + ',' + (f.remote || f.error ? QByteArray() : hexBytes(f.data, f.dlc, false))
                   + '\n');
    }
};

// Collects objects in m_content and writes them as compressed containers. The header goes out
// first as a placeholder and again at the end, when its totals are known, so the device must be
// able to seek.
class BlfWriter : public CaptureWriter
{
public:
    using CaptureWriter::CaptureWriter;

protected:
    static QByteArray systemTime(int64_t us)
    {
        const QDateTime t = utcOf(us);
        QByteArray b;
        le(b, uint64_t(t.date().year()), 2);
        le(b, uint64_t(t.date().month()), 2);
        // Qt counts Sunday as 7, while this layout has it as 0.
        le(b, uint64_t(t.date().dayOfWeek() % 7), 2);
        le(b, uint64_t(t.date().day()), 2);
        le(b, uint64_t(t.time().hour()), 2);
        le(b, uint64_t(t.time().minute()), 2);
        le(b, uint64_t(t.time().second()), 2);
        le(b, uint64_t(t.time().msec()), 2);
        return b;
    }
    QByteArray fileHeader() const
    {
        QByteArray h("LOGG");
        le(h, kBlfHeader, 4);
        le(h, 4090000, 4);   // the API version of the objects written
        le(h, 0, 1);         // application
        le(h, 6, 1);         // compression level
        le(h, 1, 1);
        le(h, 0, 1);
        le(h, uint64_t(m_fileSize), 8);
        le(h, uint64_t(m_plainSize), 8);
        le(h, uint64_t(m_objects), 4);
        le(h, 0, 4);
        h += systemTime(m_base);
        h += systemTime(m_lastUs);
        // The fields above take 72 bytes; zeros fill the rest up to 144. The length is the same on
        // each call, so the second header covers exactly the first.
        return h + QByteArray(kBlfHeader - h.size(), '\0');
    }
    bool header() override
    {
        m_lastUs = m_base;
        m_fileSize = kBlfHeader;
        m_plainSize = kBlfHeader;
        return put(fileHeader());
    }
    bool write(const CanFrame &f) override
    {
        // A frame from before the start gets time 0, since a negative value would turn into a huge
        // unsigned one.
        const uint64_t ns = uint64_t(std::max<int64_t>(sinceStart(f.timestampUs), 0)) * 1000;
        // Frames may arrive out of time order, so the end time is the latest seen, not that of the
        // last frame.
        m_lastUs = std::max(m_lastUs, f.timestampUs);
        QByteArray body;
        uint32_t type;
        if (f.error) {
            type = Blf::kCanError;
            le(body, uint64_t(busNumber(f.channel)), 2);
            le(body, 0, 2);
        } else {
            type = Blf::kCanMessage;
            le(body, uint64_t(busNumber(f.channel)), 2);
            le(body, (f.remote ? 0x80 : 0) | (f.direction == 1 ? 0x01 : 0), 1);
            le(body, f.dlc, 1);
            // Bit 31 marks a 29-bit identifier: 0x18FEF100 is stored as 0x98FEF100.
            le(body, f.id | (f.extended ? 0x80000000u : 0u), 4);
            // The data field is 8 bytes for any dlc, which makes each message object 32 + 16 = 48
            // bytes.
            body += QByteArray(reinterpret_cast<const char *>(f.data), 8);
        }
        QByteArray o("LOBJ");
        le(o, 32, 2);  // header size
        le(o, 1, 2);   // header version
        le(o, uint64_t(32 + body.size()), 4);
        le(o, type, 4);
        le(o, 2, 4);   // time in nanoseconds
        le(o, 0, 2);
        le(o, 0, 2);
        le(o, ns, 8);
        o += body;
        while (o.size() % 4)
            o += '\0';
        ++m_objects;
        m_content += o;
        // The limit is tested after appending, so objects are never split and a container may run
        // slightly over. With 48-byte messages the 2731st triggers the flush, at 131088 bytes.
        return m_content.size() < kBlfContainerContent || flush();
    }
    bool flush()
    {
        // trailer() calls this unconditionally; without the test, a capture with nothing pending
        // would get an empty container.
        if (m_content.isEmpty())
            return true;
        // compressBound() is the worst case, so the buffer is large enough for any content.
        // compress2() then sets n to the size really used.
        uLongf n = compressBound(uLong(m_content.size()));
        QByteArray packed(int(n), '\0');
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &n, reinterpret_cast<const Bytef *>(m_content.constData()),
                      uLong(m_content.size()), 6) != Z_OK) {
            m_error = QStringLiteral("compressing a log container failed");
            return false;
        }
        packed.truncate(int(n));
        QByteArray c("LOBJ");
        le(c, 16, 2);
        le(c, 1, 2);
        // The size leaves out the padding added below: 1001 packed bytes give 1033 here but take
        // 1036 in the file, which is what m_fileSize counts.
        le(c, uint64_t(32 + packed.size()), 4);
        le(c, Blf::kLogContainer, 4);
        le(c, 2, 2); // zlib
        le(c, 0, 6);
        le(c, uint64_t(m_content.size()), 4);
        le(c, 0, 4);
        c += packed;
        while (c.size() % 4)
            c += '\0';
        // 32 is the container's own header. This has to be added before m_content is cleared.
        m_plainSize += 32 + m_content.size();
        m_fileSize += c.size();
        m_content.clear();
        return put(c);
    }
    bool trailer() override
    {
        // The last container must be out before the header is rebuilt, because flush() still
        // changes both sizes.
        if (!flush())
            return false;
        // The header counts what was written.
        const qint64 end = m_dev->pos();
        // Position 0 is taken as the start of the capture, so the device must hold nothing ahead
        // of it. Going back to the end leaves the device positioned after the data.
        if (!m_dev->seek(0) || !put(fileHeader()) || !m_dev->seek(end)) {
            // put() sets m_error itself, but a failed seek() does not.
            if (m_error.isEmpty())
                m_error = m_dev->errorString();
            return false;
        }
        return true;
    }

private:
    QByteArray m_content;
    int64_t m_objects = 0;
    int64_t m_fileSize = 0;
    int64_t m_plainSize = 0;
    int64_t m_lastUs = 0;
};

} // namespace

// Owns the zlib stream; open makes sure that deflateEnd() runs only after a successful start.
struct CaptureWriter::Gzip {
    z_stream z{};
    bool open = false;
    ~Gzip()
    {
        if (open)
            deflateEnd(&z);
    }
};

// Ignores case. For an unknown name it returns false and leaves *f as it was.
bool outFormatOf(const QString &name, OutFormat *f)
{
    const QString n = name.toLower();
    if (n == QLatin1String("candump"))
        *f = OutFormat::Candump;
    else if (n == QLatin1String("asc"))
        *f = OutFormat::Asc;
    else if (n == QLatin1String("trc"))
        *f = OutFormat::Trc;
    else if (n == QLatin1String("csv"))
        *f = OutFormat::Csv;
    else if (n == QLatin1String("blf"))
        *f = OutFormat::Blf;
    else
        return false;
    return true;
}

// "Trip.LOG.GZ" gives candump with *gzip true: the outer ending is removed first, then the next
// one names the format. *gzip is set even when the format is unknown and false is returned.
bool outFormatOfPath(const QString &path, OutFormat *f, bool *gzip)
{
    QString p = path.toLower();
    *gzip = p.endsWith(QLatin1String(".gz"));
    if (*gzip)
        p.chop(3);
    const int dot = p.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : p.mid(dot + 1);
    if (ext == QLatin1String("log"))
        *f = OutFormat::Candump;
    else
        return outFormatOf(ext, f);
    return true;
}

QString outFormatName(OutFormat f)
{
    switch (f) {
    case OutFormat::Candump: return QStringLiteral("candump");
    case OutFormat::Asc: return QStringLiteral("asc");
    case OutFormat::Trc: return QStringLiteral("trc");
    case OutFormat::Csv: return QStringLiteral("csv");
    case OutFormat::Blf: return QStringLiteral("blf");
    }
    return QString();
}

// Returns null for BLF with gzip, so callers must check the result before begin().
std::unique_ptr<CaptureWriter> CaptureWriter::make(OutFormat format, QIODevice *dev, bool gzip)
{
    switch (format) {
    case OutFormat::Candump: return std::unique_ptr<CaptureWriter>(new CandumpWriter(dev, gzip));
    case OutFormat::Asc: return std::unique_ptr<CaptureWriter>(new AscWriter(dev, gzip));
    case OutFormat::Trc: return std::unique_ptr<CaptureWriter>(new TrcWriter(dev, gzip));
    case OutFormat::Csv: return std::unique_ptr<CaptureWriter>(new CsvWriter(dev, gzip));
    case OutFormat::Blf:
        if (gzip)
            return nullptr; // its header is written last, over the start
        return std::unique_ptr<CaptureWriter>(new BlfWriter(dev, false));
    }
    return nullptr;
}

CaptureWriter::CaptureWriter(QIODevice *dev, bool gzip) : m_dev(dev)
{
    if (gzip) {
        m_gzip = std::make_unique<Gzip>();
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own. A constructor cannot return a failure, so open stays false and the first put()
        // reports it.
        m_gzip->open = deflateInit2(&m_gzip->z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
}

CaptureWriter::~CaptureWriter() = default;

// A short write counts as a failure. With gzip, success may only mean that zlib has taken the
// bytes; it can hold them back until end().
bool CaptureWriter::put(const QByteArray &bytes)
{
    auto raw = [&](const char *p, qint64 n) {
        if (m_dev->write(p, n) != n) {
            m_error = m_dev->errorString();
            return false;
        }
        return true;
    };
    if (!m_gzip)
        return raw(bytes.constData(), bytes.size());
    if (!m_gzip->open) {
        m_error = QStringLiteral("gzip could not start");
        return false;
    }
    z_stream &z = m_gzip->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    char out[16384];
    do {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        deflate(&z, Z_NO_FLUSH);
        if (!raw(out, qint64(sizeof out - z.avail_out)))
            return false;
    } while (z.avail_out == 0);
    // The loop ends once deflate() leaves room in out, which means that the input is used up and
    // no more output is waiting.
    return true;
}

// A bus named by a number from 0 to 65535, which fits BLF's two-byte field, keeps it: "3" gives 3.
// Others are numbered from 1 by position, so "can0" in first place gives 1, as does a frame
// without a channel.
int CaptureWriter::busNumber(int channel) const
{
    const QString name = m_buses.value(channel);
    bool ok = false;
    const int n = name.toInt(&ok);
    if (ok && n >= 0 && n < 65536)
        return n;
    return channel < 0 ? 1 : channel + 1;
}

QString CaptureWriter::busName(int channel) const
{
    const QString name = m_buses.value(channel);
    // candump names interfaces; a bus known by its number becomes canN.
    bool ok = false;
    name.toInt(&ok);
    // value() gives an empty string for an index outside the list, so unknown channels end up as
    // can0 too. Otherwise "2" becomes "can2" and "vcan0" stays.
    if (channel < 0 || name.isEmpty())
        return QStringLiteral("can0");
    return ok ? QStringLiteral("can") + name : name;
}

bool CaptureWriter::begin(const QStringList &buses, int64_t startUs)
{
    m_buses = buses;
    m_start = startUs;
    // Cutting to the whole second turns 1700000000123456 into 1700000000000000, and the fraction
    // stays in the frame times. Smaller starts are not dates and give a base of 0.
    m_base = startUs >= kAbsoluteUs ? startUs / 1000000 * 1000000 : 0;
    return header();
}

// Counts a frame only if write() did not raise m_leftOut, so true can also mean that the format
// left the frame out.
bool CaptureWriter::frame(const CanFrame &f)
{
    const int64_t leftOut = m_leftOut;
    if (!write(f))
        return false;
    if (m_leftOut == leftOut)
        ++m_frames;
    return true;
}

bool CaptureWriter::end()
{
    // The trailer still goes through put(), so it must be written before the gzip stream is
    // finished.
    if (!trailer())
        return false;
    if (!m_gzip)
        return true;
    z_stream &z = m_gzip->z;
    z.next_in = nullptr;
    z.avail_in = 0;
    char out[16384];
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        // Z_FINISH returns Z_OK while output is still waiting and Z_STREAM_END once the gzip
        // trailer is out; other results end the loop and make end() return false.
        r = deflate(&z, Z_FINISH);
        const qint64 n = qint64(sizeof out - z.avail_out);
        if (m_dev->write(out, n) != n) {
            m_error = m_dev->errorString();
            return false;
        }
    } while (r == Z_OK);
    return r == Z_STREAM_END;
}

} // namespace Capture
