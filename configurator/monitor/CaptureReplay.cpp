#include "CaptureReplay.h"
#include "ValueText.h"
#include "CaptureJob.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutexLocker>

namespace Monitor {

namespace {

// Keeps every other point once a list grows past its bound: the plot then
// shows the whole stretch at a coarser step instead of only its end.
void thin(QVector<QPointF> &v, int bound)
{
    if (v.size() <= bound)
        return;
    QVector<QPointF> kept;
    kept.reserve(v.size() / 2 + 1);
    for (int i = 0; i < v.size(); i += 2)
        kept.append(v[i]);
    if (kept.last() != v.last())
        kept.append(v.last());
    v.swap(kept);
}

} // namespace

void PointCollector::attach(GatewayView *v)
{
    view = v;
    pending = QVector<QVector<QPointF>>(v->signalStates().size());
    v->onSignal = [this](int i, int64_t us) {
        const SignalState &s = view->signalStates().at(i);
        const FrameRow &r = view->rows().at(s.frameRow);
        QVector<QPointF> &p = pending[i];
        // An invalid value is a gap in the line, not a value.
        p.append(QPointF(double(us) / 1e6, s.valid(r) ? s.value : qQNaN()));
        if (p.size() > kMaxPending)
            thin(p, kMaxPending / 2);
    };
}

QVector<QVector<QPointF>> PointCollector::take()
{
    QVector<QVector<QPointF>> out(pending.size());
    out.swap(pending);
    return out;
}

Snapshot snapshotOf(const GatewayView &view)
{
    Snapshot s;
    s.nowUs = view.nowUs();
    s.frames = view.framesTaken();
    s.rows = view.rows();
    s.signalList.reserve(view.signalStates().size());
    for (const SignalState &st : view.signalStates()) {
        Snapshot::Signal x;
        x.frameRow = st.frameRow;
        x.name = st.map.signal.name;
        x.unit = st.map.signal.unit;
        x.message = st.map.message;
        x.input = st.map.input;
        x.row = st.map.row;
        x.mnemonic = st.map.mnemonic;
        x.seen = st.seen;
        x.rawText = st.seen ? SignalCodec::rawText(st.map.signal, st.raw) : QString();
        x.value = st.value;
        x.decimals = ValueText::decimals(st.map.signal);
        x.validity = st.validity;
        x.valid = st.frameRow >= 0 && st.valid(view.rows().at(st.frameRow));
        x.lastUs = st.lastUs;
        s.signalList.append(x);
    }
    s.input = view.inputData();
    s.output = view.outputData();
    s.inputChangedUs = view.inputChangedUs();
    s.outputChangedUs = view.outputChangedUs();
    s.dms = view.dms();
    return s;
}

CaptureReplay::CaptureReplay() = default;

CaptureReplay::~CaptureReplay()
{
    stop();
}

bool CaptureReplay::open(const QString &capturePath, const QString &projectDir, QString *error)
{
    auto view = std::make_unique<GatewayView>();
    if (projectDir.isEmpty())
        view->loadNothing();
    else if (!view->load(projectDir, error))
        return false;
    Capture::CaptureJob probe(capturePath);
    if (!probe.open()) {
        *error = probe.errorText();
        return false;
    }
    m_path = capturePath;
    m_projectDir = projectDir;
    QMutexLocker lock(&m_mutex);
    m_shared = snapshotOf(*view);
    m_loaded = std::move(view);
    return true;
}

void CaptureReplay::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    m_wake.wakeAll();
}

void CaptureReplay::setSpeed(double factor)
{
    QMutexLocker lock(&m_mutex);
    m_speed = factor < 0 ? 0 : factor;
    m_wake.wakeAll();
}

void CaptureReplay::setPaused(bool paused)
{
    QMutexLocker lock(&m_mutex);
    m_paused = paused;
    m_wake.wakeAll();
}

void CaptureReplay::seek(int64_t us)
{
    QMutexLocker lock(&m_mutex);
    m_seekTo = us < 0 ? 0 : us;
    m_wake.wakeAll();
}

void CaptureReplay::setOlderSpnMethod(Dm1::SpnMethod method)
{
    QMutexLocker lock(&m_mutex);
    m_method = method;
    m_methodChanged = true;
    m_wake.wakeAll();
}

Snapshot CaptureReplay::take()
{
    QMutexLocker lock(&m_mutex);
    Snapshot s = m_shared;
    s.points.swap(m_points);
    return s;
}

QString CaptureReplay::errorText() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void CaptureReplay::publish(GatewayView &view, PointCollector &points, bool force)
{
    Q_UNUSED(force);
    Snapshot s = snapshotOf(view);
    QVector<QVector<QPointF>> fresh = points.take();
    QMutexLocker lock(&m_mutex);
    s.generation = m_generation;
    m_shared = std::move(s);
    if (m_points.size() != fresh.size())
        m_points.resize(fresh.size());
    for (int i = 0; i < fresh.size(); ++i) {
        m_points[i] += fresh[i];
        thin(m_points[i], PointCollector::kMaxPending);
    }
}

