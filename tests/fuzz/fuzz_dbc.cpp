// dict: dbc
// long max_len: 262144
// The DBC reader on any bytes, then the --dbc listing and the signal map of
// what it accepts. A refused file names a line and column inside the input
// and keeps nothing; a blank line put in front moves the fault one line down
// and changes nothing else; every identifier fits 29 bits beside the flag;
// a signal is marked outside its message exactly when a bit lies beyond its
// bytes, and the map never lists one; multiplexing always comes to a
// verdict; every signal the map lists lies, as far as it is carried, inside
// its frame's bytes.
#include "DbcCli.h"
#include "FuzzCommon.h"
#include "SignalMap.h"

#include <cmath>

namespace {

XmlElement receiveRow(const Dbc::Message &m, bool transport, int start, int count)
{
    XmlElement r(QStringLiteral("row"));
    r.setAttribute(QStringLiteral("DataPage"), QString::number(m.j1939().dataPage));
    r.setAttribute(QStringLiteral("PGN"), QString::number(m.j1939().pgn));
    r.setAttribute(QStringLiteral("SA"), QString::number(m.j1939().source));
    r.setAttribute(QStringLiteral("TP"), transport ? QStringLiteral("Y") : QStringLiteral("N"));
    r.setAttribute(QStringLiteral("TP_Start"), QString::number(start));
    r.setAttribute(QStringLiteral("TP_NByte"), QString::number(count));
    for (const char *a : {"Delete", "OnRequest"})
        r.setAttribute(QLatin1String(a), QStringLiteral("N"));
    r.setAttribute(QStringLiteral("OnReq_Time"), QString());
    r.setAttribute(QStringLiteral("Mnemonic"), m.name());
    return r;
}

void checkSignalMap(const Dbc::File &file, uint8_t choice)
{
    const Dbc::Message *first = nullptr;
    for (const Dbc::Message &m : file.messages)
        if (m.extended && !m.j1939().extendedDataPage) {
            first = &m;
            break;
        }
    if (!first)
        return;
    const int start = 1 + choice % 16, count = 1 + (choice >> 4) * 3;
    XmlElement rx(QStringLiteral("Receive_Frames"));
    rx.children.push_back(receiveRow(*first, false, 1, 8));
    rx.children.push_back(receiveRow(*first, true, start, count));
    XmlElement tx(QStringLiteral("Receive_Frames"));
    ProjectDocuments docs(nullptr, &rx, &tx, nullptr);
    DataMap dm;
    QString error;
    FUZZ_CHECK(BuildDataMap(docs, &dm, &error), "data map refused: %s", qPrintable(error));
    DbcSource src;
    src.fileName = QStringLiteral("f.dbc");
    src.file = file;
    SignalMap map;
    SignalMapping::buildSignalMap(dm, &rx, &tx, {src}, &map);
    for (const SignalMapRow &r : map.rows) {
        FUZZ_CHECK(!r.signal.outsideMessage, "signal %s outside its message listed", qPrintable(r.signal.name));
        const int64_t frameStart = r.row == 1 ? 0 : 8;
        const int64_t frameEnd = r.row == 1 ? 8 : 8 + count;
        FUZZ_CHECK(r.frameOffset == frameStart, "row %d at %lld", r.row, (long long)r.frameOffset);
        const auto bits = SignalMap::carriedBits(r);
        FUZZ_CHECK(!bits.isEmpty(), "signal %s listed without a carried bit", qPrintable(r.signal.name));
        FUZZ_CHECK(r.complete == (bits.size() == r.signal.length), "complete flag of %s", qPrintable(r.signal.name));
        for (const auto &b : bits)
            FUZZ_CHECK(b.first >= frameStart && b.first < frameEnd && b.second >= 0 && b.second < 8,
                       "bit outside its frame: %lld.%d", (long long)b.first, b.second);
        if (r.byte >= 0) {
            FUZZ_CHECK(r.byte >= frameStart && r.byte < frameEnd && r.bit == r.signal.startBit % 8, "start bit place");
            // The start bit is the most significant of a big-endian signal,
            // the least significant of a little-endian one.
            const auto &edge = r.signal.byteOrder == Dbc::ByteOrder::Intel ? bits.first() : bits.last();
            FUZZ_CHECK(edge.first == r.byte && edge.second == r.bit, "start bit is not the signal's edge");
        }
        FUZZ_CHECK(SignalMap::csvCells(r).size() == SignalMap::csvColumns().size(), "cell count");
    }
    const QByteArray csv = map.toCsv();
    FUZZ_CHECK(csv.endsWith('\n') && csv.startsWith("direction,row,"), "CSV header and line end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return -1;
    const QByteArray bytes = fuzzBytes(data, size);
    Dbc::File file;
    Dbc::ParseError error;
    const bool ok = Dbc::parse(bytes, &file, &error);

    // The same input one line lower.
    Dbc::File shifted;
    Dbc::ParseError shiftedError;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (!bom) {
        const bool shiftedOk = Dbc::parse("\n" + bytes, &shifted, &shiftedError);
        FUZZ_CHECK(shiftedOk == ok, "a blank line in front changes the verdict");
        if (!ok)
            FUZZ_CHECK(shiftedError.line == error.line + 1 && shiftedError.column == error.column &&
                           shiftedError.what.section(QLatin1String(" (at line"), 0, 0) ==
                               error.what.section(QLatin1String(" (at line"), 0, 0),
                       "fault moved: %s / %s", printable(error.text()).constData(),
                       printable(shiftedError.text()).constData());
    }

    if (!ok) {
        const int lines = int(bytes.count('\n')) + 1;
        FUZZ_CHECK(error.line >= 1 && error.line <= lines && error.column >= 0 && !error.what.isEmpty(),
                   "fault at line %d column %d of %d lines: %s", error.line, error.column, lines,
                   printable(error.what).constData());
        FUZZ_CHECK(file.messages.isEmpty() && file.nodes.isEmpty() && file.attributeDefinitions.isEmpty(),
                   "a refused file kept its content");
        return 0;
    }

    for (const Dbc::Message &m : file.messages) {
        FUZZ_CHECK(m.id == (m.rawId & 0x7FFFFFFFu), "id");
        FUZZ_CHECK(m.extended == ((m.rawId & 0x80000000u) || m.id > 0x7FF), "extended flag");
        FUZZ_CHECK(m.name() != QLatin1String("VECTOR__INDEPENDENT_SIG_MSG"), "pseudo-message listed");
        FUZZ_CHECK(m.id <= 0x1FFFFFFFu, "identifier 0x%x beyond 29 bits", m.id);
        FUZZ_CHECK(m.length >= 0 && m.length <= 1785, "length %d", m.length);
        // Multiplexors read as a value from the input; a verdict for each.
        const uint64_t muxValue = size ? data[0] % 8 : 0;
        const auto raw = [muxValue](const Dbc::Signal &, uint64_t *v) {
            *v = muxValue;
            return true;
        };
        for (const Dbc::Signal &s : m.signalList) {
            FUZZ_CHECK(s.length >= 0 && s.startBit >= 0 && s.lastByte() >= s.firstByte() - 1, "signal bytes");
            const bool beyond = s.length > 0 && (s.firstByte() >= m.length || s.lastByte() >= m.length);
            FUZZ_CHECK(s.outsideMessage == beyond, "outside flag of %s", qPrintable(s.name));
            FUZZ_CHECK(std::isfinite(s.factor) && std::isfinite(s.offset) && std::isfinite(s.minimum) &&
                           std::isfinite(s.maximum),
                       "a number of %s is not finite", qPrintable(s.name));
            const bool selected = m.isSelected(s, raw);
            const QString mux = m.multiplexText(s);
            FUZZ_CHECK(selected || !mux.isEmpty(), "a signal without multiplexing left out");
        }
    }
    // Notes: at a line of the input, of a listed message or the file, and
    // one line lower with the input.
    const int lines = int(bytes.count('\n')) + 1;
    for (const Dbc::Note &n : file.notes)
        FUZZ_CHECK(n.line >= 1 && n.line <= lines && n.message >= -1 && n.message < file.messages.size() &&
                       !n.text.isEmpty(),
                   "note at line %d of %d lines, message %d: %s", n.line, lines, n.message,
                   printable(n.text).constData());
    if (!bom) {
        FUZZ_CHECK(shifted.notes.size() == file.notes.size(), "a blank line in front changes the notes");
        for (int i = 0; i < file.notes.size() && i < shifted.notes.size(); ++i)
            FUZZ_CHECK(shifted.notes[i].line == file.notes[i].line + 1 && shifted.notes[i].message == file.notes[i].message,
                       "note moved: line %d to %d", file.notes[i].line, shifted.notes[i].line);
    }
    const QString csv = DbcCli::messagesCsv(file);
    FUZZ_CHECK(csv.count(QLatin1Char('\n')) == file.messages.size() + 1 && csv.endsWith(QLatin1Char('\n')),
               "one line per message");
    FUZZ_CHECK(DbcCli::messagesCsv(shifted) == csv || bom, "the listing depends on a blank line");
    checkSignalMap(file, size ? data[size / 2] : 0);
    return 0;
}
