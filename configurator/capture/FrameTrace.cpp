#include "FrameTrace.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace Capture {

void FrameTrace::clear()
{
    m_frames.clear();
    m_channels.clear();
    m_last.clear();
    m_dropped = 0;
    bookmarks.clear();
}

void FrameTrace::add(const CanFrame &f)
{
    if (size() >= kMaxFrames) {
        ++m_dropped;
        return;
    }
    TraceFrame t;
    t.timeUs = f.timestampUs;
    t.id = f.id;
    t.flags = uint8_t((f.extended ? TraceFrame::kExtended : 0) | (f.remote ? TraceFrame::kRemote : 0)
                      | (f.error ? TraceFrame::kError : 0));
    t.dlc = f.dlc;
    t.channel = f.channel;
    std::memcpy(t.data, f.data, 8);
    const quint64 key = (quint64(quint16(f.channel)) << 40) | (quint64(t.flags) << 32) | f.id;
    auto it = m_last.find(key);
    if (it != m_last.end()) {
        t.sinceSameUs = f.timestampUs - *it;
        *it = f.timestampUs;
    } else {
        m_last.insert(key, f.timestampUs);
    }
    m_frames.push_back(t);
}

QString FrameTrace::idText(const TraceFrame &f)
{
    return QString::number(f.id, 16).toUpper().rightJustified(f.extended() ? 8 : 3, QLatin1Char('0'));
}

QString FrameTrace::dataText(const TraceFrame &f)
{
    if (f.flags & TraceFrame::kRemote)
        return QStringLiteral("remote request");
    if (f.flags & TraceFrame::kError)
        return QStringLiteral("error frame");
    static const char digits[] = "0123456789ABCDEF";
    QString s;
    for (int i = 0; i < f.dlc; ++i) {
        if (i)
            s += QLatin1Char(' ');
        s += QLatin1Char(digits[f.data[i] >> 4]);
        s += QLatin1Char(digits[f.data[i] & 15]);
    }
    return s;
}

QVector<int> FrameTrace::filtered(const Filter &flt) const
{
    QVector<int> rows;
    const int n = size();
    if (flt.empty()) {
        rows.resize(n);
        for (int i = 0; i < n; ++i)
            rows[i] = i;
        return rows;
    }
    const QString text = flt.text.trimmed();
    // Names by PGN, looked up once each.
    QHash<uint32_t, bool> nameHit;
    for (int i = 0; i < n; ++i) {
        const TraceFrame &f = m_frames[size_t(i)];
        if (flt.channel >= 0 && f.channel != flt.channel)
            continue;
        const bool j1939 = f.extended() && !(f.flags & TraceFrame::kError);
        J1939::Identifier id;
        if (j1939)
            id = J1939::decode(f.id);
        if (!flt.pgns.isEmpty() || !flt.sources.isEmpty() || !flt.addresses.isEmpty()) {
            if (!j1939)
                continue;
            if (!flt.sources.isEmpty() && !flt.sources.contains(id.source))
                continue;
            if (!flt.addresses.isEmpty() && !flt.addresses.contains(id.source)
                && !(id.isPdu1() && flt.addresses.contains(id.destination)))
                continue;
            if (!flt.pgns.isEmpty()) {
                const uint32_t full = (uint32_t(id.extendedDataPage) << 17) | (uint32_t(id.dataPage) << 16) | id.pgn;
                bool any = false;
                for (uint32_t p : flt.pgns)
                    any = any || ((p & 0x30000) | J1939::normalisePgn(p)) == full;
                if (!any)
                    continue;
            }
        }
        if (!text.isEmpty()) {
            bool hit = idText(f).contains(text, Qt::CaseInsensitive) || dataText(f).contains(text, Qt::CaseInsensitive)
                    || m_channels.value(f.channel).compare(text, Qt::CaseInsensitive) == 0;
            if (!hit && j1939) {
                const uint32_t key = (uint32_t(id.dataPage) << 16) | id.pgn;
                auto it = nameHit.find(key);
                if (it == nameHit.end()) {
                    const J1939::PgnInfo *info = J1939::findPgn(id.dataPage, id.pgn);
                    const bool h = J1939::pgnText(id.pgn).contains(text, Qt::CaseInsensitive)
                                || (info && (info->acronym.contains(text, Qt::CaseInsensitive)
                                             || info->name.contains(text, Qt::CaseInsensitive)));
                    it = nameHit.insert(key, h);
                }
                hit = *it;
            }
            if (!hit)
                continue;
        }
        rows.append(i);
    }
    return rows;
}

