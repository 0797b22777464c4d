#include "Mf4Reader.h"

#include <QIODevice>
#include <QThreadPool>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Capture {
namespace Mf4 {

namespace {

constexpr int kIdBlock = 64;
constexpr int kHeader = 24;                  // "##XX", reserved, length, link count
constexpr uint64_t kMaxLinks = 1 << 20;       // of one block (a DL may hold many)
constexpr int kMaxBlocks = 1 << 20;           // metadata blocks read in all
constexpr int kMaxGroups = 4096;              // data groups, and channel groups of one
constexpr int kMaxChannels = 4096;            // channels of one group, members included
constexpr size_t kMaxPieces = size_t(1) << 22; // data blocks of one list
constexpr int kChunk = 256 * 1024;
constexpr size_t kMaxWaiting = 4096;          // records waiting for their variable-length data
constexpr size_t kKeptValues = 64;            // variable-length values kept for later records
constexpr int64_t kMaxTimeUs = int64_t(1) << 60;
constexpr uint32_t kMaxRecord = 1 << 20;
constexpr int64_t kAheadBytes = int64_t(128) << 20; // packed and inflated bytes of the blocks inflated ahead

inline uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t u64(const uint8_t *p) { return uint64_t(u32(p)) | (uint64_t(u32(p + 4)) << 32); }
inline double f64(const uint8_t *p)
{
    const uint64_t v = u64(p);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

struct Fault {};

class File
{
public:
    explicit File(QIODevice *dev) : m_dev(dev), m_size(dev->size()) {}
    int64_t size() const { return m_size; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }
    // As read, but a failure of the device is only told through *ioFailed
    // (for bytes read ahead of their turn).
    bool readApart(int64_t off, void *dst, int64_t n, bool *ioFailed)
    {
        const bool was = m_failed;
        m_failed = false;
        const bool ok = read(off, dst, n);
        *ioFailed = m_failed;
        m_failed = was;
        return ok;
    }
    QString error() const { return m_dev->errorString(); }
    // Exactly n bytes at off, or false.
    bool read(int64_t off, void *dst, int64_t n)
    {
        if (off < 0 || n < 0 || off > m_size || n > m_size - off)
            return false;
        if (n == 0)
            return true;
        if (!m_dev->seek(off)) {
            m_failed = true;
            return false;
        }
        char *p = static_cast<char *>(dst);
        while (n > 0) {
            const qint64 got = m_dev->read(p, n);
            if (got <= 0) {
                m_failed = true;
                return false;
            }
            p += got;
            n -= got;
        }
        return true;
    }

private:
    QIODevice *m_dev;
    int64_t m_size;
    bool m_failed = false;
};

struct Block {
    char id[2] = {};   // the two letters after "##"
    int64_t offset = 0;
    uint64_t length = 0;
    std::vector<uint64_t> links;
    std::vector<uint8_t> data; // the fixed part, at most what was asked for
    bool is(const char *two) const { return id[0] == two[0] && id[1] == two[1]; }
    uint64_t link(size_t i) const { return i < links.size() ? links[i] : 0; }
    int64_t dataOffset() const { return offset + kHeader + int64_t(links.size()) * 8; }
};

struct Conversion {
    int type = 0; // 0: none
    std::vector<double> vals;

    double apply(double x) const
    {
        const size_t n = vals.size();
        switch (type) {
        case 1:
            if (n >= 2)
                return vals[0] + vals[1] * x;
            break;
        case 2:
            if (n >= 6) {
                const double d = vals[3] * x * x + vals[4] * x + vals[5];
                return d == 0 ? x : (vals[0] * x * x + vals[1] * x + vals[2]) / d;
            }
            break;
        case 4:
        case 5: {
            const size_t pairs = n / 2;
            if (pairs == 0)
                break;
            if (x <= vals[0])
                return vals[1];
            if (x >= vals[2 * (pairs - 1)])
                return vals[2 * (pairs - 1) + 1];
            for (size_t i = 1; i < pairs; ++i) {
                const double k0 = vals[2 * (i - 1)], k1 = vals[2 * i];
                if (x > k1)
                    continue;
                if (x == k1)
                    return vals[2 * i + 1];
                if (type == 4 && k1 > k0)
                    return vals[2 * (i - 1) + 1] + (vals[2 * i + 1] - vals[2 * (i - 1) + 1]) * (x - k0) / (k1 - k0);
                return (x - k0 <= k1 - x) ? vals[2 * (i - 1) + 1] : vals[2 * i + 1];
            }
            break;
        }
        case 6: {
            const size_t triples = n / 3;
            for (size_t i = 0; i < triples; ++i)
                if (x >= vals[3 * i] && x <= vals[3 * i + 1])
                    return vals[3 * i + 2];
            if (n % 3 == 1)
                return vals[n - 1];
            break;
        }
        default:
            break;
        }
        return x;
    }
};

enum class Member { None, Bus, Id, Ide, Dlc, DataLength, DataBytes, Edl, Dir };

struct Channel {
    std::string name;
    int type = 0;      // 0 fixed, 1 variable length, 2 master, 3 virtual master, 5 maximum length, 6 virtual
    int sync = 0;
    int dataType = 0;
    uint32_t bitOffset = 0;
    uint32_t byteOffset = 0;
    uint32_t bitCount = 0;
    uint32_t flags = 0;
    uint32_t invalBit = 0;
    uint64_t dataLink = 0;
    uint64_t composition = 0;
    int64_t offset = 0;
    Conversion conv;
};

// The variable-length data of one channel: SD blocks (or lists of them) read
// at the offsets the records give, or a VLSD channel group of the same data
// group, whose records come among the others.
struct Pieces;

struct FrameGroup {
    enum Kind { Other, Data, Remote, Error, Vlsd } kind = Other;
    uint64_t recordId = 0;
    uint32_t recordBytes = 0; // data bytes and invalidation bytes
    uint32_t dataBytes = 0;
    int64_t offset = 0;
    bool hasMaster = false;
    Channel master;
    Channel members[9];
    bool has[9] = {};
    // Where DataBytes' variable-length values are: an SD list, or the
    // index of a VLSD group of the same data group.
    std::shared_ptr<Pieces> sd;
    uint64_t vlsdLink = 0; // the VLSD group's block, until its index is known
    int vlsdGroup = -1;
    uint64_t cycle = 0; // records read, for virtual channels
    // A VLSD group: where its next value begins.
    uint64_t vlsdOffset = 0;
    std::deque<std::pair<uint64_t, std::vector<uint8_t>>> kept;
};

// A DZ block inflated ahead of its turn on a worker thread. Whoever claims
// it first (a worker, or the reading thread that needs it now, or a drop)
// does it; the reading thread takes the result in the blocks' order.
struct Inflation {
    enum { Queued, Claimed };
    std::atomic<int> state{Queued};
    bool done = false; // under the reader's mutex
    bool ok = false;
    bool ioFailed = false; // the packed bytes could not be read
    std::vector<uint8_t> packed;
    std::vector<uint8_t> out;
    bool claim()
    {
        int expected = Queued;
        return state.compare_exchange_strong(expected, Claimed);
    }
};

// A list of data blocks read as one run of bytes.
struct Pieces {
    struct Piece {
        int64_t start = 0;    // in the run
        int64_t length = 0;   // in the run
        int64_t file = 0;     // where its bytes are (compressed or not)
        int64_t block = 0;    // the block's offset, for faults
        int64_t stored = 0;   // bytes in the file
        uint8_t zip = 0;      // 0 plain, 1 deflate, 2 transposed then deflated
        uint32_t columns = 0;
    };
    std::vector<Piece> list;
    int64_t total = 0;
    int cached = -1;
    std::vector<uint8_t> inflated;
    bool broken = false; // a block would not inflate (and was reported)
    // Several threads: the DZ blocks from the one wanted on, inflating.
    bool parallel = false;
    struct Ahead {
        size_t index;
        int64_t bytes;
        std::shared_ptr<Inflation> job;
    };
    std::deque<Ahead> ahead;
    size_t next = 0; // the next block to start

    size_t find(int64_t at) const
    {
        size_t lo = 0, hi = list.size();
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (list[mid].start <= at)
                lo = mid;
            else
                hi = mid;
        }
        return lo;
    }
    int64_t faultOffset(int64_t at) const
    {
        if (list.empty())
            return 0;
        const Piece &p = list[find(at)];
        return p.zip ? p.block : p.file + std::min(std::max<int64_t>(at - p.start, 0), p.length);
    }
};

// A DZ block's bytes inflated into `into`, put back in record order when
// they were stored by columns; false (into untouched) when they do not
// inflate to the length the block gives.
bool inflatePiece(const Pieces::Piece &pc, const std::vector<uint8_t> &packed, std::vector<uint8_t> &into)
{
    std::vector<uint8_t> out(size_t(pc.length));
    uLongf outLen = uLongf(pc.length);
    if (uncompress(out.data(), &outLen, packed.data(), uLong(pc.stored)) != Z_OK || int64_t(outLen) != pc.length)
        return false;
    if (pc.zip == 2) {
        // Stored by columns: the first column of every record, then the second...
        const size_t cols = pc.columns, rows = out.size() / cols;
        into.resize(out.size());
        for (size_t c = 0; c < cols; ++c)
            for (size_t r = 0; r < rows; ++r)
                into[r * cols + c] = out[c * rows + r];
        std::copy(out.begin() + std::ptrdiff_t(rows * cols), out.end(), into.begin() + std::ptrdiff_t(rows * cols));
    } else {
        into.swap(out);
    }
    return true;
}

class Reader
{
public:
    Reader(QIODevice *dev, const Events &ev, int jobs) : m_file(dev), m_ev(ev), m_jobs(std::max(jobs, 1)) {}
    ~Reader();
    Result run(int64_t *records, QString *error);

private:
    struct DataGroup {
        int64_t offset = 0;
        int recordIdSize = 0;
        std::vector<FrameGroup> groups;
        std::unordered_map<uint64_t, int> byId;
        Pieces data;
    };
    // Reads one data group's records in order, a chunk at a time, and
    // holds its frames until their variable-length data has come.
    struct Cursor {
        DataGroup *dg = nullptr;
        int64_t pos = 0;
        std::vector<uint8_t> buf;
        size_t bufAt = 0;     // next byte in buf
        int64_t bufStart = 0; // run offset of buf[0]
        bool ended = false;
        struct Held {
            CanFrame f;
            int bus = -1;
            int what = 0; // 0 frame, 1 FD, 2 fault, 3 waiting
            int64_t faultAt = 0;
            int vlsd = -1;
            uint64_t at = 0;
            int want = 0;
        };
        std::deque<Held> held;
        uint64_t firstSeq = 0;
        std::multimap<std::pair<int, uint64_t>, uint64_t> waiting; // (group, value offset) -> seq
    };

