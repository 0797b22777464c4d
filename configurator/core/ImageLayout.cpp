/*
 * Holds the field tables of the configuration image and the code that reads, writes, checks and
 * compares images by them. read and write handle single fields at a base the caller supplies.
 * parse runs checkHeader first, then its own checks on timers and flags, and only then collects
 * the values that find, explainCsv and compare use. imageLength shares checkHeader but works on
 * the beginning of an image whose full size is not known yet. A change to a table must be matched
 * by the record sizes and the index enums in the header.
 */
#include "ImageLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ImageLayout {

// Returns a reference to a table built once, on first use, so callers may keep the reference and
// Field pointers into it. The position of an entry in its table is its index in the matching enum;
// reordering one without the other makes lookups by name of the enum hit the wrong field.
const std::vector<Field> &fields(Section s)
{
    static const std::vector<Field> header = {{"Receive_Offset", 0, 4, 0},
                                              {"Send_Offset", 4, 4, 0},
                                              {"Parameters_Offset", 8, 4, 0},
                                              {"Timers_Offset", 12, 4, 0}};
    // Delete and OnRequest share byte 9 and are told apart by their masks. The last field starts
    // at 10 and takes 4 bytes, which gives the 14 bytes of kReceiveRecordSize.
    static const std::vector<Field> receive = {{"DataPage", 0, 1, 0},   {"PGN", 1, 2, 0},        {"SA", 3, 1, 0},
                                               {"TP", 4, 1, 0},         {"TP_Start", 5, 2, 0},   {"TP_NByte", 7, 1, 0},
                                               {"Data_Offset", 8, 1, 0}, {"Delete", 9, 1, 0x01}, {"OnRequest", 9, 1, 0x02},
                                               {"OnReq_Time", 10, 4, 0}};
    static const std::vector<Field> send = {
        {"Priority", 0, 1, 0}, {"DataPage", 1, 1, 0}, {"PGN", 2, 2, 0}, {"SA", 4, 1, 0}, {"TT", 5, 1, 0}};
    // Fields are packed without padding, so multi-byte numbers may start at odd offsets, such as
    // Can_Delay_Send at 3. The last field ends at 18 + 1 = 19, the size of the block.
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
    // Timer leaves the switch and is answered by the final return, so every path returns a table.
    case Timer:
        break;
    }
    return timer;
}

QString sectionName(Section s)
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

