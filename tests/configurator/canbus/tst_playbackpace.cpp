// How a playback goes out over Qt's virtual CAN bus: frames of one time
// stamp at the pace the interface takes them, a capture without time stamps
// refused or sent at a given interval, a loop of a short capture held to its
// shortest pass, and a peer that stops taking frames: nothing piles up,
// nothing it did not take is counted, and the sending ends.
#include "SimFixture.h"
#include "SimRunner.h"
#include "VirtualBus.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using VirtualBus::Node;

QString writeCapture(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

// n frames of one PGN with a running counter in the first two bytes.
QByteArray frames(int n, bool sameStamp, bool timed = true)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        char line[96];
        const int us = sameStamp ? 0 : i * 1000;
        if (timed)
            std::snprintf(line, sizeof line, "(1700000000.%06d) can0 18FEF100#%02X%02X000000000000\n", us, i & 0xFF,
                          (i >> 8) & 0xFF);
        else
            std::snprintf(line, sizeof line, "  can0  18FEF100   [8]  %02X %02X 00 00 00 00 00 00\n", i & 0xFF,
                          (i >> 8) & 0xFF);
        out += line;
    }
    return out;
}

int counterOf(const QCanBusFrame &f)
{
    const QByteArray p = f.payload();
    return p.size() < 2 ? -1 : uint8_t(p[0]) | (uint8_t(p[1]) << 8);
}

} // namespace

