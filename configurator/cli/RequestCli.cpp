#include "RequestCli.h"
#include "CanConnection.h"
#include "Csv.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "Requester.h"
#include "ScanRows.h"
#include "SimCli.h"
#include "StopRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace RequestCli {

namespace {

constexpr int kDefaultWaitMs = 1250; // T3: what a node has to answer by transport
constexpr int kMaxWaitMs = 600000;

struct Options {
    uint32_t pgn = 0;
    QString plugin, interfaceName;
    int to = Capture::Requester::kGlobal;
    int from = Capture::Requester::kServiceTool;
    int waitMs = kDefaultWaitMs;
    int bitRate = 0;
};

bool parse(const QStringList &args, Options *o, QString *why)
{
    BusScan::Request check;
    if (args.isEmpty() || !BusScan::buildRequest(args.first(), QStringLiteral("0"), &check, why)) {
        if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
            *why = QStringLiteral("--request takes a PGN, as 0xFEE5.");
        return false;
    }
    o->pgn = check.pgn;
    bool haveBus = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (i + 1 >= args.size()) {
            *why = a.startsWith(QLatin1String("--")) ? QStringLiteral("%1 needs a value.").arg(a)
                                                     : QStringLiteral("Unknown option \"%1\" for --request.").arg(a);
            return false;
        }
        const QString v = args.at(++i);
        auto number = [&](qint64 low, qint64 high, int *out, const QString &what) {
            const auto n = IntegerText::parse(v);
            if (!n || *n < low || *n > high) {
                *why = QStringLiteral("%1 takes %2 from %3 to %4.").arg(a, what).arg(low).arg(high);
                return false;
            }
            *out = int(*n);
            return true;
        };
        if (a == QLatin1String("--bus")) {
            if (!SimCli::splitBus(v, &o->plugin, &o->interfaceName)) {
                *why = QStringLiteral("--bus takes <plugin>:<interface>, as socketcan:can0.");
                return false;
            }
            haveBus = true;
        } else if (a == QLatin1String("--to")) {
            if (!number(0, 255, &o->to, QStringLiteral("an address (255: all)")))
                return false;
        } else if (a == QLatin1String("--from")) {
            if (!number(0, 253, &o->from, QStringLiteral("an address")))
                return false;
        } else if (a == QLatin1String("--wait")) {
            if (!number(1, kMaxWaitMs, &o->waitMs, QStringLiteral("milliseconds")))
                return false;
        } else if (a == QLatin1String("--bitrate")) {
            o->bitRate = BusScan::bitRateOfText(v);
            if (o->bitRate <= 0) {
                *why = QStringLiteral("--bitrate takes a bit rate, as 250000 or 250K.");
                return false;
            }
        } else {
            *why = QStringLiteral("Unknown option \"%1\" for --request.").arg(a);
            return false;
        }
    }
    if (!haveBus) {
        *why = QStringLiteral("--bus <plugin>:<interface> is needed.");
        return false;
    }
    return true;
}