    bool readBlock(uint64_t link, Block *b, size_t maxData);
    std::string text(uint64_t link);
    bool readConversion(uint64_t link, Conversion *c);
    bool readChannel(uint64_t link, Channel *c, Block *b);
    void readGroup(DataGroup &dg, const Block &cgBlock, FrameGroup &g);
    void buildPieces(uint64_t link, int64_t from, bool signalData, Pieces *out);
    int64_t readRun(Pieces &p, int64_t at, uint8_t *dst, int64_t n);
    void startParallel();
    void topUp(Pieces &p);
    void drop(Pieces::Ahead &a);
    bool takeAhead(Pieces &p, size_t i);
    bool refill(Cursor &c, size_t need);
    void step(Cursor &c);
    void record(Cursor &c, FrameGroup &g, const uint8_t *rec, uint32_t size, int64_t at);
    void vlsdValue(Cursor &c, int groupIndex, FrameGroup &g, uint64_t at, const uint8_t *p, uint32_t n);
    void unreadable(int64_t at) { m_ev.unreadable(at); }
    // A link that leads to no block of the kind: at the block it leads to
    // when that is in the file, else at the block that holds the link.
    void badLink(uint64_t link, int64_t from) { unreadable(link < uint64_t(m_file.size()) ? int64_t(link) : from); }

