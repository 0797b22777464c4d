#include "DbcFile.h"

#include "DbcResolve.h"

#include <algorithm>
#include <functional>

// The model's own queries: packed attribute values, byte positions of a
// signal, and the one rule of multiplexing.
namespace Dbc {

std::optional<int64_t> Signal::multiplexValue() const
{
    // Without building a string: multiplexing is judged per frame.
    const qsizetype n = multiplex.size();
    if (n < 2 || multiplex[0] != QLatin1Char('m'))
        return std::nullopt;
    const qsizetype end = multiplex[n - 1] == QLatin1Char('M') ? n - 1 : n;
    qsizetype i = 1;
    bool negative = false;
    if (i < end && (multiplex[i] == QLatin1Char('-') || multiplex[i] == QLatin1Char('+')))
        negative = multiplex[i++] == QLatin1Char('-');
    if (i >= end)
        return std::nullopt;
    uint64_t v = 0;
    for (; i < end; ++i) {
        const char16_t c = multiplex[i].unicode();
        if (c < u'0' || c > u'9' || v > (uint64_t(1) << 63) / 10)
            return std::nullopt;
        v = v * 10 + uint64_t(c - u'0');
    }
    if (v > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1))
        return std::nullopt;
    return negative ? int64_t(0 - v) : int64_t(v);
}

int Signal::firstByte() const
{
    if (byteOrder == ByteOrder::Intel)
        return startBit / 8;
    return startBit / 8; // the start bit is the most significant, in the first byte
}

int Signal::lastByte() const
{
    if (length <= 0)
        return firstByte() - 1;
    if (byteOrder == ByteOrder::Intel)
        return int((int64_t(startBit) + length - 1) / 8);
    // Big endian: count the bits from the start bit's byte, most significant
    // bit first, as a plain bit stream.
    const int64_t msb = int64_t(startBit / 8) * 8 + (7 - startBit % 8);
    return int((msb + length - 1) / 8);
}

