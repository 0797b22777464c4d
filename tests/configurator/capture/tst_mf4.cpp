// MF4 captures: files of every form made here from the format's blocks read
// as the same frames in candump form are, the two real logger files beside
// the source tree, and damaged, cut and piped files.
#include "BusAnalysis.h"
#include "Gzip.h"
#include "CaptureReader.h"
#include "Mf4Fixture.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <QFile>
#include <QTest>

using namespace Capture;
using Mf4Fixture::Frame;
using Mf4Fixture::Options;

namespace {

// Builds one fixture frame. The defaults are an extended data frame on bus 1, so a list of frames
// spells out only what departs from that.
Frame frame(int64_t us, uint32_t id, const QByteArray &hex, int bus = 1, Frame::Kind kind = Frame::Data, bool ext = true)
{
    Frame f;
    f.kind = kind;
    f.timeUs = us;
    f.id = id;
    f.extended = ext;
    f.bus = bus;
    f.data = QByteArray::fromHex(hex);
    // Up to eight bytes the DLC is the byte count itself; above that CAN FD uses codes, and 9
    // stands for 12 bytes. The one longer frame in busFrames() has exactly 12, so a frame of
    // another length above eight would need its own code here.
    f.dlc = f.data.size() <= 8 ? f.data.size() : 9;
    return f;
}

// Two buses, a BAM transfer, every length, and one frame of each kind the
// analysis leaves out.
QVector<Frame> busFrames()
{
    // The lines below change frames by index, so inserting a frame in the middle of the list means
    // renumbering them. The BAM announces 0x0014 = 20 bytes in 3 packets: 7 + 7 + 6, which leaves
    // the last byte, 0x15, as padding.
    QVector<Frame> v;
    v << frame(1000, 0x18FEF100, "0102030405060708") << frame(1500, 0x0CF00400, "F17D96E02EFFFFFF", 2)
      << frame(2000, 0x18FEEE00, "5A") << frame(2500, 0x18FECA00, "", 2)
      << frame(3000, 0x1CECFF00, "20140003FFCAFE00") << frame(3050, 0x1CEBFF00, "0101020304050607")
      << frame(3100, 0x1CEBFF00, "0208090A0B0C0D0E") << frame(3150, 0x1CEBFF00, "030F101112131415")
      << frame(3200, 0x123, "11223344", 1, Frame::Data, false) << frame(3300, 0x18EA00F9, "", 2, Frame::Remote)
      << frame(3400, 0x4, "", 1, Frame::Error, false) << frame(3500, 0x18FEF100, "00112233445566778899AABB", 2, Frame::Fd)
      << frame(3600, 0x1BFEF100, "0102", 1) // extended data page
      << frame(4000, 0x18FEF100, "0807060504030201") << frame(4500, 0x0CF00400, "F17D96E02EFFFF", 2);
    v[3].dlc = 0;
    // The only frame marked as sent, so that the direction compared in forms() is not the same for
    // every frame.
    v[1].sent = true;
    v[9].dlc = 3; // a remote request for 3 bytes
    return v;
}

// Writes the frames as candump log text, the reference that the MF4 reading is held against.
// startUs is the absolute start in microseconds, while each frame's own time is relative to it.
QByteArray candumpOf(const QVector<Frame> &frames, int64_t startUs)
{
    QByteArray out;
    for (const Frame &f : frames) {
        const int64_t t = startUs + f.timeUs;
        // Seconds and a six-digit, zero-padded remainder: a total of 1000 us becomes "(0.001000)".
        // Without the padding it would read as 0.1000 s.
        out += QStringLiteral("(%1.%2) can%3 ").arg(t / 1000000).arg(t % 1000000, 6, 10, QLatin1Char('0')).arg(f.bus).toUtf8();
        uint32_t id = f.id;
        // SocketCAN's error flag, which is how a candump line marks an error frame: id 0x4 is
        // written as 20000004.
        if (f.kind == Frame::Error)
            id |= 0x20000000;
        // The number of digits tells the two id forms apart in candump text: three for 11-bit,
        // eight for extended. Error ids take eight because of the flag, although the fixture marks
        // them as not extended.
        out += QByteArray::number(id, 16).toUpper().rightJustified(f.extended || f.kind == Frame::Error ? 8 : 3, '0');
        // An FD frame has a second '#' followed by one hex digit of flags, here 0, before its
        // data.
        out += f.kind == Frame::Fd ? "##0" : "#";
        // A remote frame carries no data, only the length it asks for: "#R3" for the request in
        // busFrames().
        if (f.kind == Frame::Remote)
            out += "R" + QByteArray::number(f.dlc);
        else if (f.kind == Frame::Error)
            out += "0000000000000000";
        else
            out += f.data.toHex().toUpper();
        if (f.kind != Frame::Error)
            out += f.sent ? " T" : " R"; // MF4 groups with Dir tell the direction
        out += '\n';
    }
    return out;
}

// All that one pass over a capture yields, copied out so that it outlives the reader and the
// device. An entry of frames starts with the channel name and then the time, and realFiles() picks
// both out by position; id, extended flag, DLC, direction and data bytes follow.
struct Read {
    CaptureReader::Result result;
    Format format;
    ReadStats stats;
    QStringList frames; // "t bus id e r dlc data"
    QStringList names;
};

// Reads a device to its end and turns each frame into text, so that two captures compare as string
// lists and a mismatch prints readably. standard says whether 11-bit frames are wanted too.
Read readAllFrames(QIODevice *dev, bool standard = true)
{
    CaptureReader reader(dev);
    reader.setStandardFrames(standard);
    Read r;
    QVector<int> buses;
    QStringList texts;
    // The callback notes only the channel index beside the text; the names are looked up after the
    // read, when channelNames() is asked for once. The direction of an error frame is written as
    // 0, since candumpOf() gives those lines none.
    r.result = reader.read([&](const CanFrame &f) {
        QString s = QStringLiteral("%1 %2 %3 %4 %5").arg(f.timestampUs).arg(f.id, 8, 16, QLatin1Char('0')).arg(int(f.extended)).arg(f.dlc).arg(f.error ? 0 : f.direction);
        for (int i = 0; i < f.dlc; ++i)
            s += QStringLiteral(" %1").arg(f.data[i], 2, 16, QLatin1Char('0'));
        texts << s;
        buses << f.channel;
    });
    r.format = reader.format();
    r.stats = reader.stats();
    r.names = reader.channelNames();
    // Puts the channel name in front of each text. An index without a name shows as "-" instead of
    // reading past the list.
    for (int i = 0; i < texts.size(); ++i)
        r.frames << r.names.value(buses[i], QStringLiteral("-")) + QLatin1Char(' ') + texts[i];
    return r;
}

// Reads a capture held in memory. The data has to be set before the buffer is opened, as QBuffer
// refuses setData() on an open device.
Read readBytes(const QByteArray &bytes, bool standard = true)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return readAllFrames(&buf, standard);
}