namespace {

// Counts the zero bits below the lowest set bit: 0x01 gives 0, 0x02 gives 1. The test for a zero
// mask keeps the loop from running forever.
int maskShift(uint8_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Starts at the highest byte and shifts it up as the lower ones follow, so the bytes 34 12 (hex)
// give 0x1234. The cast to uint8_t prevents sign extension of bytes from 0x80 up.
uint32_t readRaw(const QByteArray &image, int at, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | uint8_t(image.at(at + i));
    return v;
}

} // namespace

uint32_t read(const QByteArray &image, int base, const Field &f)
{
    const uint32_t raw = readRaw(image, base + f.offset, f.size);
    // The shift brings a flag down to bit 0: a byte of 0x03 with mask 0x02 gives 2 >> 1 = 1.
    return f.mask ? (raw & f.mask) >> maskShift(f.mask) : raw;
}

// The bytes must already exist, since the array is not grown here. A flag changes just its own
// bits, so the flags of a shared byte can be written in any order; a plain field overwrites all
// its bytes, lowest first.
void write(QByteArray *image, int base, const Field &f, uint32_t value)
{
    char *p = image->data() + base + f.offset;
    if (f.mask) {
        // A one-bit flag expects 0 or 1. For OnRequest, 1 becomes 0x02, while 2 would be shifted
        // out of the mask and clear the flag.
        const uint8_t bits = uint8_t((value << maskShift(f.mask)) & f.mask);
        *p = char((uint8_t(*p) & ~f.mask) | bits);
        return;
    }
    for (int i = 0; i < f.size; ++i)
        p[i] = char((value >> (8 * i)) & 0xFF);
}

// Works out the index from the record counts, so the counts and the values must come from the same
// parse. With 1 receive record, no send records and a parameter block, timer 2 is at 4 + 10 + 0 +
// 17 + 1 = 32. The pointer is valid as long as values is not changed.
const Value *Contents::find(Section s, int record, int field) const
{
    // The values lie in image order: header, receive, send, parameters, timers.
    const int counts[] = {1, receiveCount, sendCount, hasParameters ? 1 : 0, timerCount};
    size_t at = 0;
    for (int k = 0; k < int(s); ++k)
        at += size_t(counts[k]) * fields(Section(k)).size();
    // Numbered sections count from 1, so record 0 gives index -1 and is refused; the header and
    // the parameter block accept only record 0.
    const bool numbered = s != Header && s != Parameters;
    const int index = numbered ? record - 1 : record;
    if (index < 0 || index >= counts[int(s)] || field < 0 || field >= int(fields(s).size()))
        return nullptr;
    at += size_t(index) * fields(s).size() + size_t(field);
    return at < values.size() ? &values[at] : nullptr;
}

// An absent value and a stored zero look the same here; callers that must tell them apart use
// find.
uint32_t Contents::get(Section s, int record, int field) const
{
    const Value *v = find(s, record, field);
    return v ? v->value : 0;
}

namespace {

// Returns false so that a check can report and leave in one statement. The offset names the place
// of the failed check, and a null error just drops the text.
bool refuse(QString *error, int offset, const QString &why)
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
bool checkHeader(const QByteArray &image, int size, Offsets *o, QString *error)
{
    // Must come before the reads below, which do not check bounds.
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
    // Without a known size the offsets are held against the device's limit, so they stay small
    // enough for the int conversions later on.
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
    // Each section start is compared with the one before it, and headerOffset is the byte where
    // the offending number is stored. A valid example is 16, 44, 50, 69: two receive records, one
    // send record and the parameter block. Equal neighbours are allowed and mean an empty section.
    const Step steps[] = {{o->send, o->receive, 4, "send records", "receive records"},
                          {o->parameters, o->send, 8, "parameter block", "send records"},
                          {o->timers, o->parameters, 12, "timer table", "parameter block"}};
    for (const Step &s : steps) {
        // The order has to be settled before the subtractions below; on unsigned numbers a
        // reversed pair would wrap to a huge length.
        if (s.at < s.after)
            return refuse(error, s.headerOffset,
                          QStringLiteral("the %1 begin at %2, before the %3 (at %4).")
                              .arg(QLatin1String(s.what))
                              .arg(s.at)
                              .arg(QLatin1String(s.before))
                              .arg(s.after));
        if (s.at > limit)
            return refuse(error, s.headerOffset,
                          QStringLiteral("the %1 begin at %2, past %3.").arg(QLatin1String(s.what)).arg(s.at).arg(end));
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
    // The block is either whole or missing, which lets its presence be read from the two offsets
    // alone.
    const uint32_t block = o->timers - o->parameters;
    if (block != 0 && block != uint32_t(kParameterBlockSize))
        return refuse(error, int(o->parameters),
                      QStringLiteral("the parameter block takes %1 bytes; it takes %2 (or none).")
                          .arg(block)
                          .arg(kParameterBlockSize));
    return true;
}

// Stores absolute offsets (base plus the field's own) and the decoded value, so later users of the
// list do not need the image bytes.
void addRecord(Contents *c, Section s, int record, const QByteArray &image, int base)
{
    const std::vector<Field> &f = fields(s);
    for (int i = 0; i < int(f.size()); ++i)
        c->values.push_back({s, record, i, base + f[size_t(i)].offset, read(image, base, f[size_t(i)])});
}

} // namespace

// On refusal *contents is left empty, not half filled, because the values are gathered in a local
// object and moved over at the end.
bool parse(const QByteArray &image, Contents *contents, QString *error)
{
    *contents = Contents();
    if (image.size() > kMaxImageSize)
        return refuse(error, kMaxImageSize,
                      QStringLiteral("the image has %1 bytes; the device holds at most %2.")
                          .arg(image.size())
                          .arg(kMaxImageSize));
    Offsets o{};
    if (!checkHeader(image, int(image.size()), &o, error))
        return false;
    // checkHeader has ensured that the timers begin no later than the image ends, so this
    // subtraction cannot wrap.
    if ((uint32_t(image.size()) - o.timers) % kTimerSize)
        return refuse(error, int(o.timers),
                      QStringLiteral("the timer table takes %1 bytes, not a whole number of %2-byte timers.")
                          .arg(uint32_t(image.size()) - o.timers)
                          .arg(kTimerSize));
    Contents c;
    c.size = int(image.size());
    // The divisions are exact, since checkHeader and the test above refused partial records. In an
    // image of 73 bytes with offsets 16, 44, 50, 69 they give 2 receive records, 1 send record and
    // 1 timer.
    c.receiveCount = int((o.send - o.receive) / kReceiveRecordSize);
    c.sendCount = int((o.parameters - o.send) / kSendRecordSize);
    c.timerCount = int((uint32_t(image.size()) - o.timers) / kTimerSize);
    c.hasParameters = o.timers > o.parameters;

    for (int r = 0; r < c.receiveCount; ++r) {
        const int base = int(o.receive) + r * kReceiveRecordSize;
        const uint8_t flags = uint8_t(image.at(base + fields(ReceiveRecord)[RxDelete].offset));
        // Both flags are read through masks, so a stray bit would vanish from the values without
        // this check.
        if (flags & ~0x03)
            return refuse(error, base + fields(ReceiveRecord)[RxDelete].offset,
                          QStringLiteral("receive record %1 has the flag bits 0x%2 set; only 0x01 (Delete) and "
                                         "0x02 (OnRequest) are used.")
                              .arg(r + 1)
                              .arg(flags & ~0x03, 2, 16, QLatin1Char('0')));
    }
    if (c.hasParameters) {
        const Field &count = fields(Parameters)[PTimerCount];
        const uint32_t counted = read(image, int(o.parameters), count);
        // The stored count is one byte wide, so the real number is cut the same way before the
        // comparison: 256 timers must be stored as 0.
        if (counted != (uint32_t(c.timerCount) & 0xFF))
            return refuse(error, int(o.parameters) + count.offset,
                          QStringLiteral("the parameter block counts %1 timers; the timer table holds %2.")
                              .arg(counted)
                              .arg(c.timerCount));
    }

    // Section order and record order must stay as they are here; find derives its positions from
    // them.
    addRecord(&c, Header, 0, image, 0);
    for (int r = 0; r < c.receiveCount; ++r)
        addRecord(&c, ReceiveRecord, r + 1, image, int(o.receive) + r * kReceiveRecordSize);
    for (int r = 0; r < c.sendCount; ++r)
        addRecord(&c, SendRecord, r + 1, image, int(o.send) + r * kSendRecordSize);
    if (c.hasParameters)
        addRecord(&c, Parameters, 0, image, int(o.parameters));
    for (int r = 0; r < c.timerCount; ++r)
        addRecord(&c, Timer, r + 1, image, int(o.timers) + r * kTimerSize);
    *contents = std::move(c);
    return true;
}

// On failure *image is left as it was, and the message names the path with the platform's
// separators.
bool readFile(const QString &path, QByteArray *image, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo fi(path);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!fi.exists())
        return fail(QStringLiteral("The image file \"%1\" does not exist.").arg(shown));
    if (!fi.isFile())
        return fail(QStringLiteral("\"%1\" is not a file.").arg(shown));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The image file \"%1\" cannot be read: %2").arg(shown, f.errorString()));
    // The extra byte tells a file of exactly the limit from a longer one, and bounds the memory
    // used whatever the file's size.
    const QByteArray data = f.read(kMaxImageSize + 1);
    // A failed read can return little or no data, so the error state is checked before the data
    // are taken as the file's content.
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The image file \"%1\" cannot be read: %2").arg(shown, f.errorString()));
    if (data.size() > kMaxImageSize)
        return fail(QStringLiteral("The image file \"%1\" has more than %2 bytes; the device holds at most %2.")
                        .arg(shown)
                        .arg(kMaxImageSize));
    *image = data;
    return true;
}