void CaptureReplay::run()
{
    std::unique_ptr<GatewayView> view;
    {
        QMutexLocker lock(&m_mutex);
        view = std::move(m_loaded);
    }
    if (!view)
        return;
    PointCollector points;
    points.attach(view.get());
    {
        // A file that reads in a moment is read once for its length, so the
        // time slider spans it from the start; a larger one is estimated
        // from the bytes read until its end comes.
        Capture::CaptureJob probe(m_path);
        if (probe.open() && probe.bytesTotal() <= kMeasureBytes) {
            bool any = false;
            int64_t first = 0, last = 0;
            probe.run([&](const Capture::CanFrame &f) {
                if (!any) {
                    any = true;
                    first = f.timestampUs;
                }
                last = std::max(last, f.timestampUs);
                if (m_stop.load(std::memory_order_relaxed)) // the window closed at once
                    probe.stop();
            });
            if (probe.outcome() == Capture::CaptureJob::Outcome::Done) {
                m_duration = std::max<int64_t>(0, last - first);
                m_durationKnown = true;
            }
        }
    }
    QElapsedTimer wall;
    wall.start();
    int64_t skipTo = -1;

    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return;
            ++m_generation;
            m_points.clear();
        }
        Capture::CaptureJob job(m_path);
        if (!job.open()) {
            QMutexLocker lock(&m_mutex);
            m_error = job.errorText();
            return;
        }
        view->reset();
        points.take();
        m_atEnd = false;
        bool restart = false;
        int64_t paceBus = 0, paceWall = wall.nsecsElapsed();
        QElapsedTimer sincePublish;
        sincePublish.start();
        int64_t count = 0;

        // Looks at what the window asked for; false when this pass ends.
        auto controls = [&](int64_t busNow) {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return false;
            if (m_methodChanged) {
                m_methodChanged = false;
                view->setOlderSpnMethod(m_method);
            }
            if (m_seekTo >= 0) {
                const int64_t to = m_seekTo;
                m_seekTo = -1;
                skipTo = to;
                if (to < busNow) {
                    restart = true;
                    return false;
                }
            }
            return true;
        };

        job.run([&](const Capture::CanFrame &f) {
            view->addFrame(f);
            const int64_t t = view->nowUs();
            ++count;
            if (!m_durationKnown && (count & 4095) == 0 && job.bytesTotal() > 0 && job.bytesDone() > 0)
                m_duration = std::max<int64_t>(t, int64_t(double(t) * double(job.bytesTotal()) / double(job.bytesDone())));
            if ((count & 63) == 0 && !controls(t)) {
                job.stop();
                return;
            }
            if (sincePublish.elapsed() >= 50) {
                publish(*view, points, false);
                sincePublish.restart();
            }
            if (skipTo >= 0) {
                if (t < skipTo)
                    return;
                skipTo = -1;
                paceBus = t;
                paceWall = wall.nsecsElapsed();
            }
            // Real time: wait until the frame is due, watching the controls.
            for (;;) {
                double speed;
                bool paused;
                {
                    QMutexLocker lock(&m_mutex);
                    speed = m_speed;
                    paused = m_paused;
                }
                if (!controls(t)) {
                    job.stop();
                    return;
                }
                if (skipTo >= 0)
                    return; // a jump forward: no waiting on the way
                const int64_t nowNs = wall.nsecsElapsed();
                if (speed <= 0 && !paused) {
                    paceBus = t;
                    paceWall = nowNs;
                    return;
                }
                int64_t waitMs = 50;
                if (!paused) {
                    const int64_t dueNs = paceWall + int64_t(double(t - paceBus) * 1000.0 / speed);
                    if (nowNs >= dueNs)
                        return;
                    waitMs = std::min<int64_t>(50, (dueNs - nowNs) / 1000000 + 1);
                    // Time passes on the bus while we wait: rows go stale.
                    const int64_t busNow = paceBus + int64_t(double(nowNs - paceWall) * speed / 1000.0);
                    if (busNow > view->nowUs() && busNow < t)
                        view->advanceTo(busNow);
                } else {
                    // Paused: the clock starts again from here.
                    paceBus = view->nowUs();
                    paceWall = nowNs;
                }
                if (sincePublish.elapsed() >= 50) {
                    publish(*view, points, false);
                    sincePublish.restart();
                }
                QMutexLocker lock(&m_mutex);
                if (m_stop || m_seekTo >= 0 || m_methodChanged)
                    continue;
                m_wake.wait(&m_mutex, QDeadlineTimer(waitMs));
                if (paused && !m_paused) {
                    paceBus = view->nowUs();
                    paceWall = wall.nsecsElapsed();
                }
            }
        });

        using Outcome = Capture::CaptureJob::Outcome;
        if (job.outcome() != Outcome::Done && job.outcome() != Outcome::Stopped) {
            QMutexLocker lock(&m_mutex);
            m_error = job.errorText();
            return;
        }
        if (restart)
            continue;
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                return;
        }
        // The end: everything there is to see.
        view->finish();
        skipTo = -1;
        m_duration = view->nowUs();
        m_durationKnown = true;
        // What is published is there before the end is told.
        publish(*view, points, true);
        m_atEnd = true;
        // Wait for a jump back or the end of the window.
        QMutexLocker lock(&m_mutex);
        for (;;) {
            if (m_stop)
                return;
            if (m_methodChanged) {
                m_methodChanged = false;
                view->setOlderSpnMethod(m_method);
                lock.unlock();
                publish(*view, points, true);
                lock.relock();
                continue;
            }
            if (m_seekTo >= 0) {
                const int64_t to = m_seekTo;
                m_seekTo = -1;
                if (to < view->nowUs()) {
                    skipTo = to;
                    break;
                }
            }
            m_wake.wait(&m_mutex);
        }
    }
}

} // namespace Monitor
