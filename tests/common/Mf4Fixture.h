#pragma once
// MF4 bus logging files made here from the format's block layout, in the
// forms loggers and tools write: sorted (a data group per channel group) or
// unsorted (one data group, records with ids), data bytes in the record, in
// SD blocks or in a VLSD channel group, data in DT, DL of DTs, DZ (plain or
// transposed), HL over DZs or DLs of many DZs, finalized or not, float or
// integer time.
#include <QByteArray>
#include <QString>
#include <QVector>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Mf4Fixture {

struct Frame {
    enum Kind { Data, Remote, Error, Fd } kind = Data;
    int64_t timeUs = 0; // since the header's start
    uint32_t id = 0;
    bool extended = true;
    int bus = 1;
    int dlc = 0;        // the DLC code (DataLength gives the bytes)
    QByteArray data;
    bool sent = false;  // Dir: sent by the logging node
};

struct Options {
    bool sorted = false;
    int recordIdSize = 1;                                // unsorted
    enum Bytes { InRecord, Sd, VlsdGroup } bytes = InRecord;
    bool vlsdAfter = true;                               // a VLSD value after the record that points to it
    enum Time { FloatSeconds, FloatNs, IntegerUs, VirtualUs } time = FloatNs;
    enum Blocks { Dt, DtList, Dz, DzTransposed, HlDz, DlDz } blocks = Dt;
    int dzBlocks = 24;      // DlDz: the blocks each run is cut into
    bool dtAmongDz = true;  // DlDz: every fifth block a DT
    bool finalized = true;
    bool perBusGroups = false; // a data frame group per bus, BusChannel a virtual channel through a conversion
    bool dlcTable = false;     // no DataLength channel: the DLC through a value-to-value table
    bool flat = false;         // members as plain channels of the group, not composed
    bool shortNames = false;   // members named "ID", not "CAN_DataFrame.ID"
    bool extraGroup = false;   // a group of another bus kind beside (LIN)
    int64_t startNs = int64_t(1700000000) * 1000000000;
};