    File m_file;
    const Events &m_ev;
    int m_blocks = 0;
    int64_t m_startUs = 0;
    bool m_unfinalized = false;
    int64_t m_lastMeta = 0; // end of the furthest metadata block
    int64_t m_records = 0;
    int64_t m_done = 0;
    std::vector<std::unique_ptr<DataGroup>> m_groups;
    struct LastPlain {
        Pieces *pieces;
        int64_t block;
    };
    std::vector<LastPlain> m_lastPlain;
    // Inflating ahead on several threads.
    int m_jobs = 1;
    size_t m_window = 0;      // blocks in flight of one list
    int64_t m_aheadBytes = 0; // of all lists
    std::mutex m_mutex;
    std::condition_variable m_doneChanged;
    std::unique_ptr<QThreadPool> m_pool; // last: waited for before the rest goes
};

Reader::~Reader()
{
    if (!m_pool)
        return;
    m_pool->clear();
    for (auto &dg : m_groups) {
        for (Pieces::Ahead &a : dg->data.ahead)
            a.job->claim();
        for (const FrameGroup &g : dg->groups)
            if (g.sd)
                for (Pieces::Ahead &a : g.sd->ahead)
                    a.job->claim();
    }
    m_pool->waitForDone();
}

bool Reader::readBlock(uint64_t link, Block *b, size_t maxData)
{
    if (link < uint64_t(kIdBlock) || link > uint64_t(m_file.size()) || ++m_blocks > kMaxBlocks)
        return false;
    uint8_t h[kHeader];
    if (!m_file.read(int64_t(link), h, kHeader) || h[0] != '#' || h[1] != '#')
        return false;
    b->id[0] = char(h[2]);
    b->id[1] = char(h[3]);
    b->offset = int64_t(link);
    b->length = u64(h + 8);
    const uint64_t links = u64(h + 16);
    if (links > kMaxLinks || b->length < kHeader + links * 8)
        return false;
    const int64_t room = m_file.size() - int64_t(link) - kHeader;
    if (int64_t(links * 8) > room)
        return false;
    std::vector<uint8_t> raw(size_t(links) * 8);
    if (!m_file.read(int64_t(link) + kHeader, raw.data(), int64_t(raw.size())))
        return false;
    b->links.resize(size_t(links));
    for (size_t i = 0; i < size_t(links); ++i)
        b->links[i] = u64(raw.data() + 8 * i);
    const uint64_t dataLen = b->length - kHeader - links * 8;
    const int64_t take = int64_t(std::min<uint64_t>(std::min<uint64_t>(dataLen, maxData), uint64_t(room - int64_t(links * 8))));
    b->data.assign(size_t(take), 0);
    if (!m_file.read(b->dataOffset(), b->data.data(), take))
        return false;
    if (!b->is("DT") && !b->is("SD") && !b->is("DZ") && !b->is("DL") && !b->is("HL"))
        m_lastMeta = std::max(m_lastMeta, b->dataOffset() + take);
    return true;
}

std::string Reader::text(uint64_t link)
{
    Block b;
    if (!link || !readBlock(link, &b, 256) || !(b.is("TX") || b.is("MD")))
        return std::string();
    const auto end = std::find(b.data.begin(), b.data.end(), uint8_t(0));
    return std::string(b.data.begin(), end);
}

bool Reader::readConversion(uint64_t link, Conversion *c)
{
    c->type = 0;
    c->vals.clear();
    if (!link)
        return true;
    Block b;
    if (!readBlock(link, &b, 24 + 65535 * 8) || !b.is("CC") || b.data.size() < 24)
        return false;
    c->type = b.data[0];
    const uint16_t count = u16(b.data.data() + 6);
    if (b.data.size() < 24 + size_t(count) * 8)
        return false;
    c->vals.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        c->vals[i] = f64(b.data.data() + 24 + 8 * i);
    if (c->type == 1 && c->vals.size() < 2)
        return false;
    if (c->type != 1 && c->type != 2 && c->type != 4 && c->type != 5 && c->type != 6)
        c->type = 0; // text and formula conversions: the raw value serves
    return true;
}

bool Reader::readChannel(uint64_t link, Channel *c, Block *b)
{
    if (!readBlock(link, b, 72) || !b->is("CN") || b->data.size() < 24 || b->links.size() < 8)
        return false;
    const uint8_t *d = b->data.data();
    c->offset = b->offset;
    c->type = d[0];
    c->sync = d[1];
    c->dataType = d[2];
    c->bitOffset = d[3];
    c->byteOffset = u32(d + 4);
    c->bitCount = u32(d + 8);
    c->flags = u32(d + 12);
    c->invalBit = u32(d + 16);
    c->composition = b->links[1];
    c->dataLink = b->links[5];
    c->name = text(b->links[2]);
    return readConversion(b->links[4], &c->conv);
}

// The part of a channel's name after its group's: "CAN_DataFrame.ID" is ID.
Member memberOf(const std::string &name)
{
    const size_t dot = name.rfind('.');
    std::string n = dot == std::string::npos ? name : name.substr(dot + 1);
    for (char &ch : n)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (n == "buschannel") return Member::Bus;
    if (n == "id") return Member::Id;
    if (n == "ide") return Member::Ide;
    if (n == "dlc") return Member::Dlc;
    if (n == "datalength") return Member::DataLength;
    if (n == "databytes") return Member::DataBytes;
    if (n == "edl") return Member::Edl;
    if (n == "dir") return Member::Dir;
    return Member::None;
}

FrameGroup::Kind kindOf(const std::string &name)
{
    auto has = [&](const char *s) { return name.find(s) != std::string::npos; };
    if (has("CAN_DataFrame"))
        return FrameGroup::Data;
    if (has("CAN_RemoteFrame"))
        return FrameGroup::Remote;
    if (has("CAN_ErrorFrame"))
        return FrameGroup::Error;
    return FrameGroup::Other;
}

void Reader::readGroup(DataGroup &dg, const Block &cg, FrameGroup &g)
{
    const uint8_t *d = cg.data.data();
    g.offset = cg.offset;
    g.recordId = u64(d);
    const uint16_t flags = u16(d + 16);
    g.dataBytes = u32(d + 24);
    g.recordBytes = g.dataBytes + u32(d + 28);
    if (flags & 1) {
        g.kind = FrameGroup::Vlsd;
        return;
    }
    if (uint64_t(g.dataBytes) + u32(d + 28) > kMaxRecord) {
        unreadable(cg.offset);
        g.kind = FrameGroup::Other;
        g.recordBytes = 0;
        return;
    }
    const std::string acqName = text(cg.link(2));
    FrameGroup::Kind kind = kindOf(acqName);
    // The channels, and the members of a composed one, by name and kind.
    std::vector<std::pair<uint64_t, int64_t>> todo;
    std::set<uint64_t> seen;
    int count = 0;
    auto walk = [&](uint64_t first, int64_t from, bool members) {
        for (uint64_t link = first; link && count < kMaxChannels; ++count) {
            if (!seen.insert(link).second)
                return;
            Channel c;
            Block b;
            if (!readChannel(link, &c, &b)) {
                badLink(link, from);
                return;
            }
            from = b.offset;
            if (!members && (c.type == 2 || c.type == 3) && c.sync == 1 && !g.hasMaster) {
                g.master = c;
                g.hasMaster = true;
            } else {
                const FrameGroup::Kind k = kindOf(c.name);
                if (k != FrameGroup::Other && !members) {
                    if (kind == FrameGroup::Other)
                        kind = k;
                    if (c.composition)
                        todo.push_back({c.composition, c.offset});
                }
                const Member m = memberOf(c.name);
                // A member of the composition wins over a like-named plain channel.
                if (m != Member::None && (members || !g.has[int(m)])) {
                    g.members[int(m)] = c;
                    g.has[int(m)] = true;
                }
            }
            link = b.links[0];
        }
    };
    walk(cg.link(1), cg.offset, false);
    for (size_t i = 0; i < todo.size() && i < 4; ++i)
        walk(todo[i].first, todo[i].second, true);
    g.kind = kind;
    if (kind == FrameGroup::Other)
        return;
    if (!g.has[int(Member::Id)] && kind != FrameGroup::Error) {
        unreadable(cg.offset);
        g.kind = FrameGroup::Other;
        return;
    }
    if (g.has[int(Member::DataBytes)]) {
        const Channel &c = g.members[int(Member::DataBytes)];
        if (c.type == 1 && c.dataLink) {
            Block b;
            if (!readBlock(c.dataLink, &b, 32)) {
                badLink(c.dataLink, c.offset);
            } else if (b.is("CG")) {
                g.vlsdLink = c.dataLink; // its index once the data group's groups are known
            } else {
                g.sd = std::make_shared<Pieces>();
                buildPieces(c.dataLink, c.offset, true, g.sd.get());
            }
        }
    }
    (void)dg;
}

// The data blocks a link leads to, in order: DT (or SD), DZ, DL lists and
// an HL over them.
void Reader::buildPieces(uint64_t link, int64_t from, bool signalData, Pieces *out)
{
    std::set<uint64_t> seen;
    int64_t lastPlainBlock = -1;
    auto leaf = [&](const Block &b) {
        if (out->list.size() >= kMaxPieces || !seen.insert(uint64_t(b.offset)).second) {
            unreadable(b.offset);
            return false;
        }
        Pieces::Piece p;
        p.start = out->total;
        p.block = b.offset;
        if (b.is("DZ")) {
            if (b.data.size() < 24) {
                unreadable(b.offset);
                return true;
            }
            const char *org = reinterpret_cast<const char *>(b.data.data());
            const bool orgOk = signalData ? (org[0] == 'S' && org[1] == 'D') : (org[0] == 'D' && org[1] == 'T');
            const uint8_t zip = b.data[2];
            p.columns = u32(b.data.data() + 4);
            p.length = int64_t(std::min<uint64_t>(u64(b.data.data() + 8), uint64_t(INT64_MAX)));
            p.stored = int64_t(std::min<uint64_t>(u64(b.data.data() + 16), uint64_t(INT64_MAX)));
            p.file = b.dataOffset() + 24;
            p.zip = uint8_t(zip + 1);
            if (!orgOk || zip > 1 || p.length > kMaxInflated || p.stored > m_file.size() - p.file
                || uint64_t(p.stored) + 48 > b.length || (zip == 1 && p.columns == 0)) {
                unreadable(b.offset);
                return true;
            }
        } else if (signalData ? b.is("SD") : b.is("DT")) {
            p.file = b.dataOffset();
            const int64_t declared = int64_t(std::min<uint64_t>(b.length - kHeader, uint64_t(INT64_MAX)));
            const int64_t room = m_file.size() - p.file;
            p.length = std::min(declared, room);
            if (declared > room)
                unreadable(b.offset); // cut
            p.stored = p.length;
            lastPlainBlock = b.offset;
        } else {
            unreadable(b.offset);
            return false;
        }
        out->list.push_back(p);
        out->total += p.length;
        return true;
    };
    auto list = [&](uint64_t dl, int64_t holder) {
        for (int lists = 0; dl; ++lists) {
            Block b;
            if (!seen.insert(dl).second || !readBlock(dl, &b, 16) || !b.is("DL")) {
                badLink(dl, holder);
                return;
            }
            holder = b.offset;
            for (size_t i = 1; i < b.links.size(); ++i) {
                if (!b.links[i])
                    continue;
                Block leafBlock;
                if (!readBlock(b.links[i], &leafBlock, 48)) {
                    badLink(b.links[i], b.offset);
                    return;
                }
                lastPlainBlock = -1;
                if (!leaf(leafBlock))
                    return;
            }
            dl = b.link(0);
        }
    };
    Block b;
    if (!link)
        return;
    if (!readBlock(link, &b, 48)) {
        badLink(link, from);
        return;
    }
    if (b.is("HL")) {
        list(b.link(0), b.offset);
    } else if (b.is("DL")) {
        list(link, from);
    } else {
        leaf(b);
    }
    if (m_unfinalized && lastPlainBlock >= 0 && !out->list.empty() && out->list.back().block == lastPlainBlock)
        m_lastPlain.push_back({out, lastPlainBlock});
}

// Up to n bytes of the run from at; fewer at its end or at a fault.
int64_t Reader::readRun(Pieces &p, int64_t at, uint8_t *dst, int64_t n)
{
    int64_t done = 0;
    while (done < n && at < p.total) {
        const size_t i = p.find(at);
        Pieces::Piece &pc = p.list[i];
        const int64_t in = at - pc.start;
        const int64_t k = std::min(n - done, pc.length - in);
        if (k <= 0 || pc.zip == 3)
            return done;
        if (pc.zip == 0) {
            if (!m_file.read(pc.file + in, dst + done, k))
                return done;
            m_done += k;
        } else {
            if (p.cached != int(i)) {
                p.cached = -1;
                bool ok;
                if (p.parallel) {
                    ok = takeAhead(p, i);
                } else {
                    std::vector<uint8_t> packed(size_t(pc.stored));
                    ok = m_file.read(pc.file, packed.data(), pc.stored) && inflatePiece(pc, packed, p.inflated);
                }
                if (!ok) {
                    unreadable(pc.block);
                    pc.zip = 3; // told once
                    p.broken = true;
                    return done;
                }
                m_done += pc.stored;
                p.cached = int(i);
            }
            std::memcpy(dst + done, p.inflated.data() + in, size_t(k));
        }
        done += k;
        at += k;
    }
    return done;
}

// With several threads, every list of more than one DZ block (or the
// first blocks of several lists) starts inflating ahead: a window of blocks
// a list, within a bound of bytes for all.
void Reader::startParallel()
{
    if (m_jobs <= 1)
        return;
    std::vector<Pieces *> lists;
    size_t blocks = 0;
    auto consider = [&](Pieces *p) {
        const size_t n = size_t(std::count_if(p->list.begin(), p->list.end(),
                                              [](const Pieces::Piece &pc) { return pc.zip == 1 || pc.zip == 2; }));
        if (n) {
            lists.push_back(p);
            blocks += n;
        }
    };
    for (auto &dg : m_groups)
        if (dg->data.total > 0)
            consider(&dg->data);
    for (auto &dg : m_groups)
        for (FrameGroup &g : dg->groups)
            if (g.sd)
                consider(g.sd.get());
    if (blocks < 2)
        return;
    m_window = std::max<size_t>(2, 2 * size_t(m_jobs) / lists.size());
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(m_jobs);
    for (Pieces *p : lists) {
        p->parallel = true;
        topUp(*p);
    }
}

// Starts the list's next DZ blocks while its window and the bytes allow.
// The packed bytes are read here, on the reading thread; a failure is told
// when the block's turn comes.
void Reader::topUp(Pieces &p)
{
    while (p.next < p.list.size() && p.ahead.size() < m_window && m_aheadBytes < kAheadBytes) {
        const size_t i = p.next++;
        const Pieces::Piece pc = p.list[i];
        if ((pc.zip != 1 && pc.zip != 2) || pc.length == 0)
            continue;
        auto job = std::make_shared<Inflation>();
        job->packed.resize(size_t(pc.stored));
        const int64_t bytes = pc.stored + pc.length;
        p.ahead.push_back({i, bytes, job});
        m_aheadBytes += bytes;
        bool ioFailed = false;
        if (!m_file.readApart(pc.file, job->packed.data(), pc.stored, &ioFailed)) {
            job->claim();
            job->ioFailed = ioFailed;
            job->done = true;
            break;
        }
        m_pool->start([this, job, pc] {
            if (!job->claim())
                return; // dropped, or taken by the reading thread
            job->ok = inflatePiece(pc, job->packed, job->out);
            job->packed = std::vector<uint8_t>();
            std::lock_guard<std::mutex> lock(m_mutex);
            job->done = true;
            m_doneChanged.notify_all();
        });
    }
}

void Reader::drop(Pieces::Ahead &a)
{
    if (a.job->claim())
        a.job->packed = std::vector<uint8_t>();
    m_aheadBytes -= a.bytes;
}

// Block i inflated into p.inflated: from the blocks started ahead when it
// is the first of them, else here (the list was read out of order).
bool Reader::takeAhead(Pieces &p, size_t i)
{
    while (!p.ahead.empty() && p.ahead.front().index < i) {
        drop(p.ahead.front());
        p.ahead.pop_front();
    }
    if (!p.ahead.empty() && p.ahead.front().index != i) {
        for (Pieces::Ahead &a : p.ahead)
            drop(a);
        p.ahead.clear();
    }
    const Pieces::Piece &pc = p.list[i];
    if (p.ahead.empty()) {
        p.next = i + 1;
        topUp(p);
        std::vector<uint8_t> packed(size_t(pc.stored));
        return m_file.read(pc.file, packed.data(), pc.stored) && inflatePiece(pc, packed, p.inflated);
    }
    const std::shared_ptr<Inflation> job = p.ahead.front().job;
    m_aheadBytes -= p.ahead.front().bytes;
    p.ahead.pop_front();
    topUp(p);
    if (job->claim()) {
        // No worker has come to it yet: done here rather than waited for.
        job->ok = inflatePiece(pc, job->packed, job->out);
    } else {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneChanged.wait(lock, [&] { return job->done; });
    }
    if (job->ioFailed)
        m_file.fail();
    if (!job->ok)
        return false;
    p.inflated.swap(job->out);
    return true;
}

bool Reader::refill(Cursor &c, size_t need)
{
    if (c.buf.size() - c.bufAt >= need)
        return true;
    // Keep what is left, then read on.
    std::vector<uint8_t> rest(c.buf.begin() + std::ptrdiff_t(c.bufAt), c.buf.end());
    c.bufStart += int64_t(c.bufAt);
    c.bufAt = 0;
    const int64_t want = std::max<int64_t>(kChunk, int64_t(need));
    const int64_t from = c.bufStart + int64_t(rest.size());
    const int64_t n = std::min(want, c.dg->data.total - from);
    rest.resize(rest.size() + size_t(std::max<int64_t>(n, 0)));
    if (n > 0) {
        const int64_t got = readRun(c.dg->data, from, rest.data() + rest.size() - size_t(n), n);
        rest.resize(rest.size() - size_t(n - got));
    }
    c.buf.swap(rest);
    return c.buf.size() >= need;
}

struct BitReader {
    // Unsigned bits of a record; false when they are not all in it.
    static bool bits(const uint8_t *rec, uint32_t size, const Channel &ch, uint64_t *out)
    {
        const uint32_t bitCount = ch.bitCount, bitOff = ch.bitOffset & 7;
        if (bitCount == 0 || bitCount > 64)
            return false;
        const uint64_t n = (uint64_t(bitOff) + bitCount + 7) / 8;
        if (uint64_t(ch.byteOffset) + n > size)
            return false;
        const uint8_t *p = rec + ch.byteOffset;
        const bool be = ch.dataType == 1 || ch.dataType == 3 || ch.dataType == 5;
        uint64_t v = 0;
        const size_t low = size_t(std::min<uint64_t>(n, 8));
        if (!be) {
            for (size_t i = 0; i < low; ++i)
                v |= uint64_t(p[i]) << (8 * i);
            v >>= bitOff;
            if (n == 9)
                v |= uint64_t(p[8]) << (64 - bitOff);
        } else {
            for (size_t i = 0; i < low; ++i)
                v = (v << 8) | p[i];
            if (n == 9)
                v = (v << (8 - bitOff)) | (uint64_t(p[8]) >> bitOff);
            else
                v >>= bitOff;
        }
        if (bitCount < 64)
            v &= (uint64_t(1) << bitCount) - 1;
        *out = v;
        return true;
    }
};

// A channel's physical value in a record; false when it has none.
bool valueOf(const Channel &ch, const uint8_t *rec, uint32_t size, uint32_t dataBytes, uint64_t cycle, double *out)
{
    if (ch.flags & 1)
        return false; // all values invalid
    if ((ch.flags & 2) && size > dataBytes) {
        const uint64_t bit = uint64_t(dataBytes) * 8 + ch.invalBit;
        if (bit / 8 < size && (rec[bit / 8] >> (bit % 8)) & 1)
            return false;
    }
    double raw;
    if (ch.type == 3 || ch.type == 6) {
        raw = double(cycle);
    } else {
        uint64_t v;
        if (!BitReader::bits(rec, size, ch, &v))
            return false;
        switch (ch.dataType) {
        case 0: case 1: raw = double(v); break;
        case 2: case 3:
            if (ch.bitCount < 64 && (v >> (ch.bitCount - 1)) & 1)
                v |= ~uint64_t(0) << ch.bitCount;
            raw = double(int64_t(v));
            break;
        case 4: case 5:
            if (ch.bitCount == 64) {
                std::memcpy(&raw, &v, 8);
            } else if (ch.bitCount == 32) {
                const uint32_t w = uint32_t(v);
                float fl;
                std::memcpy(&fl, &w, 4);
                raw = double(fl);
            } else {
                return false;
            }
            break;
        default:
            raw = double(v);
            break;
        }
    }
    *out = ch.conv.type ? ch.conv.apply(raw) : raw;
    return std::isfinite(*out);
}

// Bytes of DLC 9 to 15 on an FD bus.
int fdLength(int dlc)
{
    static const int lengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
    return lengths[dlc & 15];
}

void Reader::record(Cursor &c, FrameGroup &g, const uint8_t *rec, uint32_t size, int64_t at)
{
    const uint64_t cycle = g.cycle++;
    if (g.kind == FrameGroup::Other) {
        m_ev.other();
        return;
    }
    Cursor::Held h;
    h.faultAt = at;
    auto value = [&](Member m, double *v) { return g.has[int(m)] && valueOf(g.members[int(m)], rec, size, g.dataBytes, cycle, v); };
    double t = 0;
    if (g.hasMaster && !valueOf(g.master, rec, size, g.dataBytes, cycle, &t)) {
        h.what = 2;
        c.held.push_back(h);
        return;
    }
    const double us = std::round(t * 1e6);
    h.f.timestampUs = m_startUs + int64_t(std::max(-double(kMaxTimeUs), std::min(double(kMaxTimeUs), us)));
    double v;
    if (value(Member::Bus, &v) && v >= 0 && v < 65536)
        h.bus = int(v);
    double id = 0;
    if (g.has[int(Member::Id)] && !value(Member::Id, &id)) {
        h.what = 2;
        c.held.push_back(h);
        return;
    }
    uint64_t rawId = uint64_t(std::max(0.0, std::min(id, 4294967295.0)));
    bool ext = rawId > 0x7FF;
    if (rawId & 0x80000000u)
        ext = true; // the identifier's top bit flags 29 bits where there is no IDE
    if (value(Member::Ide, &v))
        ext = v != 0;
    h.f.id = uint32_t(rawId & (ext ? 0x1FFFFFFFu : 0x7FFu));
    h.f.extended = ext;
    if (value(Member::Dir, &v))
        h.f.direction = v != 0 ? 1 : 0;
    if (g.kind == FrameGroup::Error) {
        h.f.error = true;
        c.held.push_back(h);
        return;
    }
    int dlc = 0;
    if (value(Member::Dlc, &v))
        dlc = int(std::max(0.0, std::min(v, 255.0)));
    int length = -1;
    if (value(Member::DataLength, &v))
        length = int(std::max(0.0, std::min(v, 4096.0)));
    const bool edl = value(Member::Edl, &v) && v != 0;
    if (length < 0)
        length = edl ? fdLength(dlc) : std::min(dlc, 8);
    if (edl || length > 8 || dlc > 15) {
        h.what = 1;
        c.held.push_back(h);
        return;
    }
    h.f.dlc = uint8_t(length);
    if (g.kind == FrameGroup::Remote) {
        h.f.remote = true;
        c.held.push_back(h);
        return;
    }
    if (length > 0) {
        if (!g.has[int(Member::DataBytes)]) {
            h.what = 2;
            c.held.push_back(h);
            return;
        }
        const Channel &db = g.members[int(Member::DataBytes)];
        if (db.type == 1) {
            uint64_t off;
            Channel offCh = db;
            offCh.dataType = 0;
            if (offCh.bitCount == 0)
                offCh.bitCount = 64;
            if (!BitReader::bits(rec, size, offCh, &off)) {
                h.what = 2;
            } else if (g.sd) {
                uint8_t len[4];
                const int64_t o = int64_t(std::min<uint64_t>(off, uint64_t(INT64_MAX) - 8));
                if (readRun(*g.sd, o, len, 4) != 4 || u32(len) < uint32_t(length)
                    || readRun(*g.sd, o + 4, h.f.data, length) != length) {
                    h.what = 2;
                    h.faultAt = g.sd->faultOffset(o);
                }
            } else if (g.vlsdGroup >= 0) {
                FrameGroup &vg = c.dg->groups[size_t(g.vlsdGroup)];
                auto kept = std::find_if(vg.kept.rbegin(), vg.kept.rend(), [&](const auto &k) { return k.first == off; });
                if (kept != vg.kept.rend()) {
                    if (kept->second.size() < size_t(length))
                        h.what = 2;
                    else
                        std::memcpy(h.f.data, kept->second.data(), size_t(length));
                } else if (off >= vg.vlsdOffset) {
                    h.what = 3;
                    h.vlsd = g.vlsdGroup;
                    h.at = off;
                    h.want = length;
                    c.waiting.emplace(std::make_pair(g.vlsdGroup, off), c.firstSeq + c.held.size());
                } else {
                    h.what = 2;
                }
            } else {
                h.what = 2;
            }
        } else {
            // In the record: as many bytes as the frame has.
            if (uint64_t(db.byteOffset) + uint64_t(length) > size || db.bitCount / 8 < uint32_t(length))
                h.what = 2;
            else
                std::memcpy(h.f.data, rec + db.byteOffset, size_t(length));
        }
    }
    c.held.push_back(h);
}

void Reader::vlsdValue(Cursor &c, int groupIndex, FrameGroup &g, uint64_t at, const uint8_t *p, uint32_t n)
{
    const std::vector<uint8_t> bytes(p, p + std::min<uint32_t>(n, 64));
    auto range = c.waiting.equal_range({groupIndex, at});
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second < c.firstSeq)
            continue;
        Cursor::Held &h = c.held[size_t(it->second - c.firstSeq)];
        if (h.what != 3)
            continue;
        if (bytes.size() < size_t(h.want)) {
            h.what = 2;
        } else {
            std::memcpy(h.f.data, bytes.data(), size_t(h.want));
            h.what = 0;
        }
    }
    c.waiting.erase(range.first, range.second);
    g.kept.emplace_back(at, bytes);
    if (g.kept.size() > kKeptValues)
        g.kept.pop_front();
}

