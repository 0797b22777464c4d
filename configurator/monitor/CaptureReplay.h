#pragma once
#include "GatewayView.h"

#include <QMutex>
#include <QPointF>
#include <QString>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <memory>

// What a window shows of a gateway view at one moment, copied so that the
// view can go on (on a worker thread, or with the live bus) meanwhile.
namespace Monitor {

struct Snapshot {
    int generation = 0;              // grows when the replay starts again from the beginning
    int64_t nowUs = 0;               // bus time from the first frame
    int64_t frames = 0;
    QVector<FrameRow> rows;
    struct Signal {
        int frameRow = -1;
        QString name, unit, message;
        bool input = true;
        int row = 0;
        QString mnemonic;
        bool seen = false;
        QString rawText;
        double value = 0;
        int decimals = -1; // as ValueText writes the value
        SignalCodec::Validity validity = SignalCodec::Validity::Missing;
        bool valid = false;          // valid and its row not stale
        int64_t lastUs = -1;
    };
    QVector<Signal> signalList;
    QByteArray input, output;
    QVector<int64_t> inputChangedUs, outputChangedUs;
    QVector<DmState> dms;
    // Values over time since the last take, per signal: (seconds, value).
    QVector<QVector<QPointF>> points;
};

// Collects the values of the signals as they change, for the plot; keeps
// at most kMaxPending points per signal between two takes (evenly thinned).
class PointCollector
{
public:
    static constexpr int kMaxPending = 20000;
    void attach(GatewayView *view);
    // Hands over what was collected and starts again.
    QVector<QVector<QPointF>> take();

private:
    GatewayView *view = nullptr;
    QVector<QVector<QPointF>> pending;
};

// The snapshot of a view (points left empty).
Snapshot snapshotOf(const GatewayView &view);

// A capture file played through a gateway view on a worker thread: as fast
// as possible or in real time times a speed factor, with jumps in time.
// run() is the worker's body; every other call is safe from any thread.
class CaptureReplay
{
public:
    // Captures up to this size are measured before playing.
    static constexpr int64_t kMeasureBytes = 64 << 20;

    CaptureReplay();
    ~CaptureReplay();

    // Reads the project (none when projectDir is empty: DM1 only) and
    // opens the file; false with the reason.
    bool open(const QString &capturePath, const QString &projectDir, QString *error);

    // Plays until the end of the file (then waits for a jump back) or stop().
    void run();
    void stop();

    // 0: as fast as possible; else bus seconds per wall second.
    void setSpeed(double factor);
    void setPaused(bool paused);
    // Goes to bus time us (from the first frame): back means from the start again.
    void seek(int64_t us);
    void setOlderSpnMethod(Dm1::SpnMethod method);

    // The latest state, with the points collected since the last take.
    Snapshot take();
    // Bus time of the whole capture: an estimate from the bytes read until
    // the end has been reached once.
    int64_t durationUs() const { return m_duration.load(); }
    bool durationKnown() const { return m_durationKnown.load(); }
    bool finished() const { return m_atEnd.load(); }
    // Why reading failed; empty when it did not.
    QString errorText() const;

private:
    void publish(GatewayView &view, PointCollector &points, bool force);
    // Waits until bus time t is due; false when the pass is to end.
    bool pace(int64_t t);

    QString m_path;
    QString m_projectDir;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    // Under m_mutex:
    Snapshot m_shared;
    QVector<QVector<QPointF>> m_points;
    double m_speed = 0;
    bool m_paused = false;
    std::atomic<bool> m_stop{false};
    int64_t m_seekTo = -1;
    bool m_methodChanged = false;
    Dm1::SpnMethod m_method = Dm1::SpnMethod::Version1;
    QString m_error;
    int m_generation = 0;
    // Pacing, on the worker.
    int64_t m_paceBusUs = 0;
    int64_t m_paceWallNs = 0;
    int64_t m_skipUntil = -1; // fast-forward target of a jump
    std::atomic<int64_t> m_duration{0};
    std::atomic<bool> m_durationKnown{false};
    std::atomic<bool> m_atEnd{false};
    std::unique_ptr<GatewayView> m_loaded; // what open() read, taken by run()
};

} // namespace Monitor