namespace detail {

inline void put(QByteArray &b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}
inline void putD(QByteArray &b, double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    put(b, v, 8);
}
inline void set(QByteArray &b, int at, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

class File
{
public:
    QByteArray bytes;
    // A block at the end; its offset. Blocks start on 8-byte boundaries.
    int64_t add(const char *id, const std::vector<uint64_t> &links, const QByteArray &data, int64_t lengthField = -1)
    {
        while (bytes.size() % 8)
            bytes += char(0);
        const int64_t at = bytes.size();
        bytes += "##";
        bytes += id;
        put(bytes, 0, 4);
        put(bytes, lengthField >= 0 ? uint64_t(lengthField) : uint64_t(24 + 8 * links.size() + data.size()), 8);
        put(bytes, links.size(), 8);
        for (uint64_t l : links)
            put(bytes, l, 8);
        bytes += data;
        return at;
    }
    void link(int64_t block, int index, uint64_t to) { set(bytes, int(block + 24 + 8 * index), to, 8); }
    int64_t text(const QString &s)
    {
        QByteArray d = s.toUtf8();
        d += char(0);
        return add("TX", {}, d);
    }
    int64_t conversion(int type, const std::vector<double> &vals)
    {
        QByteArray d;
        put(d, uint64_t(type), 1);
        put(d, 0, 1);
        put(d, 0, 2);
        put(d, 0, 2);
        put(d, vals.size(), 2);
        putD(d, 0);
        putD(d, 0);
        for (double v : vals)
            putD(d, v);
        return add("CC", {0, 0, 0, 0}, d);
    }
};

struct Cn {
    QString name;
    int type = 0, sync = 0, dataType = 0, bitOffset = 0;
    uint32_t byteOffset = 0, bitCount = 0;
    int64_t conversion = 0, data = 0;
    std::vector<Cn> members;
};

// The channels one after another; the offset of the first.
inline int64_t writeChannels(File &f, std::vector<Cn> &list, std::vector<std::pair<int64_t, const Cn *>> *placed)
{
    int64_t first = 0, prev = 0;
    for (Cn &c : list) {
        const int64_t comp = c.members.empty() ? 0 : writeChannels(f, c.members, placed);
        const int64_t name = f.text(c.name);
        QByteArray d;
        put(d, uint64_t(c.type), 1);
        put(d, uint64_t(c.sync), 1);
        put(d, uint64_t(c.dataType), 1);
        put(d, uint64_t(c.bitOffset), 1);
        put(d, c.byteOffset, 4);
        put(d, c.bitCount, 4);
        put(d, 0, 4);  // flags
        put(d, 0, 4);  // invalidation bit
        put(d, 0, 1);  // precision
        put(d, 0, 1);
        put(d, 0, 2);  // attachments
        for (int i = 0; i < 6; ++i)
            putD(d, 0);
        const int64_t at = f.add("CN", {0, uint64_t(comp), uint64_t(name), 0, uint64_t(c.conversion), uint64_t(c.data), 0, 0}, d);
        if (placed)
            placed->push_back({at, &c});
        if (prev)
            f.link(prev, 0, uint64_t(at));
        else
            first = at;
        prev = at;
    }
    return first;
}

inline QByteArray deflated(const QByteArray &in)
{
    uLongf n = compressBound(uLong(in.size()));
    QByteArray out(int(n), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.constData()), uLong(in.size()), 6);
    out.truncate(int(n));
    return out;
}

inline QByteArray transposed(const QByteArray &in, int columns)
{
    const int rows = in.size() / columns;
    QByteArray out = in;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            out[c * rows + r] = in[r * columns + c];
    return out;
}

// The data of one run in blocks of the form asked; the link to them.
inline int64_t writeData(File &f, const QByteArray &run, Options::Blocks blocks, const char *plain, int columns,
                         bool lastRunsToEnd, int dzBlocks = 1, bool dtAmongDz = true)
{
    auto dz = [&](const QByteArray &part, bool transpose) {
        const QByteArray packed = deflated(transpose ? transposed(part, columns) : part);
        QByteArray d;
        d += plain;
        put(d, transpose ? 1 : 0, 1);
        put(d, 0, 1);
        put(d, transpose ? uint64_t(columns) : 0, 4);
        put(d, uint64_t(part.size()), 8);
        put(d, uint64_t(packed.size()), 8);
        return f.add("DZ", {}, d + packed);
    };
    auto parts = [&](int n) {
        QVector<QByteArray> p;
        const int size = (run.size() + n - 1) / n;
        for (int at = 0; at < run.size(); at += qMax(size, 1))
            p << run.mid(at, size);
        if (p.isEmpty())
            p << QByteArray();
        return p;
    };
    auto dl = [&](const std::vector<int64_t> &leaves, int64_t lengthEach) {
        QByteArray d;
        put(d, 1, 1); // equal lengths
        put(d, 0, 3);
        put(d, leaves.size(), 4);
        put(d, uint64_t(lengthEach), 8);
        std::vector<uint64_t> links{0};
        for (int64_t l : leaves)
            links.push_back(uint64_t(l));
        return f.add("DL", links, d);
    };
    switch (blocks) {
    case Options::Dt:
        return f.add(plain, {}, run, lastRunsToEnd ? 24 : -1);
    case Options::DtList: {
        // Records cut across blocks: the list joins them.
        const QVector<QByteArray> p = parts(3);
        std::vector<int64_t> leaves;
        for (const QByteArray &part : p)
            leaves.push_back(f.add(plain, {}, part));
        return dl(leaves, p.first().size());
    }
    case Options::Dz:
        return dz(run, false);
    case Options::DzTransposed:
        return dz(run, true);
    case Options::HlDz: {
        const QVector<QByteArray> p = parts(2);
        // Two lists chained, one DZ each.
        const int64_t second = dl({dz(p.last(), false)}, p.last().size());
        const int64_t first = dl({dz(p.first(), false)}, p.first().size());
        f.link(first, 0, uint64_t(second));
        QByteArray d;
        put(d, 1, 2);
        put(d, 0, 1); // deflate
        put(d, 0, 5);
        return f.add("HL", {uint64_t(first)}, d);
    }
    case Options::DlDz: {
        // As loggers write long recordings: many blocks in two chained
        // lists, deflated and transposed in turn, now and then a DT among them.
        const QVector<QByteArray> p = parts(dzBlocks);
        std::vector<int64_t> first, second;
        for (int i = 0; i < p.size(); ++i) {
            const int64_t b = dtAmongDz && i % 5 == 3 ? f.add(plain, {}, p[i]) : dz(p[i], i % 2 == 1);
            (i < p.size() / 2 ? first : second).push_back(b);
        }
        const int64_t tail = dl(second, p.first().size());
        if (first.empty())
            return tail;
        const int64_t head = dl(first, p.first().size());
        f.link(head, 0, uint64_t(tail));
        return head;
    }
    }
    return 0;
}

} // namespace detail