// Joins the five counters into one string, so that a single failing comparison shows all of them
// and not just the first that differs.
QString skipText(const SkipCounts &s)
{
    return QStringLiteral("error %1 remote %2 standard %3 edp %4 fd %5")
        .arg(s.error).arg(s.remote).arg(s.standard).arg(s.extendedDataPage).arg(s.fd);
}


// Starts from the default Options and applies one change, so that each test row names only what
// sets it apart.
Options opts(std::function<void(Options &)> change)
{
    Options o;
    change(o);
    return o;
}

} // namespace

// Lets Options be a test data column and be fetched again. The macro specialises a Qt template, so
// it has to stand outside the namespace above.
Q_DECLARE_METATYPE(Options)

class TestMf4 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each slot once for every row that its _data partner adds, or once if it has
    // none.
    void forms_data();
    void forms();
    void virtualTime();
    void realFiles_data();
    void realFiles();
    void damaged_data();
    void damaged();
    void cutAnywhere();
    void pipeAndGzip();
    void stopAndProgress();
    void notMdf4();
};

// Each row is one way to lay out the same frames. The rows are picked combinations, not the full
// product of the options, so a new option needs rows of its own together with the layouts it
// affects.
void TestMf4::forms_data()
{
    QTest::addColumn<Options>("options");
    QTest::newRow("unsorted, 1-byte ids, bytes in the record") << opts([](Options &) {});
    // Unsorted data mixes records of several groups, each led by its group's id; MDF 4 allows ids
    // of 1, 2, 4 or 8 bytes, and these rows with the default cover all four.
    QTest::newRow("unsorted, 2-byte ids") << opts([](Options &o) { o.recordIdSize = 2; });
    QTest::newRow("unsorted, 4-byte ids") << opts([](Options &o) { o.recordIdSize = 4; });
    QTest::newRow("unsorted, 8-byte ids") << opts([](Options &o) { o.recordIdSize = 8; });
    QTest::newRow("sorted, bytes in the record") << opts([](Options &o) { o.sorted = true; });
    QTest::newRow("sorted, SD blocks") << opts([](Options &o) { o.sorted = true; o.bytes = Options::Sd; });
    QTest::newRow("unsorted, SD blocks") << opts([](Options &o) { o.bytes = Options::Sd; });
    // In a VLSD group the bytes of a frame are a record of their own in the same stream. This row
    // and the next put that record on either side of the one that refers to it, so the reader may
    // not count on one order.
    QTest::newRow("VLSD group, value after its record") << opts([](Options &o) { o.bytes = Options::VlsdGroup; });
    QTest::newRow("VLSD group, value before its record")
        << opts([](Options &o) { o.bytes = Options::VlsdGroup; o.vlsdAfter = false; o.recordIdSize = 2; });
    QTest::newRow("DZ") << opts([](Options &o) { o.blocks = Options::Dz; });
    QTest::newRow("DZ transposed, sorted") << opts([](Options &o) { o.blocks = Options::DzTransposed; o.sorted = true; });
    QTest::newRow("DZ transposed, unsorted") << opts([](Options &o) { o.blocks = Options::DzTransposed; });
    // Here a record can begin in one block and end in the next, so the pieces have to be joined
    // before it is decoded.
    QTest::newRow("DL of DTs, records across blocks") << opts([](Options &o) { o.blocks = Options::DtList; });
    QTest::newRow("DL of DTs, sorted, SD lists") << opts([](Options &o) {
        o.blocks = Options::DtList;
        o.sorted = true;
        o.bytes = Options::Sd;
    });
    QTest::newRow("HL over DZ lists") << opts([](Options &o) { o.blocks = Options::HlDz; });
    QTest::newRow("HL over DZ lists, VLSD group") << opts([](Options &o) {
        o.blocks = Options::HlDz;
        o.bytes = Options::VlsdGroup;
    });
    QTest::newRow("DL lists of many DZ blocks, a DT among them") << opts([](Options &o) {
        o.blocks = Options::DlDz;
        o.dzBlocks = 9;
    });
    QTest::newRow("DL lists of many DZ blocks, sorted, SD lists") << opts([](Options &o) {
        o.blocks = Options::DlDz;
        o.sorted = true;
        o.bytes = Options::Sd;
    });
    QTest::newRow("unfinalized, unsorted, VLSD (a logger still writing)") << opts([](Options &o) {
        o.finalized = false;
        o.bytes = Options::VlsdGroup;
    });
    QTest::newRow("unfinalized, sorted: only the last DT runs to the end")
        << opts([](Options &o) { o.finalized = false; o.sorted = true; });
    QTest::newRow("time in float seconds") << opts([](Options &o) { o.time = Options::FloatSeconds; });
    QTest::newRow("time as integer microseconds") << opts([](Options &o) { o.time = Options::IntegerUs; });
    QTest::newRow("a group per bus, virtual bus channel")
        << opts([](Options &o) { o.perBusGroups = true; o.recordIdSize = 2; });
    QTest::newRow("a group per bus, sorted") << opts([](Options &o) { o.perBusGroups = true; o.sorted = true; });
    QTest::newRow("DLC through a value-to-value table") << opts([](Options &o) { o.dlcTable = true; });
    QTest::newRow("members as plain channels") << opts([](Options &o) { o.flat = true; });
    QTest::newRow("members by short names") << opts([](Options &o) { o.shortNames = true; o.sorted = true; });
    // The group beside is no CAN traffic: forms() expects it to count as one other object in these
    // two rows and to change nothing in the frames.
    QTest::newRow("a LIN group beside") << opts([](Options &o) { o.extraGroup = true; });
    QTest::newRow("a LIN group beside, sorted") << opts([](Options &o) { o.extraGroup = true; o.sorted = true; });
}