// Lets a caller that receives an image in pieces learn how much to fetch: first the header, then
// enough for the parameter block, whose timer count gives the rest. With timers at 69 and a count
// of 1 the answer is 69 + 4 = 73.
int imageLength(const QByteArray &start, QString *error)
{
    Offsets o{};
    if (!checkHeader(start, -1, &o, error))
        return -1;
    if (o.timers == o.parameters)
        return int(o.timers); // no parameter block: no timer count either
    // The timer count is the block's last byte, so everything up to the timer table must be
    // present before it is read. The comma yields -1 after the message is set; refuse's false
    // would turn into a length of 0.
    if (start.size() < int(o.timers))
        return refuse(error, start.size(), QStringLiteral("the parameter block is cut.")), -1;
    const uint32_t n = read(start, int(o.parameters), fields(Parameters)[PTimerCount]);
    const uint32_t length = o.timers + n * kTimerSize;
    // The timer offset is within the limit and the count is at most 255, so the sum above cannot
    // overflow, but it can still pass the end of the region.
    if (length > uint32_t(kMaxImageSize))
        return refuse(error, int(o.parameters) + fields(Parameters)[PTimerCount].offset,
                      QStringLiteral("%1 timers after offset %2 run past the device's %3 bytes.")
                          .arg(n)
                          .arg(o.timers)
                          .arg(kMaxImageSize)),
               -1;
    return int(length);
}

