#include "DbcImport.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "ReceiveFrames.h"
#include "SendFrames.h"

namespace DbcImport {

int highestAddress(Table table)
{
    return table == Table::Receive ? AddRows::kHighestReceiveAddress : AddRows::kHighestSendAddress;
}

QString tableName(Table table)
{
    return table == Table::Receive ? QStringLiteral("receive") : QStringLiteral("send");
}

namespace {

// Empty text is allowed only where the table allows it: a receive row over
// the transport protocol may leave the sender open.
bool emptyAllowed(Table table, int length)
{
    return table == Table::Receive && length > 8;
}

bool collect(Table table, const Dbc::File &file, const QVector<Pick> &picks, QVector<int> *addresses,
             QString *message)
{
    QStringList notJ1939, badAddress;
    for (const Pick &p : picks) {
        const Dbc::Message &m = file.messages.at(p.message);
        if (!notJ1939Reason(m).isEmpty()) {
            notJ1939 << label(m);
            continue;
        }
        if (!addressProblem(table, p.sourceAddress, m.length).isEmpty()) {
            const QString text = p.sourceAddress.trimmed();
            badAddress << label(m) + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("empty") : text);
            continue;
        }
        const QString text = p.sourceAddress.trimmed();
        *addresses << (text.isEmpty() ? -1 : IntegerText::parse(text).value_or(-1));
    }
    if (!notJ1939.isEmpty()) {
        *message = QStringLiteral("Nothing was added: messages with an 11-bit identifier or the extended data page "
                                  "are not J1939. Not added: %1.")
                       .arg(notJ1939.join(QLatin1String(", ")));
        return false;
    }
    if (!badAddress.isEmpty()) {
        *message = QStringLiteral("Nothing was added: a %1 row takes a source address from 0 to %2. "
                                  "Set one for: %3.")
                       .arg(tableName(table))
                       .arg(highestAddress(table))
                       .arg(badAddress.join(QLatin1String(", ")));
        return false;
    }
    return true;
}

} // namespace

QString identifierText(const Dbc::Message &m)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(m.id, m.extended ? 8 : 3, 16, QLatin1Char('0')).toUpper();
}

QString notJ1939Reason(const Dbc::Message &m)
{
    if (!m.extended)
        return QStringLiteral("11-bit identifier: not J1939");
    if (m.j1939().extendedDataPage)
        return QStringLiteral("Extended data page set: not J1939");
    return QString();
}

QString initialSourceAddress(const Dbc::Message &m)
{
    return m.extended ? QString::number(m.j1939().source) : QString();
}

QString lengthProblem(Table table, const Dbc::Message &m)
{
    if (table == Table::Send && m.length > 8)
        return QStringLiteral("%1 bytes: a send row carries 8, so it cannot be added").arg(m.length);
    return QString();
}

QString addressProblem(Table table, const QString &sourceAddress, int length)
{
    const QString text = sourceAddress.trimmed();
    const int high = highestAddress(table);
    if (text.isEmpty())
        return emptyAllowed(table, length) ? QString()
                                           : QStringLiteral("no source address: set one from 0 to %1").arg(high);
    const auto v = IntegerText::parse(text);
    if (!v || *v < 0 || *v > high)
        return QStringLiteral("%1 does not fit a %2 row (0 to %3): set another%4")
            .arg(text, tableName(table))
            .arg(high)
            .arg(emptyAllowed(table, length) ? QStringLiteral(" or leave it empty") : QString());
    return QString();
}

namespace {

// "A, B, C and 12 more": a message may hold thousands.
QString someNames(const QStringList &names)
{
    constexpr int kShown = 3;
    if (names.size() <= kShown + 1)
        return names.join(QLatin1String(", "));
    return QStringList(names.mid(0, kShown)).join(QLatin1String(", ")) +
           QStringLiteral(" and %1 more").arg(names.size() - kShown);
}

} // namespace

QString signalNote(const Dbc::Message &m)
{
    QStringList outside, beyond;
    for (const Dbc::Signal &s : m.signalList) {
        if (s.outsideMessage)
            outside << s.name;
        if (!s.beyondRange)
            continue;
        QStringList which;
        if (s.beyondRange & Dbc::Signal::BeyondFactor)
            which << QStringLiteral("factor");
        if (s.beyondRange & Dbc::Signal::BeyondOffset)
            which << QStringLiteral("offset");
        if (s.beyondRange & Dbc::Signal::BeyondMinimum)
            which << QStringLiteral("minimum");
        if (s.beyondRange & Dbc::Signal::BeyondMaximum)
            which << QStringLiteral("maximum");
        beyond << s.name + QLatin1Char(' ') + which.join(QLatin1Char('/'));
    }
    QStringList parts;
    if (!outside.isEmpty())
        parts << QStringLiteral("Not carried, outside the %1 bytes: %2").arg(m.length).arg(someNames(outside));
    if (!beyond.isEmpty())
        parts << QStringLiteral("Numbers beyond range, read as the nearest: %1").arg(someNames(beyond));
    return parts.join(QLatin1String(". "));
}

QHash<int, QString> readerNotes(const Dbc::File &file)
{
    QHash<int, QString> notes;
    for (const Dbc::Note &n : file.notes) {
        if (n.message < 0)
            continue;
        QString &text = notes[n.message];
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + n.lineText();
    }
    return notes;
}

