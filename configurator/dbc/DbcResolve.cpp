/*
 * Turns the attribute text gathered while parsing into typed fields of messages and signals, then
 * hands the list to the file. The cycle time default and the node names are settled first, because
 * the loop over the messages reads both. Numbers go through the two wholeValue overloads, which
 * give nothing for text that is no whole number. Notes refer to messages by position, so they are
 * renumbered before the pseudo-messages are removed.
 */
#include "DbcResolve.h"

#include "DbcLexer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Dbc::detail {

namespace {

// Tries an exact integer first, so large values do not lose digits in a double. "100" and "100.0"
// both give 100; "2.5", empty text and words give nothing.
std::optional<int64_t> wholeValue(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    // "100.0" from tools that write every number as a float.
    const double d = text.trimmed().toDouble(&ok);
    // The bound stays below the int64_t limit of about 9.22e18, since casting a larger double
    // would be undefined.
    if (ok && std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
        return int64_t(d);
    return std::nullopt;
}

// The same for a value as kept: plain ASCII digits read straight from its
// bytes, as QString reads them; anything else as text.
std::optional<int64_t> wholeValue(QByteArrayView utf8)
{
    // One byte beyond ASCII sends the whole text to the QString overload, which also trims Unicode
    // spaces that the byte version does not know.
    for (const char c : utf8)
        if (uchar(c) >= 0x80)
            return wholeValue(QString::fromUtf8(utf8));
    bool ok = false;
    const qlonglong v = utf8.trimmed().toLongLong(&ok);
    if (ok)
        return v;
    // Only ASCII is left here, for which Latin-1 and UTF-8 decode alike. This is the way "100.0"
    // takes.
    return wholeValue(QString::fromLatin1(utf8));
}

} // namespace

bool isName(QStringView text)
{
    if (text.isEmpty())
        return false;
    // The same test applies at every position, so a first character gets no stricter check than
    // the rest.
    for (const QChar c : text)
        if (!Lexer::identChar(c))
            return false;
    return true;
}

QString longNameNote(const QString &value, const QString &object, const QString &kept)
{
    // The three texts are filled in by one arg call, so a "%2" inside the quoted value is not
    // taken for a placeholder. The value is cut to 80 characters to keep the note short.
    return QStringLiteral("the long name \"%1\" of %2 is not a name (letters, digits and _ only): %3 is kept")
        .arg(value.left(80), object, kept);
}

void resolveAttributes(QVector<Message> &&messages, const QExplicitlySharedDataPointer<MessageTexts> &texts,
                       QHash<QString, QString> nodeLongNames, File *file)
{
    // Null when the file defines no such attribute; messages without a value of their own then get
    // no cycle time.
    const AttributeDefinition *cycle = file->definition(QStringLiteral("GenMsgCycleTime"));
    std::optional<int64_t> cycleDefault;
    if (cycle && cycle->defaultValue)
        cycleDefault = wholeValue(*cycle->defaultValue);
    const QString spn = QStringLiteral("SPN");
    const QString cycleName = QStringLiteral("GenMsgCycleTime");
    // Names a tool cut to 32 characters, in full.
    const QString messageLong = QStringLiteral("SystemMessageLongSymbol");
    const QString signalLong = QStringLiteral("SystemSignalLongSymbol");
    // Adds the check for a missing value. The inner call has to be qualified, as this lambda hides
    // the function of the same name.
    const auto isName = [](const std::optional<QString> &n) { return n && detail::isName(*n); };
    // Values that are no names are dropped here, so node() below falls back to the short name for
    // them. If none remain, the renaming of comments, receivers and transmitters is skipped.
    for (auto it = nodeLongNames.begin(); it != nodeLongNames.end();)
        it = isName(it.value()) ? std::next(it) : nodeLongNames.erase(it);
    const auto node = [&nodeLongNames](const QString &n) { return nodeLongNames.value(n, n); };
    QHash<QString, QStringList> receiversInFull; // shared as the lists they replace
    for (QString &n : file->nodes)
        n = node(n);
    // A hash key cannot be changed in place, so the comments move to a new hash under the full
    // names.
    if (!nodeLongNames.isEmpty()) {
        QHash<QString, QString> comments;
        for (auto it = file->nodeComments.cbegin(); it != file->nodeComments.cend(); ++it)
            comments.insert(node(it.key()), it.value());
        file->nodeComments = comments;
    }
    QHash<QString, uint32_t> transmitterInFull; // one text each in the block
    for (Message &m : messages) {
        if (m.name() == kIndependentSignals)
            continue;
        // The default stands in only for a missing value. A message whose own value is not a whole
        // number gets no cycle time, not the default.
        const std::optional<QString> own = m.attributes().find(cycleName);
        m.setCycleTimeMs(own ? wholeValue(*own) : cycleDefault);
        if (const std::optional<QString> full = m.attributes().find(messageLong); isName(full))
            m.setTexts(texts, texts->add(*full), m.transmitterOffset());
        if (!m.attributes().isEmpty())
            m.attributesToChange().squeeze();
        for (Signal &s : m.signalList) {
            if (const std::optional<QByteArrayView> v = s.attributes.findUtf8(spn))
                s.spn = wholeValue(*v);
            if (const std::optional<QString> full = s.attributes.find(signalLong); isName(full))
                s.name = *full;
            s.attributes.squeeze();
            // Bytes count from 0: in a message of 8 bytes, a signal touching byte 8 is outside.
            // Both ends are tested, and a signal of length 0 is not marked.
            s.outsideMessage = s.length > 0 && (s.firstByte() >= m.length || s.lastByte() >= m.length);
            if (!nodeLongNames.isEmpty() && !s.receivers.isEmpty()) {
                // Signals with the same receivers in the same order share one converted list;
                // "A,B" and "B,A" get an entry each.
                const QString key = s.receivers.join(QLatin1Char(','));
                auto it = receiversInFull.constFind(key);
                if (it == receiversInFull.constEnd()) {
                    QStringList full;
                    for (const QString &r : s.receivers)
                        full << node(r);
                    it = receiversInFull.insert(key, full);
                }
                s.receivers = *it;
            }
        }
        if (!nodeLongNames.isEmpty()) {
            const QString t = m.transmitter();
            if (nodeLongNames.contains(t)) {
                auto at = transmitterInFull.constFind(t);
                if (at == transmitterInFull.constEnd())
                    at = transmitterInFull.insert(t, texts->add(node(t)));
                // The name offset is read back from the message, so a long name set above is kept.
                m.setTexts(texts, m.nameOffset(), *at);
            }
            if (!m.transmitters().isEmpty())
                for (QString &t : m.transmittersToChange())
                    t = node(t);
        }
        // Appending left room for more; the list is complete now.
        m.signalList.squeeze();
        if (!m.extendedMultiplex().isEmpty()) {
            // One rule a signal, the first the file gives; by signal for lookups.
            QVector<ExtendedMultiplex> &rules = m.extendedMultiplexToChange();
            // The sort must be stable: rules of one signal stay in file order, and unique then
            // keeps the first. Rules for signals 3, 1, 3 become 1, 3, 3 and then 1, 3.
            std::stable_sort(rules.begin(), rules.end(),
                             [](const ExtendedMultiplex &a, const ExtendedMultiplex &b) { return a.signal < b.signal; });
            rules.erase(std::unique(rules.begin(), rules.end(),
                                    [](const ExtendedMultiplex &a, const ExtendedMultiplex &b) {
                                        return a.signal == b.signal;
                                    }),
                        rules.end());
            // Runs after the duplicates are gone, so a dropped rule does not mark its multiplexor.
            // The multiplexor is a position in signalList and must be within it.
            for (const ExtendedMultiplex &e : rules)
                m.signalList[e.multiplexor].selectsBySgMulVal = true;
        }
        const int plain = findPlainMultiplexor(m.signalList);
        // A position above 32767 does not fit the field and is stored as -2, distinct from -1 for
        // none.
        m.plainMultiplexor = plain > std::numeric_limits<int16_t>::max() ? int16_t(-2) : int16_t(plain);
    }
    // Notes follow their messages past the pseudo-messages left out.
    if (!file->notes.isEmpty()) {
        // Maps old positions to new ones: for A, pseudo-message, B it holds 0, -1, 1. A note on B
        // moves from 2 to 1, and one on the pseudo-message gets -1.
        QVector<int> kept(messages.size(), -1);
        int next = 0;
        for (int i = 0; i < messages.size(); ++i)
            if (messages[i].name() != kIndependentSignals)
                kept[i] = next++;
        for (Note &n : file->notes)
            n.message = n.message >= 0 && n.message < kept.size() ? kept[n.message] : -1;
    }
    // Taken over as it is: a copy would hold the list twice at the peak.
    messages.removeIf([](const Message &m) { return m.name() == kIndependentSignals; });
    file->messages = std::move(messages);
}

} // namespace Dbc::detail