namespace {

// Nothing is quoted, so section and field names must not contain commas.
QByteArray fieldLine(const QString &section, int record, const QString &field)
{
    return section.toUtf8() + ',' + (record ? QByteArray::number(record) : QByteArray()) + ',' + field.toUtf8();
}

} // namespace

// For a receive record at 16, OnRequest is listed at offset 25 with size 1 and the value 0 or 1,
// not the whole byte.
QByteArray explainCsv(const Contents &contents)
{
    QByteArray out = "section,record,field,offset,size,value\n";
    for (const Value &v : contents.values) {
        const Field &f = fields(v.section)[size_t(v.field)];
        out += fieldLine(sectionName(v.section), v.record, QLatin1String(f.name)) + ',' +
               QByteArray::number(v.offset) + ',' + QByteArray::number(f.size) + ',' + QByteArray::number(v.value) +
               '\n';
    }
    return out;
}

// Differences come out in image order. One extra receive record in the project yields ten lines
// with an empty image value, and also a differing Send_Offset, since the sections behind it move.
std::vector<Difference> compare(const Contents &project, const Contents &image)
{
    std::vector<Difference> out;
    struct Part {
        Section section;
        int projectRecords, imageRecords;
    };
    const Part parts[] = {{Header, 1, 1},
                          {ReceiveRecord, project.receiveCount, image.receiveCount},
                          {SendRecord, project.sendCount, image.sendCount},
                          {Parameters, project.hasParameters ? 1 : 0, image.hasParameters ? 1 : 0},
                          {Timer, project.timerCount, image.timerCount}};
    for (const Part &p : parts) {
        const bool numbered = p.section != Header && p.section != Parameters;
        for (int r = 0; r < qMax(p.projectRecords, p.imageRecords); ++r) {
            const int record = numbered ? r + 1 : 0;
            const std::vector<Field> &f = fields(p.section);
            for (int i = 0; i < int(f.size()); ++i) {
                const Value *a = project.find(p.section, record, i);
                const Value *b = image.find(p.section, record, i);
                // Both values must exist to be equal; a missing one is reported even against a
                // stored 0, and shows as empty text, not as 0.
                if (a && b && a->value == b->value)
                    continue;
                out.push_back({p.section, record, QLatin1String(f[size_t(i)].name),
                               a ? QString::number(a->value) : QString(), b ? QString::number(b->value) : QString()});
            }
        }
    }
    return out;
}

// Writes the columns in the order project, image, so the arguments of compare must have been given
// in that order.
QByteArray differencesCsv(const std::vector<Difference> &differences)
{
    QByteArray out = "section,record,field,project,image\n";
    for (const Difference &d : differences)
        out += fieldLine(sectionName(d.section), d.record, d.field) + ',' + d.projectValue.toUtf8() + ',' +
               d.imageValue.toUtf8() + '\n';
    return out;
}

} // namespace ImageLayout