namespace {

// A length in seven bits a byte, the high bit set while more follow; and
// back, moving i past it.
void appendLength(QByteArray *to, qsizetype n)
{
    for (uint64_t v = uint64_t(n);; v >>= 7) {
        if (v < 0x80) {
            to->append(char(v));
            return;
        }
        to->append(char(0x80 | (v & 0x7F)));
    }
}

qsizetype lengthAt(const QByteArray &s, qsizetype *i)
{
    uint64_t n = 0;
    for (int shift = 0; *i < s.size(); shift += 7) {
        const uchar b = uchar(s[(*i)++]);
        n |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return qsizetype(n);
}

} // namespace

qsizetype AttributeValues::valueAt(QStringView name) const
{
    for (qsizetype i = 0; i < packed.size();) {
        const qsizetype n = lengthAt(packed, &i);
        // Compared as they are: no conversion for each look-up. A UTF-16
        // unit takes one to three bytes in UTF-8.
        const bool same = n >= name.size() && n <= 3 * name.size() &&
                          QAnyStringView::equal(QUtf8StringView(packed.constData() + i, n), name);
        i += n;
        if (same)
            return i;
        i += lengthAt(packed, &i);
    }
    return -1;
}

QString AttributeValues::value(const QString &name, const QString &def) const
{
    const std::optional<QString> v = find(name);
    return v ? *v : def;
}

std::optional<QString> AttributeValues::find(const QString &name) const
{
    qsizetype v = valueAt(name);
    if (v < 0)
        return std::nullopt;
    const qsizetype n = lengthAt(packed, &v);
    return QString::fromUtf8(QByteArrayView(packed).sliced(v, n));
}

namespace {

// Bytes of a length as appendLength writes it.
qsizetype lengthBytes(qsizetype n)
{
    qsizetype bytes = 1;
    for (uint64_t v = uint64_t(n); v >= 0x80; v >>= 7)
        ++bytes;
    return bytes;
}

// Text in UTF-8; ASCII, as almost every name and value is, without making
// a converted copy first.
struct Utf8 {
    explicit Utf8(QStringView text) : text(text)
    {
        for (const QChar c : text)
            if (c.unicode() >= 0x80) {
                converted = text.toUtf8();
                break;
            }
    }
    qsizetype size() const { return converted.isNull() ? text.size() : converted.size(); }
    void appendTo(QByteArray *to) const
    {
        if (!converted.isNull()) {
            to->append(converted);
            return;
        }
        const qsizetype at = to->size();
        to->resize(at + text.size());
        char *out = to->data() + at;
        for (const QChar c : text)
            *out++ = char(c.unicode());
    }
    QStringView text;
    QByteArray converted;
};

} // namespace

void AttributeValues::insert(QStringView name, QStringView value)
{
    const Utf8 utf8(value);
    const qsizetype v = valueAt(name);
    if (v >= 0) {
        qsizetype end = v;
        end += lengthAt(packed, &end);
        QByteArray entry;
        appendLength(&entry, utf8.size());
        utf8.appendTo(&entry);
        packed.replace(v, end - v, entry);
        return;
    }
    if (size() >= kMaxNames)
        return;
    const Utf8 key(name);
    // Grown to the exact size: a file's many objects would each keep room
    // for more beside their few values.
    packed.reserve(packed.size() + lengthBytes(key.size()) + key.size() + lengthBytes(utf8.size()) + utf8.size());
    appendLength(&packed, key.size());
    key.appendTo(&packed);
    appendLength(&packed, utf8.size());
    utf8.appendTo(&packed);
}

std::optional<QByteArrayView> AttributeValues::findUtf8(QStringView name) const
{
    qsizetype v = valueAt(name);
    if (v < 0)
        return std::nullopt;
    const qsizetype n = lengthAt(packed, &v);
    return QByteArrayView(packed).sliced(v, n);
}

int AttributeValues::size() const
{
    int count = 0;
    for (qsizetype i = 0; i < packed.size(); ++count) {
        i += lengthAt(packed, &i);
        i += lengthAt(packed, &i);
    }
    return count;
}

QVector<QPair<QString, QString>> AttributeValues::entries() const
{
    QVector<QPair<QString, QString>> list;
    for (qsizetype i = 0; i < packed.size();) {
        const qsizetype n = lengthAt(packed, &i);
        const QString name = QString::fromUtf8(QByteArrayView(packed).sliced(i, n));
        i += n;
        const qsizetype m = lengthAt(packed, &i);
        list.append({name, QString::fromUtf8(QByteArrayView(packed).sliced(i, m))});
        i += m;
    }
    return list;
}

uint32_t MessageTexts::add(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const qsizetype at = bytes.size();
    if (at + utf8.size() + 5 > qsizetype(kNone))
        return kNone;
    for (uint32_t n = uint32_t(utf8.size());; n >>= 7) {
        if (n < 0x80) {
            bytes.append(char(n));
            break;
        }
        bytes.append(char(0x80 | (n & 0x7F)));
    }
    bytes.append(utf8);
    return uint32_t(at);
}

QString MessageTexts::at(uint32_t offset) const
{
    if (offset == kNone || qsizetype(offset) >= bytes.size())
        return QString();
    const char *p = bytes.constData() + offset;
    uint32_t n = 0;
    for (int shift = 0;; shift += 7, ++p) {
        n |= uint32_t(uchar(*p) & 0x7F) << shift;
        if (!(uchar(*p) & 0x80))
            break;
    }
    return QString::fromUtf8(p + 1, qsizetype(n));
}

void Message::setTexts(const QExplicitlySharedDataPointer<MessageTexts> &block, uint32_t name, uint32_t transmitter)
{
    texts = block;
    nameAt = name;
    transmitterAt = transmitter;
}

namespace {

// A block of this message's own when the one it has is shared: the other
// messages' texts stay as they are.
void ownTexts(QExplicitlySharedDataPointer<MessageTexts> &texts, uint32_t *keep)
{
    if (texts && texts->ref.loadRelaxed() == 1)
        return;
    QExplicitlySharedDataPointer<MessageTexts> own(new MessageTexts);
    if (*keep != MessageTexts::kNone)
        *keep = own->add(texts ? texts->at(*keep) : QString());
    texts = own;
}

} // namespace

void Message::setName(const QString &text)
{
    ownTexts(texts, &transmitterAt);
    nameAt = text.isNull() ? MessageTexts::kNone : texts->add(text);
}

void Message::setTransmitter(const QString &text)
{
    ownTexts(texts, &nameAt);
    transmitterAt = text.isNull() ? MessageTexts::kNone : texts->add(text);
}

std::optional<int64_t> Message::cycleTimeMs() const
{
    if (cycle != kNoCycle)
        return cycle;
    return rare ? rare->cycleTimeMs : std::nullopt;
}

void Message::setCycleTimeMs(std::optional<int64_t> ms)
{
    const bool fits = ms && *ms > kNoCycle && *ms <= std::numeric_limits<int32_t>::max();
    cycle = fits ? int32_t(*ms) : kNoCycle;
    if (fits || !ms) {
        if (rare && rare->cycleTimeMs)
            rare->cycleTimeMs.reset();
        return;
    }
    rareToChange().cycleTimeMs = ms;
}

const MessageRare &Message::noRare()
{
    static const MessageRare none;
    return none;
}

MessageRare &Message::rareToChange()
{
    if (!rare)
        rare = new MessageRare;
    return *rare;
}

const ExtendedMultiplex *Message::extendedRule(int signalIndex) const
{
    const QVector<ExtendedMultiplex> &rules = extendedMultiplex();
    const auto it = std::lower_bound(rules.cbegin(), rules.cend(), signalIndex,
                                     [](const ExtendedMultiplex &e, int i) { return e.signal < i; });
    return it != rules.cend() && it->signal == signalIndex ? &*it : nullptr;
}

namespace detail {

int findPlainMultiplexor(const QVector<Signal> &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].multiplex.size() == 1 && list[i].multiplex.at(0) == QLatin1Char('M'))
            return i;
    return -1;
}

} // namespace detail