int run(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    Options o;
    QString why;
    if (!parse(args, &o, &why)) {
        *err += why + QLatin1Char('\n');
        return Cli::UsageError;
    }
    if (!QCoreApplication::instance())
        return Cli::failed(err, QStringLiteral("No application object: the bus needs an event loop."));

    CanConnection can(QStringLiteral("The request has stopped."));
    if (!can.open(o.plugin, o.interfaceName, o.bitRate, &why))
        return Cli::failed(err, why);
    QEventLoop loop;
    QString busError;
    bool interrupted = false;
    QObject::connect(&can, &CanConnection::lost, &loop, [&](const QString &reason) {
        busError = reason;
        loop.quit();
    });
    QObject::connect(&can, &CanConnection::opened, &loop, &QEventLoop::quit);
    // The virtual bus connects later than it returns.
    if (!can.connected()) {
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!busError.isEmpty())
        return Cli::failed(err, busError);
    if (!can.connected())
        return Cli::failed(err, QStringLiteral("The CAN interface %1 did not connect within 5 s.").arg(can.name()));

    Capture::Requester requester(o.pgn, o.to, o.from);
    QElapsedTimer clock;
    clock.start();
    auto nowUs = [&] { return clock.nsecsElapsed() / 1000; };
    QString csv = Capture::Requester::csvHeader() + QLatin1Char('\n');
    int answers = 0;
    bool writeFailed = false;
    QString writeError;
    auto send = [&](const QVector<Capture::CanFrame> &frames) {
        for (const Capture::CanFrame &f : frames)
            if (!can.write(f, &writeError))
                writeFailed = true;
    };
    auto collect = [&] {
        for (const Capture::Requester::Answer &a : requester.takeAnswers()) {
            csv += Csv::line(Capture::Requester::csvFields(a, 0));
            ++answers;
        }
        for (const QString &f : requester.takeFailures())
            *err += f + QLatin1Char('\n');
    };
    // A request to one address ends with its answer; one to all waits the
    // whole time for every node's. A transfer under way is waited for.
    auto done = [&] {
        if (requester.receiving())
            return false;
        return nowUs() >= int64_t(o.waitMs) * 1000 || (o.to != Capture::Requester::kGlobal && answers > 0);
    };
    QVector<Capture::CanFrame> reply;
    can.onFrame = [&](const Capture::CanFrame &frame) {
        if (frame.error)
            return;
        Capture::CanFrame f = frame;
        f.timestampUs = nowUs();
        requester.receive(f, &reply);
    };
    can.onBatch = [&] {
        QVector<Capture::CanFrame> answer;
        answer.swap(reply);
        send(answer);
        collect();
        if (done())
            loop.quit();
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        QVector<Capture::CanFrame> reply;
        requester.expire(nowUs(), &reply);
        send(reply);
        collect();
        if (done())
            loop.quit();
    });
    tick.start(20);
    StopRequest::install(&loop, [&] {
        interrupted = true;
        loop.quit();
    });
    send({requester.request(0)});
    if (!writeFailed)
        loop.exec();
    StopRequest::uninstall();
    tick.stop();
    can.onFrame = nullptr;
    can.onBatch = nullptr;
    collect();
    // What is queued (the acknowledgment of a transfer) goes out before the
    // interface closes.
    can.drainAndClose(1000, 100);

    const QString what = QStringLiteral("%1 %2").arg(J1939::pgnText(o.pgn & 0xFFFF)).arg(
        o.to == Capture::Requester::kGlobal ? QStringLiteral("from all") : QStringLiteral("from %1").arg(o.to));
    if (writeFailed)
        return Cli::failed(err, QStringLiteral("The request for %1 could not be sent: %2").arg(what, writeError));
    if (!busError.isEmpty())
        return Cli::failed(err, busError);
    if (interrupted)
        *err += QStringLiteral("Stopped by Ctrl+C.\n");
    if (answers == 0)
        return Cli::failed(err, QStringLiteral("No answer to the request for %1 within %2 ms.").arg(what).arg(o.waitMs));
    *out += csv;
    *err += QStringLiteral("Answers to the request for %1: %2.\n").arg(what).arg(answers);
    return Cli::Ok;
}

} // namespace

const Cli::Mode kRequest{
    "--request", 1, 64, true,
    "  Marvold_V19392Uvova --request <pgn> --bus <plugin>:<interface> [--to SA] [--from SA]\n"
    "                      [--wait MS] [--bitrate N]\n"
    "                                                           send one Request for a PGN (to SA, default all;\n"
    "                                                           from SA, default 249) and print the answers as\n"
    "                                                           CSV, also by transport; exit 1 when none came\n"
    "                                                           within MS (default 1250)\n",
    "%1 takes a PGN, --bus <plugin>:<interface> and its options.", run};

} // namespace RequestCli
