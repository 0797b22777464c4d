#pragma once
#include "CanFrame.h"
#include "CaptureReader.h"

#include <QString>
#include <QVector>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

// A capture file sent back in its own time. The file is read on a thread of
// its own into a short queue (never the whole file in memory); the caller
// asks for the frames due at a time on a clock it hands in, as with the
// engine simulation.
namespace Sim {

class Playback
{
public:
    static constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
    static constexpr int kQueueFrames = 8192;
    // How soon to ask again while the reader has not caught up.
    static constexpr int64_t kPollUs = 5000;
    // Shortest pass of a loop: a capture of one frame (or of frames with one
    // time stamp) would otherwise be sent again as fast as the bus takes it.
    static constexpr int64_t kMinLoopPassUs = 100000;

    struct Options {
        double speed = 1.0;        // 2: twice as fast
        bool loop = false;         // from the start again after the end
        bool standardFrames = false; // 11-bit frames too
        QString channel;           // only the bus of this name; empty: every bus
        // Above 0: every frame this long after the one before, whatever its
        // time stamp says; the one way to play a capture without time stamps,
        // which is refused otherwise.
        int64_t intervalUs = 0;
    };

    Playback(const QString &path, const Options &options);
    ~Playback();
    Playback(const Playback &) = delete;
    Playback &operator=(const Playback &) = delete;

    // Starts reading; false with the reason when the file cannot be opened.
    bool start(int64_t nowUs, QString *error);
    // Frames due at nowUs, in file order, each with timestampUs the time it
    // was due on the caller's clock; at most maxFrames of them (the rest
    // stay queued: frames of one time stamp go at the pace the caller can
    // take them).
    QVector<Capture::CanFrame> due(int64_t nowUs, int maxFrames = std::numeric_limits<int>::max());
    // When to ask again; kNever once everything is sent (or failed).
    int64_t nextDueUs(int64_t nowUs) const;

    void pause(int64_t nowUs);
    void resume(int64_t nowUs);
    bool paused() const { return pausedAt >= 0; }
    void stop();

    bool finished() const;
    // The reason when the file could not be read to the end.
    QString errorText() const;
    // Share of the file read in this pass, 0..1; and the passes begun.
    double progress() const;
    int pass() const;
    int64_t framesSent() const { return sent; }
    Capture::ReadStats stats() const; // of the last complete pass
    Capture::Format format() const;

    // Blocks until frames are queued or the reading ended (tests).
    bool waitForFrames(int timeoutMs) const;

private:
    struct Item {
        Capture::CanFrame frame;
        bool passStart = false;
    };
    void readLoop();
    int64_t dueOf(Item &item);
    // The caller's time of the first frame of a pass begun now.
    int64_t nextPassBase() const;

    const QString path;
    const Options opts;
    std::thread worker;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::deque<Item> queue;
    bool readerDone = false;
    bool stopping = false;
    QString error;
    int passes = 0;
    int64_t fileSize = 0;
    int64_t bytesDone = 0;
    Capture::ReadStats lastStats;
    Capture::Format lastFormat = Capture::Format::Unknown;
    Capture::CaptureReader *reader = nullptr; // while reading, for stop()

    // Consumer side (caller's thread).
    int64_t startUs = 0;
    int64_t passBaseUs = 0;  // caller's time at the first frame of the pass
    int64_t passFirstTs = 0; // the file's time of that frame
    int64_t passBegunUs = 0; // passBaseUs of the pass before
    int64_t pausedAt = -1;
    int64_t lastDueUs = 0;
    int64_t sent = 0;
};

} // namespace Sim
