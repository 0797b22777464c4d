#include "FrameTrace.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

namespace Capture {

namespace {

quint64 originator(int16_t channel, int source, int destination)
{
    return (quint64(quint16(channel)) << 16) | (quint64(source & 0xFF) << 8) | quint64(destination & 0xFF);
}

} // namespace

FrameTrace::FrameTrace() : m_tp(std::make_unique<TransportSessions>(true))
{
    m_tp->onCompleted([this](const TransportSessions::Transfer &x) {
        TraceMessage m;
        m.afterFrame = size() - 1;
        m.bam = x.kind == TransportSessions::Kind::Bam;
        m.dataPage = x.dataPage;
        m.pgn = x.pgn;
        m.source = x.source;
        m.destination = x.destination;
        m.channel = x.channel;
        m.timeUs = x.timestampUs;
        if (x.data)
            m.data = QByteArray(reinterpret_cast<const char *>(x.data), x.size);
        m.packets = m_open.take(originator(x.channel, x.source, m.bam ? 255 : x.destination));
        for (int i : m.packets)
            m_frames[size_t(i)].flags |= TraceFrame::kFolded;
        m_messages.push_back(std::move(m));
    });
    m_tp->onFailed([this](const TransportSessions::Transfer &x) {
        m_open.remove(originator(x.channel, x.source, x.kind == TransportSessions::Kind::Bam ? 255 : x.destination));
    });
}

FrameTrace::~FrameTrace() = default;

FrameTrace::FrameTrace(FrameTrace &&o) noexcept : FrameTrace() { *this = std::move(o); }

FrameTrace &FrameTrace::operator=(FrameTrace &&o) noexcept
{
    // The sessions' callbacks point at their own trace: what moves is what
    // was read; the transfers still open stay with the one moved from.
    bookmarks = std::move(o.bookmarks);
    m_frames = std::move(o.m_frames);
    m_channels = std::move(o.m_channels);
    m_dropped = o.m_dropped;
    m_last = std::move(o.m_last);
    m_messages = std::move(o.m_messages);
    m_open.clear();
    m_tp->clear();
    return *this;
}

void FrameTrace::clear()
{
    m_frames.clear();
    m_channels.clear();
    m_last.clear();
    m_dropped = 0;
    bookmarks.clear();
    m_messages.clear();
    m_open.clear();
    m_tp->clear();
}

void FrameTrace::finish()
{
    m_tp->onFailed({});
    m_tp->finish();
    m_open.clear();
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
                      | (f.error ? TraceFrame::kError : 0)
                      | (f.direction == 1 ? TraceFrame::kSent : f.direction == 0 ? TraceFrame::kReceived : 0));
    t.dlc = f.dlc;
    t.channel = f.channel;
    std::memcpy(t.data, f.data, 8);
    const bool j1939 = f.extended && !f.remote && !f.error && !(f.id & (1u << 25));
    J1939::Identifier id;
    bool transport = false;
    if (j1939) {
        id = J1939::decode(f.id);
        transport = id.dataPage == 0 && (id.pf == 0xEC || id.pf == 0xEB);
    }
    const quint64 key = (quint64(quint16(f.channel)) << 40) | (quint64(t.flags & 7) << 32) | f.id;
    auto it = m_last.find(key);
    if (it != m_last.end()) {
        t.sinceSameUs = f.timestampUs - *it;
        *it = f.timestampUs;
    } else {
        m_last.insert(key, f.timestampUs);
    }
    m_frames.push_back(t);
    if (!transport)
        return;
    // Which transfer the packet belongs to: the originator's; the receiver's
    // CTS and acknowledgements too.
    const int cm = id.pf == 0xEC && f.dlc > 0 ? f.data[0] : -1;
    const bool fromReceiver = cm == 17 || cm == 19 || (cm == 255 && m_open.contains(originator(f.channel, id.destination, id.source)));
    const bool announce = cm == 16 || cm == 32;
    const int dst = cm == 32 ? 255 : id.destination;
    const quint64 k = fromReceiver ? originator(f.channel, id.destination, id.source) : originator(f.channel, id.source, dst);
    if (announce)
        m_open[k] = {};
    auto open = m_open.find(k);
    if (open != m_open.end())
        open->append(size() - 1);
    m_tp->sweep(f.timestampUs);
    m_tp->take(f, id);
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
    size_t nextMessage = 0;
    auto messagesAfter = [&](int i) {
        for (; nextMessage < m_messages.size() && m_messages[nextMessage].afterFrame <= i; ++nextMessage) {
            if (!flt.fold)
                continue;
            const TraceMessage &m = m_messages[nextMessage];
            if (flt.channel >= 0 && m.channel != flt.channel)
                continue;
            if (!flt.sources.isEmpty() && !flt.sources.contains(m.source))
                continue;
            if (!flt.addresses.isEmpty() && !flt.addresses.contains(m.source) && !flt.addresses.contains(m.destination))
                continue;
            if (!flt.pgns.isEmpty()) {
                bool any = false;
                for (uint32_t p : flt.pgns)
                    any = any || ((p & 0x30000) | J1939::normalisePgn(p)) == ((uint32_t(m.dataPage) << 16) | m.pgn);
                if (!any)
                    continue;
            }
            const QString t = flt.text.trimmed();
            if (!t.isEmpty()) {
                const J1939::PgnInfo *info = J1939::findPgn(m.dataPage, m.pgn);
                if (!J1939::pgnText(m.pgn).contains(t, Qt::CaseInsensitive)
                    && !(info && (info->acronym.contains(t, Qt::CaseInsensitive) || info->name.contains(t, Qt::CaseInsensitive)))
                    && !QString::fromLatin1(m.data.toHex(' ').toUpper()).contains(t, Qt::CaseInsensitive))
                    continue;
            }
            rows.append(-1 - int(nextMessage));
        }
    };
    if (flt.empty()) {
        rows.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (!flt.fold || !(m_frames[size_t(i)].flags & TraceFrame::kFolded))
                rows.append(i);
            messagesAfter(i);
        }
        return rows;
    }
    const QString text = flt.text.trimmed();
    // Names by PGN, looked up once each.
    QHash<uint32_t, bool> nameHit;
    for (int i = 0; i < n; messagesAfter(i), ++i) {
        const TraceFrame &f = m_frames[size_t(i)];
        if (flt.fold && (f.flags & TraceFrame::kFolded))
            continue;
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
    if (t.size() > 64) {
        *why = QStringLiteral("a pattern is at most 32 bytes");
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

namespace {

bool matchesBytes(const uint8_t *d, int size, const QVector<int> &pattern)
{
    const int n = int(pattern.size());
    for (int at = 0; at + n <= size; ++at) {
        bool ok = true;
        for (int k = 0; k < n && ok; ++k)
            ok = pattern[k] < 0 || pattern[k] == d[at + k];
        if (ok)
            return true;
    }
    return false;
}

} // namespace

bool FrameTrace::matches(const TraceFrame &f, const QVector<int> &pattern)
{
    if (f.flags & (TraceFrame::kRemote | TraceFrame::kError))
        return false;
    return matchesBytes(f.data, f.dlc, pattern);
}

bool FrameTrace::matches(const QByteArray &bytes, const QVector<int> &pattern)
{
    return matchesBytes(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()), pattern);
}

int FrameTrace::find(const QVector<int> &rows, int from, const QVector<int> &pattern, bool backwards) const
{
    const int n = int(rows.size());
    if (n == 0 || pattern.isEmpty())
        return -1;
    int r = from < 0 ? (backwards ? n : -1) : std::min(from, n - 1);
    for (int k = 0; k < n; ++k) {
        r = backwards ? (r - 1 + n) % n : (r + 1) % n;
        const int row = rows[r];
        if (row >= 0 ? matches(m_frames[size_t(row)], pattern) : matches(m_messages[size_t(-1 - row)].data, pattern))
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