// Reads records until the first held frame is complete or the data ends.
void Reader::step(Cursor &c)
{
    DataGroup &dg = *c.dg;
    const int idSize = dg.recordIdSize;
    while (!c.ended && (c.held.empty() || c.held.front().what == 3)) {
        if (c.held.size() > kMaxWaiting) {
            // Its data has not come in time: a fault, and the rest goes on.
            Cursor::Held &h = c.held.front();
            h.what = 2;
            break;
        }
        if (!refill(c, size_t(std::max(idSize, 1)))) {
            if (c.buf.size() > c.bufAt && !dg.data.broken)
                unreadable(dg.data.faultOffset(c.bufStart + int64_t(c.bufAt))); // a cut record id
            c.ended = true;
            break;
        }
        const int64_t at = c.bufStart + int64_t(c.bufAt);
        uint64_t rid = 0;
        for (int i = 0; i < idSize; ++i)
            rid |= uint64_t(c.buf[c.bufAt + size_t(i)]) << (8 * i);
        int gi = 0;
        if (idSize) {
            const auto it = dg.byId.find(rid);
            if (it == dg.byId.end()) {
                // Without the group the record's length is unknown: the rest cannot be read.
                unreadable(dg.data.faultOffset(at));
                c.ended = true;
                break;
            }
            gi = it->second;
        } else if (dg.groups.empty()) {
            c.ended = true;
            break;
        }
        FrameGroup &g = dg.groups[size_t(gi)];
        if (g.kind == FrameGroup::Vlsd) {
            if (!refill(c, size_t(idSize) + 4)) {
                unreadable(dg.data.faultOffset(at));
                c.ended = true;
                break;
            }
            const uint32_t n = u32(c.buf.data() + c.bufAt + size_t(idSize));
            if (n > kMaxRecord || !refill(c, size_t(idSize) + 4 + n)) {
                unreadable(dg.data.faultOffset(at));
                c.ended = true;
                break;
            }
            ++m_records;
            vlsdValue(c, gi, g, g.vlsdOffset, c.buf.data() + c.bufAt + size_t(idSize) + 4, n);
            g.vlsdOffset += 4 + uint64_t(n);
            c.bufAt += size_t(idSize) + 4 + n;
            continue;
        }
        const size_t len = size_t(idSize) + g.recordBytes;
        if (g.recordBytes == 0 && idSize == 0) {
            c.ended = true;
            break;
        }
        if (!refill(c, len)) {
            if (!dg.data.broken)
                unreadable(dg.data.faultOffset(at)); // cut
            c.ended = true;
            break;
        }
        ++m_records;
        record(c, g, c.buf.data() + c.bufAt + size_t(idSize), g.recordBytes, dg.data.faultOffset(at));
        c.bufAt += len;
    }
    if (c.ended)
        for (Cursor::Held &h : c.held)
            if (h.what == 3)
                h.what = 2; // its data never came
}