// Every form gives the frames, buses and skip counts of the same frames in
// candump form.
void TestMf4::forms()
{
    QFETCH(Options, options);
    const QVector<Frame> frames = busFrames();
    const QByteArray file = Mf4Fixture::write(frames, options);
    const Read got = readBytes(file);
    // The start time is kept in nanoseconds and candump text has microseconds, hence the division.
    const Read want = readBytes(candumpOf(frames, options.startNs / 1000));
    // Makes sure the reference itself was recognised; otherwise two empty lists could agree and
    // prove nothing.
    QCOMPARE(want.format, Format::CandumpLog);
    QCOMPARE(got.result, CaptureReader::Result::Done);
    QCOMPARE(got.format, Format::Mf4);
    // On failure the message gives the offset of the first fault and the four bytes found there,
    // which for a fault at the start of a block is its id, such as "##DZ".
    QVERIFY2(got.stats.unreadable == 0, qPrintable(QStringLiteral("fault at %1: %2").arg(got.stats.firstUnreadable.value(0)).arg(QString::fromLatin1(file.mid(int(got.stats.firstUnreadable.value(0)), 4)))));
    QCOMPARE(got.frames, want.frames);
    QCOMPARE(got.names, want.names);
    QCOMPARE(skipText(got.stats.skipped), skipText(want.stats.skipped));
    QCOMPARE(got.stats.otherObjects, int64_t(options.extraGroup ? 1 : 0));
    // As the scan sees them: the same rows.
    auto rows = [](const QByteArray &bytes) {
        // Runs a capture through the reader and the bus analysis with the reader's default
        // settings. finish() has to come before results(), so that what is still open at the end
        // of the capture is closed.
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        CaptureReader reader(&buf);
        BusAnalysis a;
        reader.read([&](const CanFrame &f) { a.addFrame(f); });
        a.finish();
        QStringList out;
        for (const ScanRow &r : a.results())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6").arg(r.pgn).arg(r.sourceAddress).arg(r.count).arg(r.length).arg(r.channel).arg(r.medianText());
        return out;
    };
    QCOMPARE(rows(file), rows(candumpOf(frames, options.startNs / 1000)));
}

