#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Where each number lies in the configuration image (bank.bin). The
// configurator builds and reads images by these tables and the updater finds
// an image's length on the device by them, so none can drift apart. All
// numbers are little-endian. Header only: both programs include it.
namespace ImageLayout {

struct Field {
    const char *name; // as the project documents call it; derived numbers plainly
    int offset;       // inside its record or block
    int size;         // bytes
    uint8_t mask;     // a flag of a byte shared with others; 0: the whole field
};

enum Section { Header, ReceiveRecord, SendRecord, Parameters, Timer };

// Header: four offsets (receive records, send records, parameter block,
// timer table); the receive records follow the header at once.
constexpr int kHeaderSize = 16;
constexpr int kReceiveRecordSize = 14;
constexpr int kSendRecordSize = 6;
constexpr int kParameterBlockSize = 19;
constexpr int kTimerSize = 4;
// The device's configuration region holds at most this many bytes.
constexpr int kMaxImageSize = 16384;

// Indices into fields() of each section.
enum HeaderField { ReceiveOffset, SendOffset, ParametersOffset, TimersOffset };
enum ReceiveField { RxDataPage, RxPgn, RxSa, RxTp, RxTpStart, RxTpNByte, RxDataOffset, RxDelete, RxOnRequest, RxOnReqTime };
enum SendField { TxPriority, TxDataPage, TxPgn, TxSa, TxTt };
enum ParameterField {
    PCanBaud, PCanType, PCanSendData, PCanDelaySend, PCanTimeOut, PCanPeer, PProfiId, PProfiBaud,
    PReceiveDataTotal, PSendDataTotal, PProfiModule, PReceiveCount, PSendCount,
    PFilterFeca, PTimeOutFeca, PProfiSendJ1939, PTimerCount
};
enum TimerField { TimerInterval };

inline const std::vector<Field> &fields(Section s)
{
    static const std::vector<Field> header = {{"Receive_Offset", 0, 4, 0},
                                              {"Send_Offset", 4, 4, 0},
                                              {"Parameters_Offset", 8, 4, 0},
                                              {"Timers_Offset", 12, 4, 0}};
    static const std::vector<Field> receive = {{"DataPage", 0, 1, 0},   {"PGN", 1, 2, 0},        {"SA", 3, 1, 0},
                                               {"TP", 4, 1, 0},         {"TP_Start", 5, 2, 0},   {"TP_NByte", 7, 1, 0},
                                               {"Data_Offset", 8, 1, 0}, {"Delete", 9, 1, 0x01}, {"OnRequest", 9, 1, 0x02},
                                               {"OnReq_Time", 10, 4, 0}};
    static const std::vector<Field> send = {
        {"Priority", 0, 1, 0}, {"DataPage", 1, 1, 0}, {"PGN", 2, 2, 0}, {"SA", 4, 1, 0}, {"TT", 5, 1, 0}};
    static const std::vector<Field> parameters = {
        {"Can_Baud", 0, 1, 0},           {"Can_Type", 1, 1, 0},      {"Can_Send_Data", 2, 1, 0},
        {"Can_Delay_Send", 3, 2, 0},     {"Can_TimeOut", 5, 1, 0},   {"Can_Peer", 6, 1, 0},
        {"Profi_ID", 7, 1, 0},           {"Profi_Baud", 8, 1, 0},    {"Receive_Data_Total", 9, 1, 0},
        {"Send_Data_Total", 10, 1, 0},   {"Profi_Module", 11, 1, 0}, {"Receive_Count", 12, 1, 0},
        {"Send_Count", 13, 1, 0},        {"Filter_FECA", 14, 1, 0},  {"TimeOut_FECA", 15, 2, 0},
        {"Profi_Send_J1939", 17, 1, 0},  {"Timer_Count", 18, 1, 0}};
    static const std::vector<Field> timer = {{"Timer", 0, 4, 0}};
    switch (s) {
    case Header:
        return header;
    case ReceiveRecord:
        return receive;
    case SendRecord:
        return send;
    case Parameters:
        return parameters;
    case Timer:
        break;
    }
    return timer;
}

// Bytes of one record of the section (the header and the block count as one).
inline int recordSize(Section s)
{
    static const int sizes[] = {kHeaderSize, kReceiveRecordSize, kSendRecordSize, kParameterBlockSize, kTimerSize};
    return sizes[s];
}

inline QString sectionName(Section s) // "header", "receive record", ...
{
    switch (s) {
    case Header:
        return QStringLiteral("header");
    case ReceiveRecord:
        return QStringLiteral("receive record");
    case SendRecord:
        return QStringLiteral("send record");
    case Parameters:
        return QStringLiteral("parameters");
    case Timer:
        break;
    }
    return QStringLiteral("timer");
}

namespace detail {

inline int maskShift(uint8_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

inline uint32_t readRaw(const QByteArray &image, int at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(image.at(at + i));
    return v;
}

} // namespace detail

// A field's value read from a record starting at base (bounds are the
// caller's); a flag reads as 0 or 1.
inline uint32_t read(const QByteArray &image, int base, const Field &f)
{
    const uint32_t raw = detail::readRaw(image, base + f.offset, f.size);
    return f.mask ? (raw & f.mask) >> detail::maskShift(f.mask) : raw;
}

// Writes the value, cut to the field's width, into a record at base.
inline void write(QByteArray *image, int base, const Field &f, uint32_t value)
{
    char *p = image->data() + base + f.offset;
    if (f.mask) {
        const uint8_t bits = uint8_t((value << detail::maskShift(f.mask)) & f.mask);
        *p = char((uint8_t(*p) & ~f.mask) | bits);
        return;
    }
    for (int i = 0; i < f.size; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

namespace detail {

inline bool refuse(QString *error, int offset, const QString &why)
{
    if (error)
        *error = QStringLiteral("The image is not valid at byte offset %1: %2").arg(offset).arg(why);
    return false;
}

struct Offsets {
    uint32_t receive, send, parameters, timers;
};

// The header's four offsets checked against each other and the image's
// size (size < 0: not known yet).
inline bool checkHeader(const QByteArray &image, int size, Offsets *o, QString *error)
{
    if (image.size() < kHeaderSize)
        return refuse(error, image.size(),
                      QStringLiteral("the image is cut; it has %1 bytes and its header alone needs %2.")
                          .arg(image.size())
                          .arg(kHeaderSize));
    const std::vector<Field> &h = fields(Header);
    o->receive = read(image, 0, h[ReceiveOffset]);
    o->send = read(image, 0, h[SendOffset]);
    o->parameters = read(image, 0, h[ParametersOffset]);
    o->timers = read(image, 0, h[TimersOffset]);
    const uint32_t limit = size < 0 ? uint32_t(kMaxImageSize) : uint32_t(size);
    const QString end = size < 0 ? QStringLiteral("the device's %1 bytes").arg(kMaxImageSize)
                                 : QStringLiteral("the end of the image (%1 bytes)").arg(size);
    if (o->receive != uint32_t(kHeaderSize))
        return refuse(error, 0,
                      QStringLiteral("the receive records begin at %1; they follow the %2-byte header.")
                          .arg(o->receive)
                          .arg(kHeaderSize));
    struct Step {
        uint32_t at, after;
        int headerOffset;
        const char *what, *before;
    };
    const Step steps[] = {{o->send, o->receive, 4, "send records begin", "receive records"},
                          {o->parameters, o->send, 8, "parameter block begins", "send records"},
                          {o->timers, o->parameters, 12, "timer table begins", "parameter block"}};
    for (const Step &s : steps) {
        if (s.at < s.after)
            return refuse(error, s.headerOffset,
                          QStringLiteral("the %1 at %2, before the %3 (at %4).")
                              .arg(QLatin1String(s.what))
                              .arg(s.at)
                              .arg(QLatin1String(s.before))
                              .arg(s.after));
        if (s.at > limit)
            return refuse(error, s.headerOffset,
                          QStringLiteral("the %1 at %2, past %3.").arg(QLatin1String(s.what)).arg(s.at).arg(end));
    }
    if ((o->send - o->receive) % kReceiveRecordSize)
        return refuse(error, int(o->receive),
                      QStringLiteral("the receive records take %1 bytes, not a whole number of %2-byte records.")
                          .arg(o->send - o->receive)
                          .arg(kReceiveRecordSize));
    if ((o->parameters - o->send) % kSendRecordSize)
        return refuse(error, int(o->send),
                      QStringLiteral("the send records take %1 bytes, not a whole number of %2-byte records.")
                          .arg(o->parameters - o->send)
                          .arg(kSendRecordSize));
    const uint32_t block = o->timers - o->parameters;
    if (block != 0 && block != uint32_t(kParameterBlockSize))
        return refuse(error, int(o->parameters),
                      QStringLiteral("the parameter block takes %1 bytes; it takes %2 (or none).")
                          .arg(block)
                          .arg(kParameterBlockSize));
    return true;
}

} // namespace detail

// How many bytes from the start of the device's region tell how long the
// image there is: the header, then everything up to the parameter block's
// end. -1 when the header read so far is no image's.
inline int bytesToTellLength(const QByteArray &start)
{
    if (start.size() < kHeaderSize)
        return kHeaderSize;
    detail::Offsets o{};
    if (!detail::checkHeader(start, -1, &o, nullptr))
        return -1;
    return int(o.timers);
}

// How many bytes of data that begins with an image belong to it: the
// header's timer offset plus the timers the parameter block counts. -1 with
// *error while the data are too short to tell, or when the header is not one
// of an image.
inline int imageLength(const QByteArray &start, QString *error)
{
    detail::Offsets o{};
    if (!detail::checkHeader(start, -1, &o, error))
        return -1;
    if (o.timers == o.parameters)
        return int(o.timers); // no parameter block: no timer count either
    if (start.size() < int(o.timers))
        return detail::refuse(error, start.size(), QStringLiteral("the parameter block is cut.")), -1;
    const uint32_t n = read(start, int(o.parameters), fields(Parameters)[PTimerCount]);
    const uint32_t length = o.timers + n * kTimerSize;
    if (length > uint32_t(kMaxImageSize))
        return detail::refuse(error, int(o.parameters) + fields(Parameters)[PTimerCount].offset,
                      QStringLiteral("%1 timers after offset %2 run past the device's %3 bytes.")
                          .arg(n)
                          .arg(o.timers)
                          .arg(kMaxImageSize)),
               -1;
    return int(length);
}

} // namespace ImageLayout