Result Reader::run(int64_t *records, QString *error)
{
    uint8_t id[kIdBlock];
    if (!m_file.read(0, id, kIdBlock) || !isMf4(reinterpret_cast<const char *>(id), kIdBlock))
        return Result::NotMf4;
    const uint16_t version = u16(id + 28);
    if (id[8] != '4' && (version < 400 || version >= 500))
        return Result::NotMf4; // MDF 3 and older share the first bytes
    m_unfinalized = std::memcmp(id, "UnFinMF ", 8) == 0;
    Block hd;
    if (!readBlock(kIdBlock, &hd, 32) || !hd.is("HD") || hd.data.size() < 8) {
        unreadable(kIdBlock);
        *records = 0;
        return m_file.failed() ? (*error = m_file.error(), Result::ReadError) : Result::Done;
    }
    m_startUs = int64_t(std::min<uint64_t>(u64(hd.data.data()) / 1000, uint64_t(kMaxTimeUs)));

    // Data groups and their channel groups.
    std::set<uint64_t> seenDg;
    int64_t fromDg = hd.offset;
    for (uint64_t link = hd.link(0); link && int(m_groups.size()) < kMaxGroups;) {
        Block dgb;
        if (!seenDg.insert(link).second || !readBlock(link, &dgb, 8) || !dgb.is("DG") || dgb.links.size() < 3
            || dgb.data.empty()) {
            badLink(link, fromDg);
            break;
        }
        fromDg = dgb.offset;
        auto dg = std::make_unique<DataGroup>();
        dg->offset = dgb.offset;
        dg->recordIdSize = dgb.data[0];
        const bool idOk = dg->recordIdSize == 0 || dg->recordIdSize == 1 || dg->recordIdSize == 2
                       || dg->recordIdSize == 4 || dg->recordIdSize == 8;
        std::set<uint64_t> seenCg;
        int64_t fromCg = dgb.offset;
        for (uint64_t cgl = dgb.link(1); idOk && cgl && int(dg->groups.size()) < kMaxGroups;) {
            Block cg;
            if (!seenCg.insert(cgl).second || !readBlock(cgl, &cg, 32) || !cg.is("CG") || cg.data.size() < 32
                || cg.links.size() < 6) {
                badLink(cgl, fromCg);
                break;
            }
            fromCg = cg.offset;
            FrameGroup g;
            readGroup(*dg, cg, g);
            if (dg->recordIdSize && !dg->byId.emplace(g.recordId, int(dg->groups.size())).second)
                unreadable(cg.offset); // two groups of one record id
            dg->groups.push_back(std::move(g));
            cgl = cg.link(0);
        }
        if (!idOk)
            unreadable(dgb.offset);
        if (dg->recordIdSize == 0 && dg->groups.size() > 1) {
            unreadable(dgb.offset); // a sorted group holds one channel group
            dg->groups.resize(1);
        }
        // DataBytes in a VLSD group of the same data group: by its offset.
        for (FrameGroup &g : dg->groups) {
            if (!g.vlsdLink)
                continue;
            const uint64_t target = g.vlsdLink;
            for (size_t i = 0; i < dg->groups.size(); ++i)
                if (uint64_t(dg->groups[i].offset) == target && dg->groups[i].kind == FrameGroup::Vlsd)
                    g.vlsdGroup = int(i);
            if (g.vlsdGroup < 0 || dg->recordIdSize == 0)
                unreadable(g.offset), g.vlsdGroup = -1;
        }
        if (idOk && !dg->groups.empty())
            buildPieces(dgb.link(2), dgb.offset, false, &dg->data);
        m_groups.push_back(std::move(dg));
        link = dgb.link(0);
        if (m_file.failed())
            break;
    }
    // A file still being written: its last data block runs to the end.
    if (m_unfinalized) {
        const LastPlain *last = nullptr;
        for (const LastPlain &l : m_lastPlain)
            if (!last || l.block > last->block)
                last = &l;
        if (last && last->block >= m_lastMeta) {
            Pieces::Piece &p = last->pieces->list.back();
            const int64_t to = m_file.size() - p.file;
            if (to > p.length) {
                last->pieces->total += to - p.length;
                p.length = p.stored = to;
            }
        }
    }
    if (m_file.failed()) {
        *error = m_file.error();
        return Result::ReadError;
    }

    startParallel();
    // The data groups' frames merged by time (stable: the earlier group first).
    std::vector<Cursor> cursors;
    for (auto &dg : m_groups)
        if (dg->data.total > 0) {
            Cursor c;
            c.dg = dg.get();
            cursors.push_back(std::move(c));
        }
    int64_t nextPoll = 0;
    for (;;) {
        if (m_done >= nextPoll) {
            nextPoll = m_done + kChunk;
            if (m_ev.stopped && m_ev.stopped()) {
                *records = m_records;
                return Result::Stopped;
            }
            if (m_ev.progress)
                m_ev.progress(m_done);
        }
        Cursor *best = nullptr;
        for (Cursor &c : cursors) {
            step(c);
            if (c.held.empty())
                continue;
            const Cursor::Held &h = c.held.front();
            if (h.what != 0) {
                best = &c; // faults and FD frames need no time: handed on now
                break;
            }
            if (!best || h.f.timestampUs < best->held.front().f.timestampUs)
                best = &c;
        }
        if (m_file.failed()) {
            *error = m_file.error();
            *records = m_records;
            return Result::ReadError;
        }
        if (!best)
            break;
        Cursor::Held h = best->held.front();
        best->held.pop_front();
        ++best->firstSeq;
        switch (h.what) {
        case 0: m_ev.frame(h.f, h.bus); break;
        case 1: m_ev.fd(); break;
        default: unreadable(h.faultAt); break;
        }
    }
    *records = m_records;
    if (m_ev.progress)
        m_ev.progress(m_done);
    return Result::Done;
}

} // namespace

bool isMf4(const char *head, int n)
{
    return n >= 8 && (std::memcmp(head, "MDF     ", 8) == 0 || std::memcmp(head, "UnFinMF ", 8) == 0);
}

Result read(QIODevice *dev, const Events &events, int64_t *records, QString *error, int jobs)
{
    *records = 0;
    if (dev->isSequential()) {
        *error = QStringLiteral("an MF4 file is read by seeking");
        return Result::ReadError;
    }
    Reader r(dev, events, jobs);
    return r.run(records, error);
}

} // namespace Mf4
} // namespace Capture