inline QByteArray write(const QVector<Frame> &frames, const Options &o)
{
    using namespace detail;
    File f;
    // Identification block.
    f.bytes = o.finalized ? QByteArray("MDF     ") : QByteArray("UnFinMF ");
    f.bytes += "4.10    ";
    f.bytes += "fixture ";
    put(f.bytes, 0, 4);
    put(f.bytes, 410, 2);
    put(f.bytes, 0, 2);
    f.bytes += QByteArray(28, '\0');
    put(f.bytes, o.finalized ? 0 : 0x25, 2);
    put(f.bytes, 0, 2);
    QByteArray hdData;
    put(hdData, uint64_t(o.startNs), 8);
    put(hdData, 0, 2);
    put(hdData, 0, 2);
    put(hdData, 2, 1);
    put(hdData, 0, 3);
    putD(hdData, 0);
    putD(hdData, 0);
    const int64_t hd = f.add("HD", {0, 0, 0, 0, 0, 0}, hdData);

    const bool vlsdGroup = o.bytes == Options::VlsdGroup;
    const bool sorted = o.sorted && !vlsdGroup;
    const int idSize = sorted ? 0 : o.recordIdSize;
    auto member = [&](const char *kind, const char *m) {
        return o.shortNames ? QString::fromLatin1(m) : QStringLiteral("%1.%2").arg(QLatin1String(kind), QLatin1String(m));
    };

    // The channel groups: the record layout is the same for each kind.
    //  0..7 time, 8 bus, 9..12 id (29 bits) and IDE (top bit), 13 DLC (4 bits),
    //  Dir (bit 4), EDL (bit 5), 14 data length, 15.. data bytes (8) or their offset (8).
    struct Group {
        QString acq;
        Frame::Kind kind;
        int bus;  // perBusGroups: the bus of all its frames
        uint64_t recordId;
        uint32_t bytes;
        int64_t cg = 0, dg = 0;
        QByteArray run;  // sorted: its records
        std::vector<Cn> channels;
        int64_t sdLink = 0; // patched later: the DataBytes channel's data link
        int64_t dataBytesCn = 0;
        QByteArray sd;
        int64_t cycles = 0;
    };
    std::vector<Group> groups;
    std::vector<int> buses;
    for (const Frame &fr : frames)
        if (std::find(buses.begin(), buses.end(), fr.bus) == buses.end())
            buses.push_back(fr.bus);
    if (buses.empty())
        buses.push_back(1);
    uint64_t nextId = 1;
    auto addGroup = [&](const char *acq, Frame::Kind kind, int bus) {
        Group g;
        g.acq = QString::fromLatin1(acq);
        g.kind = kind;
        g.bus = bus;
        g.recordId = nextId++;
        g.bytes = kind == Frame::Error ? 13 : (kind == Frame::Remote ? 15 : 23);
        groups.push_back(g);
    };
    for (int b : o.perBusGroups ? buses : std::vector<int>{-1})
        addGroup("CAN_DataFrame", Frame::Data, b);
    addGroup("CAN_RemoteFrame", Frame::Remote, -1);
    addGroup("CAN_ErrorFrame", Frame::Error, -1);
    if (o.extraGroup)
        addGroup("LIN_Frame", Frame::Data, -2);
    const uint64_t vlsdId = nextId++;

    auto groupOf = [&](const Frame &fr) -> Group & {
        for (Group &g : groups) {
            if (g.bus == -2)
                continue;
            const Frame::Kind k = fr.kind == Frame::Fd ? Frame::Data : fr.kind;
            if (g.kind == k && (k != Frame::Data || !o.perBusGroups || g.bus == fr.bus))
                return g;
        }
        return groups.front();
    };

    // Records, in time order of the frames.
    QByteArray unsortedRun;
    QByteArray vlsdRun; // offsets count as in an SD block
    uint64_t vlsdOffset = 0;
    for (const Frame &fr : frames) {
        Group &g = groupOf(fr);
        QByteArray r;
        switch (o.time) {
        case Options::FloatSeconds: putD(r, double(fr.timeUs) / 1e6); break;
        case Options::FloatNs: putD(r, double(fr.timeUs) * 1000.0); break;
        case Options::IntegerUs: put(r, uint64_t(fr.timeUs), 8); break;
        case Options::VirtualUs: put(r, 0, 8); break; // the time comes from the record's number
        }
        put(r, uint64_t(fr.bus), 1);
        put(r, (fr.id & 0x1FFFFFFF) | (fr.extended ? 0x80000000u : 0u), 4);
        if (g.kind != Frame::Error) {
            put(r, uint64_t(fr.dlc & 15) | (fr.sent ? 0x10 : 0) | (fr.kind == Frame::Fd ? 0x20 : 0), 1);
            put(r, uint64_t(fr.kind == Frame::Remote ? fr.dlc : fr.data.size()), 1);
        }
        QByteArray vlsdRecord;
        if (g.kind == Frame::Data) {
            if (o.bytes == Options::InRecord) {
                r += fr.data.left(8).leftJustified(8, '\0');
            } else if (o.bytes == Options::Sd) {
                put(r, uint64_t(g.sd.size()), 8);
                put(g.sd, uint64_t(fr.data.size()), 4);
                g.sd += fr.data;
            } else {
                put(r, vlsdOffset, 8);
                put(vlsdRecord, vlsdId, idSize);
                put(vlsdRecord, uint64_t(fr.data.size()), 4);
                vlsdRecord += fr.data;
                vlsdOffset += 4 + uint64_t(fr.data.size());
            }
        }
        ++g.cycles;
        QByteArray rec;
        put(rec, g.recordId, idSize);
        rec += r;
        if (!o.vlsdAfter)
            unsortedRun += vlsdRecord;
        if (sorted)
            g.run += r;
        else
            unsortedRun += rec;
        if (o.vlsdAfter)
            unsortedRun += vlsdRecord;
    }
    if (o.extraGroup) {
        // A LIN record among the CAN ones.
        Group &lin = groups.back();
        QByteArray r(int(lin.bytes), '\x11');
        ++lin.cycles;
        if (sorted) {
            lin.run += r;
        } else {
            QByteArray rec;
            put(rec, lin.recordId, idSize);
            unsortedRun.prepend(rec + r);
        }
    }

    // Channels and groups.
    for (Group &g : groups) {
        const char *k = g.kind == Frame::Error ? "CAN_ErrorFrame" : g.kind == Frame::Remote ? "CAN_RemoteFrame" : "CAN_DataFrame";
        if (g.bus == -2)
            k = "LIN_Frame";
        Cn time;
        time.name = QStringLiteral("Timestamp");
        time.type = o.time == Options::VirtualUs ? 3 : 2;
        time.sync = 1;
        time.dataType = o.time == Options::IntegerUs || o.time == Options::VirtualUs ? 0 : 4;
        time.bitCount = 64;
        if (o.time == Options::FloatNs)
            time.conversion = f.conversion(1, {0, 1e-9});
        else if (o.time == Options::IntegerUs)
            time.conversion = f.conversion(1, {0, 1e-6});
        else if (o.time == Options::VirtualUs)
            time.conversion = f.conversion(1, {0, 1e-6}); // one record a microsecond
        std::vector<Cn> m;
        Cn bus;
        bus.name = member(k, "BusChannel");
        bus.byteOffset = 8;
        bus.bitCount = 8;
        if (o.perBusGroups && g.bus >= 0) {
            bus.type = 6; // virtual: the record's number through a constant conversion
            bus.conversion = f.conversion(1, {double(g.bus), 0});
        }
        m.push_back(bus);
        Cn id;
        id.name = member(k, "ID");
        id.byteOffset = 9;
        id.bitCount = 29;
        Cn ide;
        ide.name = member(k, "IDE");
        ide.byteOffset = 12;
        ide.bitOffset = 7;
        ide.bitCount = 1;
        m.push_back(id);
        m.push_back(ide);
        if (g.kind != Frame::Error) {
            Cn dlc;
            dlc.name = member(k, "DLC");
            dlc.byteOffset = 13;
            dlc.bitCount = 4;
            m.push_back(dlc);
            Cn dir;
            dir.name = member(k, "Dir");
            dir.byteOffset = 13;
            dir.bitOffset = 4;
            dir.bitCount = 1;
            m.push_back(dir);
            Cn edl;
            edl.name = member(k, "EDL");
            edl.byteOffset = 13;
            edl.bitOffset = 5;
            edl.bitCount = 1;
            m.push_back(edl);
            Cn len;
            len.name = member(k, "DataLength");
            if (o.dlcTable) {
                // The length from the DLC code's bits (the stored length is not read).
                len.byteOffset = 13;
                len.bitCount = 4;
                std::vector<double> table;
                const int lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
                for (int i = 0; i < 16; ++i)
                    table.push_back(i), table.push_back(lengths[i]);
                len.conversion = f.conversion(5, table);
            } else {
                len.byteOffset = 14;
                len.bitCount = 8;
            }
            m.push_back(len);
        }
        if (g.kind == Frame::Data) {
            Cn db;
            db.name = member(k, "DataBytes");
            db.byteOffset = 15;
            db.bitCount = 64;
            db.dataType = 10;
            db.type = o.bytes == Options::InRecord ? 0 : 1;
            m.push_back(db);
        }
        g.channels.push_back(time);
        if (o.flat) {
            for (Cn &c : m)
                g.channels.push_back(c);
        } else {
            Cn top;
            top.name = QString::fromLatin1(k);
            top.dataType = 10;
            top.byteOffset = 8;
            top.bitCount = (g.bytes - 8) * 8;
            top.members = m;
            g.channels.push_back(top);
        }
        std::vector<std::pair<int64_t, const Cn *>> placed;
        const int64_t firstCn = writeChannels(f, g.channels, &placed);
        for (const auto &p : placed)
            if (p.second->name.endsWith(QLatin1String("DataBytes")) && p.second->type == 1)
                g.dataBytesCn = p.first;
        const int64_t acq = f.text(g.acq);
        QByteArray d;
        put(d, g.recordId, 8);
        put(d, o.finalized ? uint64_t(g.cycles) : 0, 8);
        put(d, 2, 2); // bus event
        put(d, 0, 2);
        put(d, 0, 4);
        put(d, g.bytes, 4);
        put(d, 0, 4);
        g.cg = f.add("CG", {0, uint64_t(firstCn), uint64_t(acq), 0, 0, 0}, d);
    }
    int64_t vlsdCg = 0;
    if (vlsdGroup) {
        QByteArray d;
        put(d, vlsdId, 8);
        put(d, 0, 8);
        put(d, 1, 2); // VLSD
        put(d, 0, 2);
        put(d, 0, 4);
        put(d, o.finalized ? vlsdOffset : 0, 8);
        vlsdCg = f.add("CG", {0, 0, 0, 0, 0, 0}, d);
        for (Group &g : groups)
            if (g.dataBytesCn)
                f.link(g.dataBytesCn, 5, uint64_t(vlsdCg));
    }
    // Signal data before the records' data, so that the last block is a DT.
    if (o.bytes == Options::Sd)
        for (Group &g : groups)
            if (g.dataBytesCn && !g.sd.isEmpty())
                f.link(g.dataBytesCn, 5, uint64_t(writeData(f, g.sd, o.blocks == Options::DzTransposed ? Options::Dz : o.blocks, "SD", 1, false, o.dzBlocks, o.dtAmongDz)));

    auto dgBlock = [&]() {
        QByteArray d;
        put(d, uint64_t(idSize), 1);
        put(d, 0, 7);
        return f.add("DG", {0, 0, 0, 0}, d);
    };
    std::vector<int64_t> dgs;
    if (sorted) {
        for (size_t i = 0; i < groups.size(); ++i) {
            Group &g = groups[i];
            const int64_t dg = dgBlock();
            f.link(dg, 1, uint64_t(g.cg));
            const bool last = i + 1 == groups.size();
            f.link(dg, 2, uint64_t(writeData(f, g.run, o.blocks, "DT", int(g.bytes), last && !o.finalized, o.dzBlocks, o.dtAmongDz)));
            dgs.push_back(dg);
        }
    } else {
        const int64_t dg = dgBlock();
        for (size_t i = 0; i + 1 < groups.size(); ++i)
            f.link(groups[i].cg, 0, uint64_t(groups[i + 1].cg));
        if (vlsdCg)
            f.link(groups.back().cg, 0, uint64_t(vlsdCg));
        f.link(dg, 1, uint64_t(groups.front().cg));
        f.link(dg, 2, uint64_t(writeData(f, unsortedRun, o.blocks, "DT", idSize + 23, !o.finalized, o.dzBlocks, o.dtAmongDz)));
        dgs.push_back(dg);
    }
    for (size_t i = 0; i + 1 < dgs.size(); ++i)
        f.link(dgs[i], 0, uint64_t(dgs[i + 1]));
    f.link(hd, 0, uint64_t(dgs.front()));
    return f.bytes;
}

} // namespace Mf4Fixture
