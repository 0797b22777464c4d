#include "Playback.h"

#include <vector>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>

namespace Sim {

Playback::Playback(const QString &p, const Options &o) : path(p), opts(o) {}

Playback::~Playback()
{
    stop();
}

bool Playback::start(int64_t nowUs, QString *errorOut)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        *errorOut = QStringLiteral("The capture file \"%1\" cannot be read: %2").arg(path, probe.errorString());
        return false;
    }
    fileSize = probe.size();
    probe.close();
    startUs = nowUs;
    passBaseUs = nowUs;
    worker = std::thread([this] { readLoop(); });
    return true;
}

void Playback::readLoop()
{
    for (;;) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::lock_guard<std::mutex> g(lock);
            error = QStringLiteral("The capture file \"%1\" cannot be read: %2").arg(path, file.errorString());
            break;
        }
        Capture::CaptureReader r(&file);
        r.setStandardFrames(opts.standardFrames);
        r.setProgress(
            [this](int64_t done, int64_t) {
                std::lock_guard<std::mutex> g(lock);
                bytesDone = done;
            },
            64 << 10);
        bool first = true;
        {
            std::lock_guard<std::mutex> g(lock);
            if (stopping)
                break;
            reader = &r;
            ++passes;
            bytesDone = 0;
        }
        int64_t framesThisPass = 0;
        // Whether each bus the file names is the one chosen, by its index.
        std::vector<char> kept;
        auto keep = [&](int channel) {
            if (opts.channel.isEmpty())
                return true;
            if (channel < 0)
                return false;
            while (int(kept.size()) <= channel)
                kept.push_back(r.channelNames().value(int(kept.size())) == opts.channel);
            return kept[size_t(channel)] != 0;
        };
        bool untimed = false;
        const Capture::CaptureReader::Result result = r.read([&](const Capture::CanFrame &given) {
            if (!keep(given.channel))
                return;
            if (opts.intervalUs <= 0 && r.stats().untimed > 0) {
                // Sent at once, a whole file would be one burst.
                untimed = true;
                r.stop();
                return;
            }
            Capture::CanFrame f = given;
            if (opts.intervalUs > 0)
                f.timestampUs = framesThisPass * opts.intervalUs;
            std::unique_lock<std::mutex> g(lock);
            changed.wait(g, [this] { return stopping || queue.size() < size_t(kQueueFrames); });
            if (stopping) {
                r.stop();
                return;
            }
            queue.push_back({f, first});
            first = false;
            ++framesThisPass;
            changed.notify_all();
        });
        std::lock_guard<std::mutex> g(lock);
        reader = nullptr;
        lastStats = r.stats();
        lastFormat = r.format();
        bytesDone = fileSize;
        if (untimed) {
            error = QStringLiteral("The capture file \"%1\" has no time stamps (as candump writes by default): "
                                   "give --interval MS to send its frames MS apart.")
                        .arg(path);
            break;
        }
        if (stopping || result == Capture::CaptureReader::Result::Stopped)
            break;
        if (result == Capture::CaptureReader::Result::UnknownFormat) {
            error = QStringLiteral("\"%1\" is in no capture format known here (candump, ASC, TRC, BLF, MF4).").arg(path);
            break;
        }
        if (result == Capture::CaptureReader::Result::ReadError) {
            error = r.errorText();
            break;
        }
        if (!opts.channel.isEmpty() && !r.channelNames().contains(opts.channel)) {
            const QStringList names = r.channelNames();
            error = QStringLiteral("\"%1\" names no bus \"%2\"%3.")
                        .arg(path, opts.channel,
                             names.isEmpty() ? QStringLiteral(" (it names none)")
                                             : QStringLiteral(" (it names %1)").arg(names.join(QLatin1String(", "))));
            break;
        }
        // Looping over a file without frames would spin.
        if (!opts.loop || framesThisPass == 0)
            break;
    }
    std::lock_guard<std::mutex> g(lock);
    readerDone = true;
    changed.notify_all();
}