// A virtual master: the time is the record's number through its conversion.
void TestMf4::virtualTime()
{
    QVector<Frame> frames;
    // Frame i is at i microseconds and has its own id, so a record number that is off by one shows
    // as a wrong time beside the right id.
    for (int i = 0; i < 5; ++i)
        frames << frame(i, 0x18FEF100 + uint32_t(i), "01020304");
    const Options o = opts([](Options &x) { x.time = Options::VirtualUs; x.sorted = true; });
    const Read got = readBytes(Mf4Fixture::write(frames, o));
    QCOMPARE(got.stats.unreadable, int64_t(0));
    QCOMPARE(got.frames, readBytes(candumpOf(frames, o.startNs / 1000)).frames);
}

void TestMf4::realFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("perBus"); // frames of each bus, 11-bit ones included
    QTest::addColumn<int64_t>("j1939");
    QTest::addColumn<int64_t>("extendedDataPage");
    QTest::newRow("unfinalized, unsorted, VLSD, two buses")
        << "logger-a-two-buses.MF4" << QStringList{"can1 1403", "can2 412"} << int64_t(1815) << int64_t(0);
    QTest::newRow("finalized, sorted, SD blocks")
        << "logger-b-finalized.MF4" << QStringList{"can1 541", "can2 4846"} << int64_t(0) << int64_t(90);
}