QString fileNotes(const Dbc::File &file, int shown)
{
    QStringList lines;
    int more = 0;
    for (const Dbc::Note &n : file.notes) {
        if (n.message >= 0)
            continue;
        if (lines.size() < shown)
            lines << QStringLiteral("Note: ") + n.lineText();
        else
            ++more;
    }
    if (more > 0)
        lines << QStringLiteral("and %1 more notes").arg(more);
    return lines.join(QLatin1Char('\n'));
}

QString label(const Dbc::Message &m)
{
    const QString pgn = m.extended ? J1939::pgnText(m.j1939().pgn) : identifierText(m);
    return m.name() + QStringLiteral(" (") + pgn + QLatin1Char(')');
}

bool receiveRows(const Dbc::File &file, const QVector<Pick> &picks, QVector<AddRows::ReceiveRow> *rows,
                 QString *message)
{
    rows->clear();
    QVector<int> addresses;
    if (!collect(Table::Receive, file, picks, &addresses, message))
        return false;
    for (int i = 0; i < picks.size(); ++i) {
        const Dbc::Message &m = file.messages.at(picks[i].message);
        AddRows::ReceiveRow row;
        row.dataPage = m.j1939().dataPage;
        row.pgn = m.j1939().pgn;
        row.sourceAddress = addresses[i] < 0 ? QString() : QString::number(addresses[i]);
        row.length = m.length;
        row.mnemonic = m.name();
        row.label = label(m);
        *rows << row;
    }
    return true;
}

bool sendRows(const Dbc::File &file, const QVector<Pick> &picks, QVector<AddRows::SendRow> *rows, QString *message)
{
    rows->clear();
    QVector<int> addresses;
    if (!collect(Table::Send, file, picks, &addresses, message))
        return false;
    QStringList tooLong;
    for (const Pick &p : picks)
        if (!lengthProblem(Table::Send, file.messages.at(p.message)).isEmpty())
            tooLong << QStringLiteral("%1: %2 bytes").arg(label(file.messages.at(p.message)))
                           .arg(file.messages.at(p.message).length);
    if (!tooLong.isEmpty()) {
        *message = QStringLiteral("Nothing was added: a send row carries 8 bytes. Too long: %1.")
                       .arg(tooLong.join(QLatin1String(", ")));
        return false;
    }
    for (int i = 0; i < picks.size(); ++i) {
        const Dbc::Message &m = file.messages.at(picks[i].message);
        AddRows::SendRow row;
        row.priority = m.j1939().priority;
        row.dataPage = m.j1939().dataPage;
        row.pgn = m.j1939().pgn;
        row.sourceAddress = QString::number(addresses[i]);
        // When it is sent is the user's choice; a DBC file does not say it in
        // the table's terms.
        row.mnemonic = m.name();
        row.label = label(m);
        *rows << row;
    }
    return true;
}

bool anyRowFrom(const Dbc::File &file, Table table, const EditorTable &cells)
{
    const bool receive = table == Table::Receive;
    const int dpColumn = receive ? int(ReceiveFrames::DataPage) : int(SendFrames::DataPage);
    const int pgnColumn = receive ? int(ReceiveFrames::PGN) : int(SendFrames::PGN);
    const int n = EditorTables::listLength(cells, receive ? int(ReceiveFrames::DataPage) : int(SendFrames::Priority));
    for (int r = 0; r < n; ++r) {
        const int dp = EditorTables::value(cells[r].value(dpColumn));
        const int pgn = EditorTables::value(cells[r].value(pgnColumn));
        if (pgn < 0)
            continue;
        for (const Dbc::Message &m : file.messages)
            if (m.extended && !m.j1939().extendedDataPage && m.j1939().dataPage == (dp == 1 ? 1 : 0)
                && J1939::normalisePgn(m.j1939().pgn) == J1939::normalisePgn(uint32_t(pgn)))
                return true;
    }
    return false;
}

bool looksLikeDbc(const QByteArray &bytes)
{
    static const char *const keywords[] = {"VERSION", "NS_", "BS_", "BU_", "BO_", "SG_", "CM_", "BA_DEF_", "BA_",
                                           "VAL_", "VAL_TABLE_", "EV_", "SIG_VALTYPE_", "BO_TX_BU_"};
    // The first lines tell; a DBC file begins with its header.
    const QByteArray head = bytes.left(256 * 1024);
    for (const QByteArray &raw : head.split('\n')) {
        const QByteArray line = raw.trimmed();
        for (const char *k : keywords) {
            const int n = int(qstrlen(k));
            if (line.startsWith(k) && (line.size() == n || line[n] == ' ' || line[n] == ':' || line[n] == '\t'))
                return true;
        }
    }
    return false;
}

QString fileProblem(const QString &shownPath, const QByteArray &bytes, const QString &readError, const Dbc::File &file)
{
    if (!readError.isEmpty()) {
        if (!bytes.isEmpty() && !looksLikeDbc(bytes))
            return QStringLiteral("%1: not a DBC file (no line begins with a DBC keyword such as VERSION, BU_ or BO_)")
                .arg(shownPath);
        return readError;
    }
    if (file.messages.isEmpty())
        return QStringLiteral("%1: the file holds no messages").arg(shownPath);
    return QString();
}

} // namespace DbcImport
