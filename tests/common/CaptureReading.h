#pragma once
// All a capture reading gives, as text: every frame handed on in order,
// the result, the format, the counts, the first unreadable lines (byte
// offsets) and the buses; so that two readings compare as a whole and a
// difference shows where it is.
#include "CaptureReader.h"

#include <QByteArray>
#include <QIODevice>

inline QByteArray captureReading(QIODevice *dev, int jobs, int chunk = Capture::CaptureReader::kDefaultChunk,
                                 bool all = false)
{
    using namespace Capture;
    CaptureReader reader(dev);
    reader.setJobs(jobs);
    reader.setChunkSize(chunk);
    reader.setAllFrames(all);
    QByteArray out;
    const CaptureReader::Result r = reader.read([&](const CanFrame &f) {
        out += QByteArray::number(qlonglong(f.timestampUs)) + ' ' + QByteArray::number(f.id, 16) + ' '
            + char('0' + f.extended) + char('0' + f.remote) + char('0' + f.error) + ' ' + QByteArray::number(f.channel)
            + ' ' + QByteArray::number(f.direction) + ' '
            + QByteArray(reinterpret_cast<const char *>(f.data), f.dlc).toHex() + '\n';
    });
    const ReadStats &s = reader.stats();
    out += "result " + QByteArray::number(int(r)) + " format " + formatName(reader.format()).toUtf8() + "\nlines "
        + QByteArray::number(qlonglong(s.lines)) + " frames " + QByteArray::number(qlonglong(s.frames))
        + " unreadable " + QByteArray::number(qlonglong(s.unreadable)) + " untimed "
        + QByteArray::number(qlonglong(s.untimed)) + " beyond " + QByteArray::number(qlonglong(s.beyondChannels)) + " at "
        + QByteArray::number(qlonglong(s.firstBeyondChannels)) + " other " + QByteArray::number(qlonglong(s.otherObjects))
        + " skipped " + QByteArray::number(qlonglong(s.skipped.error)) + ','
        + QByteArray::number(qlonglong(s.skipped.remote)) + ',' + QByteArray::number(qlonglong(s.skipped.standard))
        + ',' + QByteArray::number(qlonglong(s.skipped.extendedDataPage)) + ','
        + QByteArray::number(qlonglong(s.skipped.fd)) + " compressed " + char('0' + s.compressed)
        + "\nfirst unreadable";
    for (int64_t l : s.firstUnreadable)
        out += ' ' + QByteArray::number(qlonglong(l));
    out += "\nbuses " + reader.channelNames().join(QLatin1Char(',')).toUtf8() + "\nerror " + reader.errorText().toUtf8()
        + '\n';
    return out;
}

// Where two readings first differ, as a line of each; empty when they are the same.
inline QByteArray captureDifference(const QByteArray &one, const QByteArray &other)
{
    if (one == other)
        return QByteArray();
    const QList<QByteArray> a = one.split('\n'), b = other.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return "line " + QByteArray::number(i + 1) + ": \"" + a.value(i) + "\" against \"" + b.value(i) + '"';
    return "differ";
}
