#include "CaptureReader.h"

#include <QIODevice>

namespace Capture {

QString formatName(Format f)
{
    switch (f) {
    case Format::CandumpLog: return QStringLiteral("candump log");
    case Format::CandumpText: return QStringLiteral("candump text");
    case Format::VectorAsc: return QStringLiteral("Vector ASC");
    case Format::PeakTrc1: return QStringLiteral("PEAK TRC 1.x");
    case Format::PeakTrc2: return QStringLiteral("PEAK TRC 2.x");
    case Format::Unknown: break;
    }
    return QStringLiteral("unknown");
}

struct CaptureReader::Impl {
    QIODevice *device = nullptr;
};

CaptureReader::CaptureReader(QIODevice *device) : d(new Impl) { d->device = device; }
CaptureReader::~CaptureReader() { delete d; }

void CaptureReader::setProgress(Progress progress, int64_t everyBytes)
{
    m_progress = std::move(progress);
    m_progressEvery = everyBytes > 0 ? everyBytes : 1;
}

CaptureReader::Result CaptureReader::read(const FrameSink &)
{
    return Result::UnknownFormat; // not yet
}

} // namespace Capture
