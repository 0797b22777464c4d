#include "BusAnalysis.h"

namespace Capture {

QString ScanRow::tenthMsText(int64_t tenths)
{
    const char *sign = tenths < 0 ? "-" : "";
    const int64_t a = tenths < 0 ? -tenths : tenths;
    return QStringLiteral("%1%2.%3").arg(QLatin1String(sign)).arg(a / 10).arg(a % 10);
}
QString ScanRow::medianText() const { return hasIntervals ? tenthMsText(medianTenthMs) : QString(); }
QString ScanRow::minText() const { return hasIntervals ? tenthMsText(minTenthMs) : QString(); }
QString ScanRow::maxText() const { return hasIntervals ? tenthMsText(maxTenthMs) : QString(); }
QString ScanRow::transportText() const
{
    if (viaBam && viaRtsCts)
        return QStringLiteral("BAM+RTS/CTS");
    if (viaBam)
        return QStringLiteral("BAM");
    if (viaRtsCts)
        return QStringLiteral("RTS/CTS");
    return QString();
}

struct BusAnalysis::Impl {
    int64_t frames = 0;
    SkipCounts skipped;
};

BusAnalysis::BusAnalysis() : d(new Impl) {}
BusAnalysis::~BusAnalysis() = default;
void BusAnalysis::addFrame(const CanFrame &frame)
{
    if (d->skipped.count(frame))
        ++d->frames;
}
void BusAnalysis::finish() {}
void BusAnalysis::clear() { *d = Impl(); }
QVector<ScanRow> BusAnalysis::results() const { return {}; }
int64_t BusAnalysis::frames() const { return d->frames; }
const SkipCounts &BusAnalysis::skipped() const { return d->skipped; }
int BusAnalysis::openSessions() const { return 0; }

} // namespace Capture