// The real files beside the source tree, their counts as their README gives
// them (bus 1 of the second file: 541 11-bit frames and 90 extended data
// page frames).
void TestMf4::realFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, perBus);
    QFETCH(int64_t, j1939);
    QFETCH(int64_t, extendedDataPage);
    // GW_SOURCE_DIR is a string literal set by the build and joins with the path after it. The
    // files are optional: without them the row is skipped, not failed.
    QFile f(QStringLiteral(GW_SOURCE_DIR "/../shared/mf4/") + file);
    if (!f.open(QIODevice::ReadOnly))
        QSKIP("no real MF4 files beside the source tree (../shared/mf4)");
    const Read all = readAllFrames(&f);
    QCOMPARE(all.result, CaptureReader::Result::Done);
    QCOMPARE(all.stats.unreadable, int64_t(0));
    // QMap keeps its keys sorted, so can1 comes before can2 in the list built below, the order in
    // which the expected counts are written.
    QMap<QString, int> counts;
    for (const QString &fr : all.frames)
        ++counts[fr.section(QLatin1Char(' '), 0, 0)];
    QStringList got;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        got << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    QCOMPARE(got, perBus);
    QCOMPARE(all.stats.skipped.extendedDataPage, extendedDataPage);
    QCOMPARE(all.stats.skipped.fd + all.stats.skipped.error + all.stats.skipped.remote, int64_t(0));
    // Times within the day the header names, in order.
    int64_t last = 0;
    // Frames of both buses share one sequence, and equal times are allowed. A time that steps back
    // would mean that the groups were not merged by time.
    for (const QString &fr : all.frames) {
        const int64_t t = fr.section(QLatin1Char(' '), 1, 1).toLongLong();
        QVERIFY(t >= last);
        last = t;
    }
    // 1600000000 s lies in September 2020. Times that lacked the header's start would be far below
    // it, and a file that gave no frames leaves last at 0 and fails here as well.
    QVERIFY(last > int64_t(1600000000) * 1000000);
    // The second pass leaves out 11-bit frames, so the same open file has to be wound back first.
    // For the first file all 1403 + 412 = 1815 frames remain; for the second none do.
    f.seek(0);
    QCOMPARE(readAllFrames(&f, false).stats.frames, j1939);
}