namespace {

// Where s lies in the list; a copy of one of its signals (the signal map
// keeps copies) is found by name and bits. -1 for a signal of no message.
int indexIn(const QVector<Signal> &list, const Signal &s)
{
    const Signal *first = list.constData(), *end = first + list.size();
    const std::less<const Signal *> before;
    if (!list.isEmpty() && !before(&s, first) && before(&s, end))
        return int(&s - first);
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == s.name && list[i].startBit == s.startBit && list[i].length == s.length)
            return i;
    return -1;
}

// The multiplexor of signal i and what selects it; -1 when not multiplexed.
int multiplexorIndex(const Message &m, int i, const ExtendedMultiplex **rule, uint64_t *value)
{
    *rule = m.extendedRule(i);
    if (*rule)
        return (*rule)->multiplexor;
    const auto v = m.signalList[i].multiplexValue();
    if (!v)
        return -1;
    *value = uint64_t(*v);
    return m.plainMultiplexor >= -1 ? m.plainMultiplexor : detail::findPlainMultiplexor(m.signalList);
}

} // namespace

const Signal *Message::multiplexorOf(const Signal &s) const
{
    const int i = indexIn(signalList, s);
    if (i < 0)
        return nullptr;
    const ExtendedMultiplex *rule = nullptr;
    uint64_t value = 0;
    const int mux = multiplexorIndex(*this, i, &rule, &value);
    return mux >= 0 && mux != i ? &signalList[mux] : nullptr;
}

bool Message::isSelected(const Signal &s, const RawOf &getRaw) const
{
    int i = indexIn(signalList, s);
    if (i < 0)
        return !s.multiplexValue(); // not one of this message's: by its own mark
    // Up the chain of multiplexors; more steps than signals is a loop.
    for (int steps = 0; steps <= signalList.size(); ++steps) {
        const ExtendedMultiplex *rule = nullptr;
        uint64_t value = 0;
        const int mux = multiplexorIndex(*this, i, &rule, &value);
        if (mux < 0)
            return true; // not multiplexed, or nothing in the message selects it
        if (mux == i)
            return false;
        uint64_t raw = 0;
        if (!getRaw(signalList[mux], &raw))
            return false;
        bool in = false;
        if (rule) {
            for (const MultiplexRange &r : rule->ranges)
                in = in || (raw >= r.low && raw <= r.high);
        } else {
            in = raw == value;
        }
        if (!in)
            return false;
        i = mux;
    }
    return false;
}

QString Message::multiplexText(const Signal &s) const
{
    const int i = indexIn(signalList, s);
    if (i < 0)
        return s.multiplex;
    const bool selects = s.isMultiplexor() || s.selectsBySgMulVal;
    const ExtendedMultiplex *rule = extendedRule(i);
    if (!rule)
        return selects && !s.isMultiplexor() ? s.multiplex + QLatin1Char('M') : s.multiplex;
    QStringList ranges;
    for (const MultiplexRange &r : rule->ranges)
        ranges << (r.low == r.high ? QString::number(r.low) : QStringLiteral("%1-%2").arg(r.low).arg(r.high));
    return QLatin1Char('m') + ranges.join(QLatin1Char(',')) + (selects ? QStringLiteral("M") : QString());
}

const AttributeDefinition *File::definition(const QString &name) const
{
    for (const AttributeDefinition &d : attributeDefinitions)
        if (d.name == name)
            return &d;
    return nullptr;
}

const Message *File::findMessage(uint32_t rawId) const
{
    for (const Message &m : messages)
        if (m.rawId == rawId)
            return &m;
    return nullptr;
}

QString Note::lineText() const
{
    return QStringLiteral("line %1: ").arg(line) + text;
}

QString ParseError::text() const
{
    QString s = QStringLiteral("line %1").arg(line);
    if (column > 0)
        s += QStringLiteral(", column %1").arg(column);
    return s + QStringLiteral(": ") + what;
}

} // namespace Dbc