class TestPlaybackPace : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
    }

    // Thousands of frames of one time stamp: all of them, in order, but
    // never more handed to the interface at once than its backlog holds.
    void equalStamps()
    {
        QTemporaryDir tmp;
        const int n = 3000;
        const QString path = writeCapture(tmp, QStringLiteral("same.log"), frames(n, true));
        Node node;
        QVERIFY(node.connected());
        SimRunner runner;
        QString error;
        QVERIFY(runner.open(QStringLiteral("virtualcan"), VirtualBus::name(), 0, &error));
        int64_t mostWaiting = 0;
        runner.onSent = [&](const Capture::CanFrame &, int64_t) {
            mostWaiting = std::max(mostWaiting, runner.framesWaiting());
        };
        bool done = false;
        connect(&runner, &SimRunner::playbackFinished, this, [&] { done = true; });
        QVERIFY2(runner.runPlayback(path, Sim::Playback::Options(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QTRY_COMPARE(node.heard.size(), n);
        for (int i = 0; i < n; ++i)
            QCOMPARE(counterOf(node.heard[i]), i);
        QCOMPARE(runner.framesSent(), int64_t(n));
        QVERIFY2(mostWaiting <= SimRunner::kMaxBacklog, qPrintable(QString::number(mostWaiting)));
    }

    void untimed_data()
    {
        QTest::addColumn<int>("intervalUs");
        QTest::newRow("refused") << 0;
        QTest::newRow("5 ms apart") << 5000;
    }

    // candump's default output has no time stamps: refused, or sent at the
    // interval given.
    void untimed()
    {
        QFETCH(int, intervalUs);
        QTemporaryDir tmp;
        const int n = 40;
        const QString path = writeCapture(tmp, QStringLiteral("untimed.txt"), frames(n, false, false));
        Node node;
        QVERIFY(node.connected());
        SimRunner runner;
        QString error, finished = QStringLiteral("<running>");
        QVERIFY(runner.open(QStringLiteral("virtualcan"), VirtualBus::name(), 0, &error));
        connect(&runner, &SimRunner::playbackFinished, this, [&](const QString &e) { finished = e; });
        Sim::Playback::Options o;
        o.intervalUs = intervalUs;
        QElapsedTimer took;
        took.start();
        QVERIFY2(runner.runPlayback(path, o, &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(finished != QLatin1String("<running>"), 10000);
        if (intervalUs == 0) {
            QVERIFY2(finished.contains(QLatin1String("has no time stamps")) &&
                         finished.contains(QLatin1String("--interval")),
                     qPrintable(finished));
            QCOMPARE(runner.framesSent(), int64_t(0));
            return;
        }
        QCOMPARE(finished, QString());
        QTRY_COMPARE(node.heard.size(), n);
        // 39 gaps of 5 ms at the least (the timer may be late, never early
        // by more than half a millisecond each).
        QVERIFY2(took.elapsed() >= (n - 1) * (intervalUs - 500) / 1000, qPrintable(QString::number(took.elapsed())));
    }

    // A loop of one frame goes once per shortest pass, not as fast as the
    // bus takes it.
    void loopOfOneFrame()
    {
        QTemporaryDir tmp;
        const QString path = writeCapture(tmp, QStringLiteral("one.log"), frames(1, true));
        Node node;
        QVERIFY(node.connected());
        SimRunner runner;
        QString error;
        QVERIFY(runner.open(QStringLiteral("virtualcan"), VirtualBus::name(), 0, &error));
        Sim::Playback::Options o;
        o.loop = true;
        QVERIFY2(runner.runPlayback(path, o, &error), qPrintable(error));
        QTest::qWait(1000);
        runner.stop();
        const int most = int(1000000 / Sim::Playback::kMinLoopPassUs) + 2;
        QVERIFY2(node.heard.size() >= 3 && node.heard.size() <= most, qPrintable(QString::number(node.heard.size())));
    }

    // A peer that takes the connection and then reads nothing (as a bus
    // server stopped by a signal): the frames stay in the playback's short
    // queue, the count stops where the system stopped taking bytes, and the
    // sending ends after the stall limit.
    void stalledPeer()
    {
        QTemporaryDir tmp;
        const int n = 200000; // more than the system's socket buffers take
        const QString path = writeCapture(tmp, QStringLiteral("many.log"), frames(n, false));
#ifndef Q_OS_UNIX
        QSKIP("The peer that reads nothing is a POSIX socket.");
#else
        // A listening socket nobody accepts from: the system completes the
        // connection and then takes bytes only as far as its buffers go. A
        // small receive window makes that soon.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        const int small = 4096;
        ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        QCOMPARE(::listen(listener, 4), 0);
        socklen_t len = sizeof a;
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{listener};
        const int port = ntohs(a.sin_port);
        SimRunner runner;
        QString error, reason;
        QStringList notices;
        connect(&runner, &SimRunner::stoppedByBus, this, [&](const QString &r) { reason = r; });
        connect(&runner, &SimRunner::notice, this, [&](const QString &t) { notices << t; });
        runner.setStallLimitMs(1500);
        QVERIFY(runner.open(QStringLiteral("virtualcan"),
                            QStringLiteral("tcp://127.0.0.1:%1/can0").arg(port), 0, &error));
        QTRY_VERIFY(runner.canDevice() && runner.canDevice()->state() == QCanBusDevice::ConnectedState);
        const QAbstractSocket *socket = runner.canDevice()->findChild<QAbstractSocket *>();
        QVERIFY(socket);
        qint64 mostBuffered = 0;
        runner.onSent = [&](const Capture::CanFrame &, int64_t) {
            mostBuffered = std::max(mostBuffered, socket->bytesToWrite());
        };
        Sim::Playback::Options o;
        o.speed = 1000; // the whole file due within a minute
        QVERIFY2(runner.runPlayback(path, o, &error), qPrintable(error));
        bool finished = false;
        connect(&runner, &SimRunner::playbackFinished, this, [&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!reason.isEmpty() || finished, 30000);
        QCOMPARE(reason, QStringLiteral("The interface accepts no frames: 0 sent in the last 1.5 s. Sending has stopped."));
        QVERIFY(!runner.running());
        QVERIFY2(runner.framesSent() > 0 && runner.framesSent() < n, qPrintable(QString::number(runner.framesSent())));
        // Never more than the backlog's frames (some 40 bytes each) waiting
        // in the interface's own buffer.
        QVERIFY2(mostBuffered <= SimRunner::kMaxBacklog * 64, qPrintable(QString::number(mostBuffered)));
#endif
    }
};

QTEST_MAIN(TestPlaybackPace)
#include "tst_playbackpace.moc"
