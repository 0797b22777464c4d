// livescanbench: what the live bus scan costs the window's thread on a fully
// loaded 1 Mbit/s J1939 bus (29-bit frames of 8 bytes back to back, 131 bit
// times each: about 7600 frames a second). Frames are made as Qt SerialBus
// hands them over, in reads of the size a driver delivers, and go through
// the same code as in the window: the frame conversion and the analysis,
// and every 250 ms of bus time the table's refresh (the changed results,
// model update and the sorting proxy's re-sort by a changing column). Prints frames per second and the share of one core the scan
// takes at full load, for a bus with few and with many parameter groups, up
// to the cap of listed groups, and for a node flooding the bus with distinct
// groups far beyond that cap (the refresh must not grow with them).
//   livescanbench [seconds]     bus time, default 60
#include "LiveScan.h"
#include "ScanTableModel.h"
#include "UBusScan.h"

#include <QCanBusFrame>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>

#include <cstdio>
#include <vector>

namespace {

constexpr int64_t kFrameUs = 131; // 131 bits at 1 us
constexpr int kReadFrames = 64;   // frames per read, as a driver's queue gives them

struct Figures {
    int64_t frames = 0;
    double feedSeconds = 0;
    double refreshSeconds = 0;
    double worstRefreshMs = 0;
    int rows = 0;
    int64_t refreshes = 0;
    int64_t rowsTouched = 0; // rows the model announced as changed or new
};

// senders x groups periodic single frames, and every 50th frame slot a
// 3-packet BAM transfer of DM1 from one of the senders.
// senders 0: every single frame of a new group (data page, PGN, source).
Figures run(int busSeconds, int senders, int groups)
{
    LiveScan scan;
    ScanTableModel model;
    // Sorted by a column that changes with every refresh, as the window may be.
    QSortFilterProxyModel sorted;
    model.showThrough(&sorted);
    Figures f;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&f](const QModelIndex &a, const QModelIndex &b) {
        f.rowsTouched += b.row() - a.row() + 1;
    });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&f](const QModelIndex &, int first, int last) { f.rowsTouched += last - first + 1; });
    sorted.sort(ScanTableModel::ColCount, Qt::DescendingOrder);
    const int64_t total = int64_t(busSeconds) * 1000000 / kFrameUs;
    const int64_t perRefresh = TFBusScan::kRefreshMs * 1000 / kFrameUs;
    QElapsedTimer feed, refresh;
    QVector<QCanBusFrame> read;
    read.reserve(kReadFrames);
    const QByteArray data = QByteArray::fromHex("F07D7D000000F07D");
    int bamStep = -1, bamSender = 0;
    int64_t sinceRefresh = 0;
    for (int64_t i = 0; i < total; ++i) {
        QCanBusFrame frame;
        const int64_t us = i * kFrameUs;
        if (bamStep < 0 && i % 50 == 0) {
            bamStep = 0;
            bamSender = senders > 0 ? int(i / 50 % senders) : 0;
        }
        if (bamStep == 0) {
            frame = QCanBusFrame(0x1CECFF00u | uint32_t(bamSender), QByteArray::fromHex("20140003FFCAFE00"));
            ++bamStep;
        } else if (bamStep > 0) {
            QByteArray packet = data;
            packet[0] = char(bamStep);
            frame = QCanBusFrame(0x1CEBFF00u | uint32_t(bamSender), packet);
            bamStep = bamStep == 3 ? -1 : bamStep + 1;
        } else if (senders == 0) {
            const uint32_t n = uint32_t(i);
            const uint32_t id = ((n >> 20) & 1) << 24 | (0xF000u + (n >> 8) % 0x1000) << 8 | (n & 0xFF);
            frame = QCanBusFrame(0x18000000u | id, data);
        } else {
            const int n = int(i % (int64_t(senders) * groups));
            const uint32_t pgn = 0xFF00u + uint32_t(n / senders % 256);
            frame = QCanBusFrame(0x18000000u | (pgn << 8) | uint32_t(n % senders), data);
        }
        frame.setExtendedFrameFormat(true);
        frame.setTimeStamp(QCanBusFrame::TimeStamp(1700000000 + us / 1000000, us % 1000000));
        read.push_back(frame);
        if (read.size() == kReadFrames || i + 1 == total) {
            feed.start();
            scan.takeFrames(read);
            f.feedSeconds += feed.nsecsElapsed() / 1e9;
            sinceRefresh += read.size();
            read.clear();
        }
        if (sinceRefresh >= perRefresh || i + 1 == total) {
            refresh.start();
            model.update(scan.changedResults());
            const double s = refresh.nsecsElapsed() / 1e9;
            f.refreshSeconds += s;
            f.worstRefreshMs = std::max(f.worstRefreshMs, s * 1000);
            sinceRefresh = 0;
            ++f.refreshes;
        }
    }
    f.frames = scan.framesReceived();
    f.rows = model.rowCount();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    std::printf("livescanbench: %d s of a fully loaded 1 Mbit/s bus (%lld frames/s), refresh every %d ms\n",
                seconds, (long long)(1000000 / kFrameUs), TFBusScan::kRefreshMs);
    const struct {
        int senders, groups;
    } cases[] = {{4, 10}, {32, 64}, {64, 256}, {256, 255}, {0, 0}};
    for (const auto &c : cases) {
        const Figures f = run(seconds, c.senders, c.groups);
        const double work = f.feedSeconds + f.refreshSeconds;
        std::printf("  %5d rows%s: %lld frames, %.0f frames/s fed, %.0f frames/s with the refreshes, refresh %.2f ms "
                    "mean %.2f ms worst, %.1f%% of one core at full load, %.0f rows touched per refresh\n",
                    f.rows, c.senders == 0 ? " (flood of distinct groups)" : "", (long long)f.frames, f.frames / f.feedSeconds,
                    f.frames / work,
                    f.refreshSeconds * 1000 / (double(seconds) * 1000 / TFBusScan::kRefreshMs), f.worstRefreshMs,
                    100.0 * work / seconds, double(f.rowsTouched) / double(std::max<int64_t>(1, f.refreshes)));
    }
    return 0;
}