bool FrameTrace::parsePattern(const QString &text, QVector<int> *pattern, QString *why)
{
    pattern->clear();
    QString t = text;
    t.remove(QLatin1Char(' '));
    if (t.isEmpty() || t.size() % 2) {
        *why = QStringLiteral("a byte pattern is pairs of hex digits or wildcards (\"FF \?\? 03\")");
        return false;
    }
    if (t.size() > 16) {
        *why = QStringLiteral("a frame holds at most 8 bytes");
        return false;
    }
    for (int i = 0; i < t.size(); i += 2) {
        const QString b = t.mid(i, 2);
        if (b == QLatin1String("??")) {
            pattern->append(-1);
            continue;
        }
        bool ok = false;
        const int v = b.toInt(&ok, 16);
        if (!ok) {
            *why = QStringLiteral("\"%1\" is no byte (hex digits or ?\?)").arg(b);
            return false;
        }
        pattern->append(v);
    }
    return true;
}

bool FrameTrace::matches(const TraceFrame &f, const QVector<int> &pattern)
{
    if (f.flags & (TraceFrame::kRemote | TraceFrame::kError))
        return false;
    const int n = int(pattern.size());
    for (int at = 0; at + n <= f.dlc; ++at) {
        bool ok = true;
        for (int k = 0; k < n && ok; ++k)
            ok = pattern[k] < 0 || pattern[k] == f.data[at + k];
        if (ok)
            return true;
    }
    return false;
}

int FrameTrace::find(const QVector<int> &rows, int from, const QVector<int> &pattern, bool backwards) const
{
    const int n = int(rows.size());
    if (n == 0 || pattern.isEmpty())
        return -1;
    int r = from < 0 ? (backwards ? n : -1) : std::min(from, n - 1);
    for (int k = 0; k < n; ++k) {
        r = backwards ? (r - 1 + n) % n : (r + 1) % n;
        if (matches(m_frames[size_t(rows[r])], pattern))
            return r;
    }
    return -1;
}

QString FrameTrace::bookmarkPath(const QString &projectDir, const QString &capturePath)
{
    if (projectDir.isEmpty())
        return QString();
    return projectDir + QLatin1Char('/') + QFileInfo(capturePath).fileName() + QStringLiteral(".bookmarks");
}

bool FrameTrace::saveBookmarks(const QString &path, QString *error) const
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        *error = QStringLiteral("\"%1\" is not a regular file").arg(path);
        return false;
    }
    // One line a bookmark: frame number (from 1), time in microseconds, note.
    QByteArray text;
    for (auto it = bookmarks.cbegin(); it != bookmarks.cend(); ++it) {
        QString note = it.value();
        note.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        const int64_t t = it.key() < size() ? at(it.key()).timeUs : 0;
        text += QByteArray::number(it.key() + 1) + '\t' + QByteArray::number(qlonglong(t)) + '\t' + note.toUtf8() + '\n';
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

bool FrameTrace::loadBookmarks(const QString &path, QString *error)
{
    bookmarks.clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // Small by nature; a huge one is read in part.
    const QList<QByteArray> lines = f.read(4 << 20).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() < 3)
            continue;
        bool ok = false;
        const int n = parts[0].toInt(&ok);
        if (!ok || n < 1 || n > size())
            continue;
        bookmarks.insert(n - 1, QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2)));
    }
    return true;
}

} // namespace Capture