void TestMf4::damaged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("faults");
    QTest::addColumn<QString>("where"); // the block the first fault is at: "DZ", "DT", "HD", "CN", "DG"
    QTest::addColumn<int>("frames");    // frames still read (-1: any)

    const QVector<Frame> frames = busFrames();
    // Finds the nth block of a kind, counted from 0, by searching for its "##" id. The edits below
    // work on byte offsets from there; a block starts with a 24-byte header of id, length and link
    // count, and its links or data follow.
    auto blockAt = [](const QByteArray &b, const char *id, int nth = 0) {
        int at = -1;
        for (int i = 0; i <= nth; ++i)
            at = b.indexOf(QByteArray("##") + id, at + 1);
        return at;
    };
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &o) { o.blocks = Options::Dz; }));
        const int dz = blockAt(b, "DZ");
        // The first 24 bytes are the block header, the second 24 the DZ's own fields, and 4 more
        // land inside the compressed data beyond its two-byte zlib header. The whole block is
        // lost, so no frame is left.
        b[dz + 24 + 24 + 4] = char(b[dz + 24 + 24 + 4] ^ 0x55); // inside the deflate stream
        QTest::newRow("DZ that does not inflate") << b << 1 << "DZ" << 0;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &o) { o.sorted = true; }));
        const int dt = blockAt(b, "DT");
        // Sorted records have no id and take 23 bytes here, so the cut falls 24 + 69 + 10 = 103
        // bytes after the start of the DT.
        b.truncate(dt + 24 + 23 * 3 + 10); // three records and a piece of the fourth
        // The DT's length past the end, the cut record, the next data group's link past the end.
        QTest::newRow("cut in a record") << b << 3 << "DT" << 3;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &) {}));
        const int dt = blockAt(b, "DT");
        // With a one-byte id in front the records are 24 bytes long, so this is the first byte of
        // the third. The length of a record follows from its group, so after an unknown id the
        // next record cannot be found and only the two before it are read.
        b[dt + 24 + 24 * 2] = char(0x7E); // the third record's id: no such group
        QTest::newRow("unknown record id") << b << 1 << "DT" << 2;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &) {}));
        // The identification block takes the first 64 bytes and the HD block follows it. Its id
        // becomes "##XD", which is why the expected place is "XD": damaged() reads the name out of
        // the damaged file.
        b[64 + 2] = 'X';
        QTest::newRow("no HD block") << b << 1 << "XD" << 0;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &o) { o.sorted = true; }));
        const int dg = blockAt(b, "DG", 1);
        // The first link of a DG leads to the next one. Links are little-endian, so the two bytes
        // set here are the lowest and the highest; 0x7F on top makes the offset huge yet still
        // positive in a signed 64-bit number.
        b[dg + 24] = char(0xF0); // the second data group's next link into nowhere
        b[dg + 24 + 7] = char(0x7F);
        QTest::newRow("a DG's next link past the end") << b << 1 << "DG" << -1;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &o) { o.bytes = Options::Sd; o.sorted = true; }));
        const int sd = blockAt(b, "SD");
        // The length counts the 24-byte header, so 28 leaves just the four-byte length of the
        // first value and none of its bytes. The frames fail one by one rather than together,
        // because their records in the DT are still whole.
        b[sd + 8] = char(24 + 4); // the SD block holds only a length
        b[sd + 9] = 0;
        QTest::newRow("SD shorter than its values") << b << 11 << "SD" << 1; // each frame with data bytes
    }
    {
        QByteArray b = Mf4Fixture::write(frames, opts([](Options &o) { o.sorted = true; }));
        // dl holds the offset of the first DG. The third link of a DG, 16 bytes into its links,
        // leads to its data; 0x0040 = 64 points it at the HD block, and the fault is expected at
        // that target, not at the DG.
        const int dl = blockAt(b, "DG");
        b[dl + 24 + 16] = char(0x40); // its data link onto the HD block
        b[dl + 24 + 17] = 0;
        QTest::newRow("data link onto a block of another kind") << b << 1 << "HD" << -1;
    }
}

// A damaged file is read as far as it goes, its faults counted at their
// byte offsets.
void TestMf4::damaged()
{
    QFETCH(QByteArray, file);
    QFETCH(int, faults);
    QFETCH(QString, where);
    QFETCH(int, frames);
    const Read r = readBytes(file);
    // Damage does not change the result: the read still ends as Done and the faults show only in
    // the statistics.
    QCOMPARE(r.result, CaptureReader::Result::Done);
    QCOMPARE(r.stats.unreadable, int64_t(faults));
    QVERIFY(!r.stats.firstUnreadable.isEmpty());
    const int64_t at = r.stats.firstUnreadable.first();
    QVERIFY2(at >= 0 && at <= file.size(), qPrintable(QString::number(at)));
    // The fault is at the block named, or at a record inside it.
    int64_t block = -1;
    // Walks back from the fault to the nearest "##" at a multiple of 8, where MDF blocks start, so
    // that the same two characters inside the data are mostly passed over. An i of 0 is a multiple
    // of 8 and ends the loop, so i - 1 never becomes -1, which lastIndexOf() would take as the end
    // of the array.
    for (int i = file.lastIndexOf("##", int(at)); i >= 0; i = file.lastIndexOf("##", i - 1))
        if (i % 8 == 0) {
            block = i;
            break;
        }
    QCOMPARE(QString::fromLatin1(file.mid(int(block) + 2, 2)), where);
    if (frames >= 0)
        QCOMPARE(r.frames.size(), frames);
}

