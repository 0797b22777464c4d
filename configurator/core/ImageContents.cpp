/*
 * Turns the raw bytes of a configuration image into a flat list of values, and such lists into CSV
 * text. readFile supplies bytes from disk, parse checks them and fills a Contents, and explainCsv
 * and compare then work from Contents without touching the bytes again. find computes positions
 * from the order in which parse appends records, so the two must change together.
 */
#include "ImageContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ImageLayout {

// Computes the position instead of searching: whole sections before s are skipped by record count
// times field count. With 2 receive records and 1 send record, the PGN of send record 1 is at 4 +
// 2 * 10 + 0 + 2 = 26. Returns null for a record or field out of range.
const Value *Contents::find(Section s, int record, int field) const
{
    // The values lie in image order: header, receive, send, parameters, timers.
    const int counts[] = {1, receiveCount, sendCount, hasParameters ? 1 : 0, timerCount};
    size_t at = 0;
    for (int k = 0; k < int(s); ++k)
        at += size_t(counts[k]) * fields(Section(k)).size();
    const bool numbered = s != Header && s != Parameters;
    const int index = numbered ? record - 1 : record;
    if (index < 0 || index >= counts[int(s)] || field < 0 || field >= int(fields(s).size()))
        return nullptr;
    at += size_t(index) * fields(s).size() + size_t(field);
    // A default-constructed Contents still counts one header record but has no values, so the
    // position is checked against the list too.
    return at < values.size() ? &values[at] : nullptr;
}

uint32_t Contents::get(Section s, int record, int field) const
{
    const Value *v = find(s, record, field);
    return v ? v->value : 0;
}

namespace {

// Appends one value per entry of the section's field table, in table order, which find relies on.
// The caller must have checked that the whole record lies inside the image.
void addRecord(Contents *c, Section s, int record, const QByteArray &image, int base)
{
    const std::vector<Field> &f = fields(s);
    for (int i = 0; i < int(f.size()); ++i)
        c->values.push_back({s, record, i, base + f[size_t(i)].offset, read(image, base, f[size_t(i)])});
}

} // namespace

// Clears *contents first and fills it only at the end, so a refused image leaves it empty. Every
// check comes before the first addRecord, because the field reads do no bounds checks of their
// own.
bool parse(const QByteArray &image, Contents *contents, QString *error)
{
    *contents = Contents();
    if (image.size() > kMaxImageSize)
        return detail::refuse(error, kMaxImageSize,
                      QStringLiteral("the image has %1 bytes; the device holds at most %2.")
                          .arg(image.size())
                          .arg(kMaxImageSize));
    detail::Offsets o{};
    if (!detail::checkHeader(image, int(image.size()), &o, error))
        return false;
    // The timer table has no end offset; it runs to the end of the image, so its length follows
    // from the image size.
    if ((uint32_t(image.size()) - o.timers) % kTimerSize)
        return detail::refuse(error, int(o.timers),
                      QStringLiteral("the timer table takes %1 bytes, not a whole number of %2-byte timers.")
                          .arg(uint32_t(image.size()) - o.timers)
                          .arg(kTimerSize));
    Contents c;
    c.size = int(image.size());
    c.receiveCount = int((o.send - o.receive) / kReceiveRecordSize);
    c.sendCount = int((o.parameters - o.send) / kSendRecordSize);
    c.timerCount = int((uint32_t(image.size()) - o.timers) / kTimerSize);
    c.hasParameters = o.timers > o.parameters;

    for (int r = 0; r < c.receiveCount; ++r) {
        const int base = int(o.receive) + r * kReceiveRecordSize;
        const uint8_t flags = uint8_t(image.at(base + fields(ReceiveRecord)[RxDelete].offset));
        // Unused bits are refused because no field shows them: two images differing only there
        // would otherwise compare as equal. Flags 0x07 are reported as 0x04.
        if (flags & ~0x03)
            return detail::refuse(error, base + fields(ReceiveRecord)[RxDelete].offset,
                          QStringLiteral("receive record %1 has the flag bits 0x%2 set; only 0x01 (Delete) and "
                                         "0x02 (OnRequest) are used.")
                              .arg(r + 1)
                              .arg(flags & ~0x03, 2, 16, QLatin1Char('0')));
    }
    if (c.hasParameters) {
        const Field &count = fields(Parameters)[PTimerCount];
        const uint32_t counted = read(image, int(o.parameters), count);
        // The count is stored in one byte, so only the low byte of the real number can match: 300
        // timers are counted as 44.
        if (counted != (uint32_t(c.timerCount) & 0xFF))
            return detail::refuse(error, int(o.parameters) + count.offset,
                          QStringLiteral("the parameter block counts %1 timers; the timer table holds %2.")
                              .arg(counted)
                              .arg(c.timerCount));
    }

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
    // Asking for one byte more than the limit reveals an oversized file without loading all of it.
    const QByteArray data = f.read(kMaxImageSize + 1);
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("The image file \"%1\" cannot be read: %2").arg(shown, f.errorString()));
    if (data.size() > kMaxImageSize)
        return fail(QStringLiteral("The image file \"%1\" has more than %2 bytes; the device holds at most %2.")
                        .arg(shown)
                        .arg(kMaxImageSize));
    *image = data;
    return true;
}

namespace {

// Builds the first three CSV columns. Record 0 marks a section without numbering and leaves its
// column empty, as in "header,,Send_Offset".
QByteArray fieldLine(const QString &section, int record, const QString &field)
{
    return section.toUtf8() + ',' + (record ? QByteArray::number(record) : QByteArray()) + ',' + field.toUtf8();
}

} // namespace

// Flags that share a byte get a line each with the same offset and size, so the sizes of a
// record's lines can add up to more than the record.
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

// Pairs records by position, not by content, so a record inserted in the middle makes the
// following ones compare against their shifted neighbours.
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
        // Runs to the longer side; find returns null for the side that has no such record, and
        // each field of it becomes a difference.
        for (int r = 0; r < qMax(p.projectRecords, p.imageRecords); ++r) {
            const int record = numbered ? r + 1 : 0;
            const std::vector<Field> &f = fields(p.section);
            for (int i = 0; i < int(f.size()); ++i) {
                const Value *a = project.find(p.section, record, i);
                const Value *b = image.find(p.section, record, i);
                if (a && b && a->value == b->value)
                    continue;
                out.push_back({p.section, record, QLatin1String(f[size_t(i)].name),
                               a ? QString::number(a->value) : QString(), b ? QString::number(b->value) : QString()});
            }
        }
    }
    return out;
}

// With no differences the result is still the heading line, not an empty array.
QByteArray differencesCsv(const std::vector<Difference> &differences)
{
    QByteArray out = "section,record,field,project,image\n";
    for (const Difference &d : differences)
        out += fieldLine(sectionName(d.section), d.record, d.field) + ',' + d.projectValue.toUtf8() + ',' +
               d.imageValue.toUtf8() + '\n';
    return out;
}

} // namespace ImageLayout