int64_t Playback::nextPassBase() const
{
    if (sent == 0)
        return passBaseUs;
    // A pass after the first begins where the last one's time ended (one
    // interval later at a fixed pace), but never sooner than the shortest
    // pass after the last one began.
    const int64_t end = lastDueUs + std::max<int64_t>(0, int64_t(double(opts.intervalUs) / (opts.speed > 0 ? opts.speed : 1.0)));
    return std::max(end, passBegunUs + kMinLoopPassUs);
}

int64_t Playback::dueOf(Item &item)
{
    if (item.passStart) {
        passBaseUs = nextPassBase();
        passBegunUs = passBaseUs;
        passFirstTs = item.frame.timestampUs;
        item.passStart = false;
    }
    const double speed = opts.speed > 0 ? opts.speed : 1.0;
    // A time stamp that goes back is sent at once.
    const int64_t offset = std::max<int64_t>(0, item.frame.timestampUs - passFirstTs);
    return passBaseUs + int64_t(double(offset) / speed);
}

QVector<Capture::CanFrame> Playback::due(int64_t nowUs, int maxFrames)
{
    QVector<Capture::CanFrame> out;
    if (paused())
        return out;
    std::lock_guard<std::mutex> g(lock);
    while (!queue.empty() && out.size() < maxFrames) {
        Item &item = queue.front();
        const int64_t at = dueOf(item);
        if (at > nowUs)
            break;
        Capture::CanFrame f = item.frame;
        f.timestampUs = at;
        out.append(f);
        queue.pop_front();
        lastDueUs = at;
        ++sent;
    }
    if (!out.isEmpty())
        changed.notify_all();
    return out;
}

int64_t Playback::nextDueUs(int64_t nowUs) const
{
    std::lock_guard<std::mutex> g(lock);
    if (paused())
        return kNever;
    if (queue.empty())
        return readerDone ? kNever : nowUs + kPollUs;
    const Item &item = queue.front();
    if (item.passStart)
        return nextPassBase();
    const double speed = opts.speed > 0 ? opts.speed : 1.0;
    return passBaseUs + int64_t(double(std::max<int64_t>(0, item.frame.timestampUs - passFirstTs)) / speed);
}

void Playback::pause(int64_t nowUs)
{
    if (!paused())
        pausedAt = nowUs;
}

void Playback::resume(int64_t nowUs)
{
    if (!paused())
        return;
    // The pause moves everything still to come by its length.
    passBaseUs += nowUs - pausedAt;
    passBegunUs += nowUs - pausedAt;
    lastDueUs += nowUs - pausedAt;
    pausedAt = -1;
}

void Playback::stop()
{
    {
        std::lock_guard<std::mutex> g(lock);
        stopping = true;
        if (reader)
            reader->stop();
        changed.notify_all();
    }
    if (worker.joinable())
        worker.join();
}

bool Playback::finished() const
{
    std::lock_guard<std::mutex> g(lock);
    return readerDone && queue.empty();
}

QString Playback::errorText() const
{
    std::lock_guard<std::mutex> g(lock);
    return error;
}

double Playback::progress() const
{
    std::lock_guard<std::mutex> g(lock);
    return fileSize > 0 ? std::clamp(double(bytesDone) / double(fileSize), 0.0, 1.0) : (readerDone ? 1.0 : 0.0);
}

int Playback::pass() const
{
    std::lock_guard<std::mutex> g(lock);
    return passes;
}

Capture::ReadStats Playback::stats() const
{
    std::lock_guard<std::mutex> g(lock);
    return lastStats;
}

Capture::Format Playback::format() const
{
    std::lock_guard<std::mutex> g(lock);
    return lastFormat;
}

bool Playback::waitForFrames(int timeoutMs) const
{
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return !queue.empty() || readerDone; });
}

} // namespace Sim