// Cut at every length: never a crash, every fault inside the file, and a
// cut file never gives more frames than the whole.
void TestMf4::cutAnywhere()
{
    for (const Options &o : {opts([](Options &x) { x.bytes = Options::VlsdGroup; x.finalized = false; }),
                             opts([](Options &x) { x.sorted = true; x.bytes = Options::Sd; x.blocks = Options::Dz; }),
                             opts([](Options &x) { x.blocks = Options::HlDz; })}) {
        const QByteArray whole = Mf4Fixture::write(busFrames(), o);
        const int all = readBytes(whole).frames.size();
        // Steps of 7 against blocks aligned to 8 make the cuts fall at every position within an
        // 8-byte word, at a seventh of the cost of trying each length.
        for (int n = 0; n < whole.size(); n += 7) {
            const Read r = readBytes(whole.left(n));
            QVERIFY(r.frames.size() <= all);
            for (int64_t at : r.stats.firstUnreadable)
                QVERIFY(at >= 0 && at <= n);
            // The lengths 0 and 7 are too short to hold the file's leading identification, so no
            // format can be named.
            if (n < 8)
                QCOMPARE(r.result, CaptureReader::Result::UnknownFormat);
        }
    }
}

// From a pipe a few bytes at a time, and gzipped: the same frames.
void TestMf4::pipeAndGzip()
{
    // With SD blocks the bytes of a frame lie in another block than its record, so a reader fed
    // piece by piece has to bring the two together itself.
    const QByteArray file = Mf4Fixture::write(busFrames(), opts([](Options &o) { o.bytes = Options::Sd; o.sorted = true; }));
    const Read direct = readBytes(file);
    TrickleDevice pipe(file, 5);
    const Read piped = readAllFrames(&pipe);
    QCOMPARE(piped.result, CaptureReader::Result::Done);
    QCOMPARE(piped.frames, direct.frames);
    const Read gz = readBytes(gzipped(file));
    QCOMPARE(gz.result, CaptureReader::Result::Done);
    QVERIFY(gz.stats.compressed);
    // The format reported is that of the file inside the gzip; the compression shows only in its
    // own flag.
    QCOMPARE(gz.format, Format::Mf4);
    QCOMPARE(gz.frames, direct.frames);
}

void TestMf4::stopAndProgress()
{
    QVector<Frame> frames;
    for (int i = 0; i < 40000; ++i)
        frames << frame(i * 100, 0x18FEF100 | uint32_t(i % 7), "0102030405060708", 1 + i % 2);
    // At 24 bytes a record this is about 960,000 bytes, enough for some 14 progress steps of 64
    // KiB, so the three asked for below leave ample room.
    const QByteArray file = Mf4Fixture::write(frames, opts([](Options &) {}));
    QBuffer buf;
    buf.setData(file);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    QVector<int64_t> seen;
    reader.setProgress([&](int64_t done, int64_t total) {
        // A failing QCOMPARE returns from this lambda only, not from the test; the failure is
        // still recorded and the read goes on.
        QCOMPARE(total, int64_t(file.size()));
        seen << done;
    }, 64 * 1024);
    int64_t n = 0;
    QCOMPARE(reader.read([&](const CanFrame &) { ++n; }), CaptureReader::Result::Done);
    QCOMPARE(n, int64_t(frames.size()));
    QVERIFY(seen.size() >= 3);
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QCOMPARE(seen.last(), int64_t(file.size()));

    // The first read left the buffer at its end, so it is wound back, and a fresh reader is used
    // for the run that is stopped.
    buf.seek(0);
    CaptureReader stopping(&buf);
    int64_t m = 0;
    // stop() is called from inside the callback. The check below asks only that the read ended
    // early, not that exactly 100 frames came, as frames already decoded may still be handed over.
    QCOMPARE(stopping.read([&](const CanFrame &) {
        if (++m == 100)
            stopping.stop();
    }), CaptureReader::Result::Stopped);
    QVERIFY(m < frames.size());
}

// MDF 3 shares the first bytes; it is no MF4 file.
void TestMf4::notMdf4()
{
    QByteArray b = Mf4Fixture::write(busFrames(), Options());
    // The version stands twice in the identification block, as text at byte 8 and as a
    // little-endian number at byte 28: 330 = 0x014A gives 0x4A, 0x01. Both are changed so that
    // they agree on version 3.
    b.replace(8, 4, "3.30");
    b[28] = char(330 & 0xFF);
    b[29] = char(330 >> 8);
    QCOMPARE(readBytes(b).result, CaptureReader::Result::UnknownFormat);
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMf4)
#include "tst_mf4.moc"
