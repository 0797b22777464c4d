// codecbench: decodes generated 8-byte frames through the signal codec as a
// replay does (raw value, verdict and physical value of every signal of the
// frame's message) and encodes them again, and prints the time per signal
// and the signals and frames per second (minimum and median of the runs).
//   codecbench [--frames N] [--runs N]
#include "SignalCodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Messages of 8 bytes filled with signals of mixed length, byte order and
// type, the usual sort of a J1939 file, one in four multiplexed.
std::vector<Dbc::Message> messages(QRandomGenerator &rng, int count)
{
    std::vector<Dbc::Message> out;
    for (int m = 0; m < count; ++m) {
        Dbc::Message msg;
        msg.length = 8;
        const bool mux = m % 4 == 0;
        int bit = 0;
        if (mux) {
            Dbc::Signal sel;
            sel.name = QStringLiteral("Selector");
            sel.multiplex = QStringLiteral("M");
            sel.length = 8;
            msg.signalList.append(sel);
            bit = 8;
        }
        while (bit < 64) {
            Dbc::Signal s;
            s.name = QStringLiteral("S%1").arg(bit);
            s.length = std::min(64 - bit, 1 + int(rng.bounded(16)));
            const bool motorola = rng.bounded(4) == 0;
            s.byteOrder = motorola ? Dbc::ByteOrder::Motorola : Dbc::ByteOrder::Intel;
            s.startBit = motorola ? (bit / 8) * 8 + 7 - bit % 8 : bit;
            s.valueType = rng.bounded(3) == 0 ? Dbc::ValueType::Signed : Dbc::ValueType::Unsigned;
            s.factor = 0.125 * (1 + rng.bounded(8));
            s.offset = -double(rng.bounded(50));
            s.minimum = s.offset;
            s.maximum = s.offset + s.factor * 1000;
            if (mux)
                s.multiplex = QStringLiteral("m%1").arg(rng.bounded(3));
            msg.signalList.append(s);
            bit += s.length;
        }
        out.push_back(msg);
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int frames = 1000000, runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--frames"))
            frames = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QRandomGenerator rng(1939);
    const std::vector<Dbc::Message> msgs = messages(rng, 64);
    std::vector<uint8_t> data(static_cast<size_t>(frames) * 8);
    std::vector<uint16_t> which(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        which[size_t(f)] = uint16_t(rng.bounded(int(msgs.size())));
        for (int b = 0; b < 8; ++b)
            data[size_t(f) * 8 + size_t(b)] = uint8_t(rng.bounded(256));
    }
    long long signalCount = 0;
    for (int f = 0; f < frames; ++f)
        signalCount += msgs[which[size_t(f)]].signalList.size();

    std::vector<double> decodeMs, encodeMs;
    double sink = 0;
    int valid = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (int f = 0; f < frames; ++f) {
            const Dbc::Message &m = msgs[which[size_t(f)]];
            const uint8_t *bytes = &data[size_t(f) * 8];
            for (const Dbc::Signal &s : m.signalList) {
                uint64_t raw = 0;
                if (!SignalCodec::extractRaw(s, bytes, 8, &raw))
                    continue;
                if (SignalCodec::validity(m, s, bytes, 8) == SignalCodec::Validity::Valid)
                    ++valid;
                sink += SignalCodec::physical(s, raw);
            }
        }
        decodeMs.push_back(double(t.nsecsElapsed()) / 1e6);

        t.restart();
        uint8_t out[8] = {};
        for (int f = 0; f < frames; ++f) {
            const Dbc::Message &m = msgs[which[size_t(f)]];
            for (const Dbc::Signal &s : m.signalList)
                SignalCodec::insertRaw(s, SignalCodec::rawFromPhysical(s, s.offset + s.factor * (f & 1023)), out, 8);
            sink += out[f & 7];
        }
        encodeMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const auto report = [&](const char *what, const std::vector<double> &ms) {
        const double lo = *std::min_element(ms.begin(), ms.end()), mid = median(ms);
        std::printf("%s: %d frames, %lld signals: min %.1f ms, median %.1f ms; %.1f ns per signal, %.1f M signals/s, "
                    "%.2f M frames/s, %.1f MB/s of frame data\n",
                    what, frames, signalCount, lo, mid, lo * 1e6 / double(signalCount), double(signalCount) / lo / 1e3,
                    frames / lo / 1e3, 8.0 * frames / lo / 1e3);
    };
    report("decode (raw, verdict, physical)", decodeMs);
    report("encode (rawFromPhysical, insertRaw)", encodeMs);
    std::printf("(valid %d, checksum %g)\n", valid, sink);
    return 0;
}
