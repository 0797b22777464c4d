// simbench: the timing of the engine simulation over Qt's virtual CAN bus,
// for a schedule that fills 250 kbit/s to about 93 % (64 messages of 8
// bytes: 4 at 10 ms, 10 at 20 ms, 15 at 50 ms, 20 at 100 ms, 15 at 1 s).
// Prints the median, 99th percentile and largest deviation of
//   - each frame's sending from the time it was due (the pacing), and
//   - each interval between two frames of one message, as a second node on
//     another thread hears them, from the message's cycle time;
// and the frames sent by kind against what the cycle times hold over the
// run, timed on the sender's own clock from each message's first frame to
// the stop (a coarse end timer would add or cut up to half a second).
//   simbench [seconds]     default 20
#include "J1939Id.h"
#include "SimModel.h"
#include "SimRunner.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

QElapsedTimer clockBase; // one monotonic clock for both threads

struct Figures {
    double median = 0, p99 = 0, max = 0;
    size_t n = 0;
};

Figures figures(std::vector<double> v)
{
    Figures f;
    f.n = v.size();
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    f.median = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.99)) - 1)];
    f.max = v.back();
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("  %-44s %8zu  median %7.3f ms  99th %7.3f ms  max %7.3f ms\n", what, f.n, f.median, f.p99, f.max);
}

// The listening node: time of arrival of each frame by identifier.
class Listener : public QObject
{
public:
    QCanBusDevice *device = nullptr;
    std::mutex lock;
    QHash<uint32_t, std::vector<int64_t>> arrivals;
    void open(const QString &bus)
    {
        QString error;
        device = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), bus, &error);
        connect(device, &QCanBusDevice::framesReceived, this, [this] {
            const int64_t now = clockBase.nsecsElapsed() / 1000;
            std::lock_guard<std::mutex> g(lock);
            while (device->framesAvailable())
                for (const QCanBusFrame &f : device->readAllFrames())
                    arrivals[f.frameId()].push_back(now);
        });
        device->connectDevice();
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    clockBase.start();
    if (!QCanBus::instance()->plugins().contains(QStringLiteral("virtualcan"))) {
        std::fprintf(stderr, "simbench: Qt's virtual CAN plugin is not installed\n");
        return 1;
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString bus = QStringLiteral("tcp://127.0.0.1:%1/can0").arg(probe.serverPort());
    probe.close();

    Sim::Setup setup;
    const int plan[][2] = {{4, 10}, {10, 20}, {15, 50}, {20, 100}, {15, 1000}};
    int sa = 0;
    QHash<uint32_t, int> cycleOf;
    for (const auto &p : plan)
        for (int i = 0; i < p[0]; ++i) {
            Sim::Message m;
            m.pgn = 0xFF00 + uint32_t(sa);
            m.source = sa % 8;
            m.cycleMs = p[1];
            m.label = QStringLiteral("M%1").arg(sa);
            cycleOf.insert(m.identifier(), m.cycleMs);
            setup.messages << m;
            ++sa;
        }

    // The server of the virtual bus lives on the main thread; the listener
    // on a thread of its own, as another program would be.
    SimRunner runner;
    QString error;
    if (!runner.open(QStringLiteral("virtualcan"), bus, 250000, &error)) {
        std::fprintf(stderr, "simbench: %s\n", qPrintable(error));
        return 1;
    }
    QThread thread;
    Listener listener;
    listener.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&listener, [&] { listener.open(bus); }, Qt::BlockingQueuedConnection);
    QThread::msleep(300);
    QCoreApplication::processEvents();

    std::vector<double> pacing;
    pacing.reserve(size_t(seconds) * 1500);
    struct Sent {
        int64_t count = 0;
        int64_t firstDueUs = 0;
    };
    QHash<uint32_t, Sent> sentById;
    runner.onSent = [&](const Capture::CanFrame &f, int64_t sentUs) {
        pacing.push_back(std::abs(double(sentUs - f.timestampUs)) / 1000.0);
        Sent &s = sentById[f.id];
        if (s.count++ == 0)
            s.firstDueUs = f.timestampUs;
    };
    runner.runEngine(setup);
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &app, &QCoreApplication::quit);
    end.start(seconds * 1000);
    app.exec();
    const int64_t stopUs = runner.nowUs();
    runner.stopAndDrain();
    QThread::msleep(200);

    std::vector<double> cycle;
    {
        std::lock_guard<std::mutex> g(listener.lock);
        for (auto it = listener.arrivals.begin(); it != listener.arrivals.end(); ++it) {
            const int ms = cycleOf.value(it.key());
            const std::vector<int64_t> &t = it.value();
            for (size_t i = 1; i < t.size() && ms > 0; ++i)
                cycle.push_back(std::abs(double(t[i] - t[i - 1]) / 1000.0 - ms));
        }
    }
    QMetaObject::invokeMethod(&listener, [&] { delete listener.device; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    std::printf("simbench: %d s, %lld frames sent, schedule %.1f %% of 250 kbit/s (worst-case stuffing)\n", seconds,
                static_cast<long long>(runner.framesSent()), Sim::busLoadPercent(setup, 250000));
    print("sending - due time (pacing)", figures(pacing));
    print("interval heard - cycle time (other thread)", figures(cycle));

    // Every frame by kind. A scheduled message is due at its first frame and
    // every cycle after it up to the stop.
    int64_t scheduled = 0, expected = 0, missed = 0, extra = 0, firstUs = INT64_MAX;
    QMap<QString, int64_t> others;
    for (auto it = sentById.begin(); it != sentById.end(); ++it) {
        const int ms = cycleOf.value(it.key());
        if (ms > 0) {
            const int64_t due = (stopUs - it->firstDueUs) / (int64_t(ms) * 1000) + 1;
            scheduled += it->count;
            expected += due;
            missed += std::max<int64_t>(0, due - it->count);
            extra += std::max<int64_t>(0, it->count - due);
            firstUs = std::min(firstUs, it->firstDueUs);
            continue;
        }
        const uint32_t pgn = J1939::decode(it.key()).pgn;
        const QString kind = pgn == J1939::kPgnAddressClaimed ? QStringLiteral("address claims")
                             : pgn == 0xFECA                  ? QStringLiteral("DM1")
                             : pgn == J1939::kPgnTpConnection || pgn == J1939::kPgnTpData
                                 ? QStringLiteral("transport (BAM)")
                             : pgn == 0xE800 ? QStringLiteral("acknowledgements (NACK)")
                                             : QStringLiteral("other");
        others[kind] += it->count;
    }
    const double runS = firstUs == INT64_MAX ? 0 : double(stopUs - firstUs) / 1e6;
    std::printf("  frames by kind over %.3f s from the first frame to the stop:\n", runS);
    std::printf("    scheduled messages %lld, the cycle times hold %lld (missed %lld, extra %lld)\n",
                static_cast<long long>(scheduled), static_cast<long long>(expected), static_cast<long long>(missed),
                static_cast<long long>(extra));
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        std::printf("    %s %lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
    if (scheduled + std::accumulate(others.cbegin(), others.cend(), int64_t(0)) != runner.framesSent())
        std::printf("    (the runner counted %lld)\n", static_cast<long long>(runner.framesSent()));
    std::printf("  %.0f frames/s sent\n", runS > 0 ? double(runner.framesSent()) / runS : 0.0);
    return 0;
}
