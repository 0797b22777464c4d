#include "ScanRows.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "PargenDoc.h"
#include "PgnCatalogue.h"
#include "TransportSessions.h"

namespace BusScan {

namespace {

QString plural(int64_t n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

int bitRateOfText(const QString &text)
{
    QString t = text.trimmed().toUpper();
    if (t.endsWith(QLatin1String("BIT/S")))
        t.chop(5);
    else if (t.endsWith(QLatin1String("BPS")))
        t.chop(3);
    t = t.trimmed();
    int factor = 1;
    if (t.endsWith(QLatin1Char('K'))) {
        factor = 1000;
        t.chop(1);
    } else if (t.endsWith(QLatin1Char('M'))) {
        factor = 1000000;
        t.chop(1);
    }
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || v <= 0 || v * factor > 10000000.0)
        return 0;
    return int(v * factor + 0.5);
}

QString bitRateText(int bitsPerSecond)
{
    if (bitsPerSecond > 0 && bitsPerSecond % 1000 == 0)
        return QString::number(bitsPerSecond / 1000) + QLatin1Char('K');
    return QString::number(bitsPerSecond);
}

int projectBitRate(const QString &parGenPath, QString *note)
{
    if (parGenPath.isEmpty() || !ProjectDoc::exists(parGenPath))
        return bitRateOfText(PargenDoc::canBaudRates().value(PargenDoc::defaults().canBaud));
    XmlElement root;
    QString error;
    PargenSettings s = PargenDoc::defaults();
    if (!ProjectDoc::load(parGenPath, root, &error) || (!PargenDoc::load(root, &s, &error) && s.canBaud < 0)) {
        if (note)
            *note = QStringLiteral("The communication settings could not be read (%1); %2 is assumed.")
                        .arg(error, bitRateText(kDefaultBitRate));
        return kDefaultBitRate;
    }
    if (s.canBaud < 0 || s.canBaud >= PargenDoc::canBaudRates().size()) {
        if (note)
            *note = QStringLiteral("The communication settings choose no J1939 baud rate; %1 is assumed.")
                        .arg(bitRateText(kDefaultBitRate));
        return kDefaultBitRate;
    }
    return bitRateOfText(PargenDoc::canBaudRates()[s.canBaud]);
}

QString rowLabel(const Capture::ScanRow &row)
{
    const J1939::PgnInfo *info = J1939::findPgn(row.dataPage, row.pgn);
    QString text = J1939::pgnText(row.pgn);
    if (row.dataPage)
        text += QStringLiteral(", data page 1");
    if (info)
        text = info->acronym + QStringLiteral(" (") + text + QLatin1Char(')');
    return text + QStringLiteral(" from ") + QString::number(row.sourceAddress);
}

bool receiveRows(const QVector<Capture::ScanRow> &chosen, QVector<AddRows::ReceiveRow> *rows, QString *message)
{
    QVector<AddRows::ReceiveRow> out;
    QStringList refused;
    for (const Capture::ScanRow &r : chosen) {
        AddRows::ReceiveRow row;
        row.dataPage = r.dataPage;
        row.pgn = r.pgn;
        // A group seen only in broken transfers still has its announced size.
        row.length = qMax(1, r.length);
        const bool transport = row.length > 8;
        if (r.sourceAddress >= 0 && r.sourceAddress <= AddRows::kHighestReceiveAddress)
            row.sourceAddress = QString::number(r.sourceAddress);
        else if (!transport)
            refused << rowLabel(r);
        const J1939::PgnInfo *info = J1939::findPgn(r.dataPage, r.pgn);
        row.mnemonic = info ? info->acronym : QString();
        row.label = rowLabel(r);
        out << row;
    }
    if (!refused.isEmpty()) {
        if (message)
            *message = QStringLiteral("Nothing was added: a single-frame receive row needs a source address "
                                      "between 0 and %1. Not possible for: %2.")
                           .arg(AddRows::kHighestReceiveAddress)
                           .arg(refused.join(QLatin1String(", ")));
        return false;
    }
    *rows = out;
    return true;
}

void markOnRequest(QVector<AddRows::ReceiveRow> *rows, const QVector<Capture::ScanRow> &chosen,
                   const Requests &requests)
{
    for (int i = 0; i < rows->size() && i < chosen.size(); ++i) {
        const Capture::ScanRow &r = chosen[i];
        const int asked = requests.value(r.pgn | (uint32_t(r.dataPage ? 1 : 0) << 16), 0);
        if (asked > 0 && r.count <= asked)
            (*rows)[i].onRequest = true;
    }
}

bool buildRequest(const QString &pgnText, const QString &sourceText, Request *request, QString *message)
{
    const auto pgn = IntegerText::parse(pgnText);
    if (!pgn || *pgn < 0 || *pgn > 0x1FFFF) {
        *message = QStringLiteral("The PGN to request must be between 0x0000 and 0x1FFFF (data page 1 as 0x1xxxx).");
        return false;
    }
    const auto sa = IntegerText::parse(sourceText);
    if (!sa || *sa < 0 || *sa > 253) {
        *message = QStringLiteral("The source address of the request must be between 0 and 253.");
        return false;
    }
    request->id = J1939::encode(6, 0, J1939::kPgnRequest, 0xFF, *sa);
    const uint32_t p = uint32_t(*pgn);
    request->data = QByteArray(3, '\0');
    request->data[0] = char(p & 0xFF);
    request->data[1] = char((p >> 8) & 0xFF);
    request->data[2] = char((p >> 16) & 0xFF);
    request->pgn = p;
    request->sourceAddress = int(*sa);
    return true;
}

QString readSummary(const QString &fileName, Capture::Format format, const Capture::ReadStats &s)
{
    const bool blf = format == Capture::Format::VectorBlf;
    const bool mf4 = format == Capture::Format::Mf4; // records, faults at byte offsets as in BLF
    QString formatText = Capture::formatName(format);
    if (s.compressed)
        formatText += QStringLiteral(" (gzip)");
    QString text = QStringLiteral("%1: %2, %3, %4.\n")
                       .arg(fileName, formatText, blf   ? plural(s.lines, "object", "objects")
                            : mf4 ? plural(s.lines, "record", "records")
                                  : plural(s.lines, "line", "lines"),
                            plural(s.frames, "J1939 frame", "J1939 frames"));
    text += QStringLiteral("Skipped: %1, %2, %3, %4, %5.\n")
                .arg(plural(s.skipped.error, "error frame", "error frames"),
                     plural(s.skipped.remote, "remote frame", "remote frames"),
                     plural(s.skipped.standard, "11-bit frame", "11-bit frames"),
                     plural(s.skipped.extendedDataPage, "extended data page frame", "extended data page frames"),
                     plural(s.skipped.fd, "CAN FD frame", "CAN FD frames"));
    if (blf)
        text += QStringLiteral("Other objects: %1.\n").arg(s.otherObjects);
    if (mf4)
        text += QStringLiteral("Records of other groups: %1.\n").arg(s.otherObjects);
    if (s.untimed > 0)
        text += QStringLiteral("Without timestamps: %1 (counts only, no intervals).\n")
                    .arg(plural(s.untimed, "frame", "frames"));
    if (s.beyondChannels > 0)
        text += QStringLiteral("Beyond the %1 buses one file may name: %2 (left out%3).\n")
                    .arg(Capture::CaptureReader::kMaxChannels)
                    .arg(plural(s.beyondChannels, "frame", "frames"),
                         s.firstBeyondChannels >= 0 ? QStringLiteral(", the first on line %1").arg(s.firstBeyondChannels)
                                                    : QString());
    const QString what = blf   ? QStringLiteral("Unreadable objects")
                         : mf4 ? QStringLiteral("Unreadable blocks and records")
                               : QStringLiteral("Unreadable lines");
    if (s.unreadable == 0)
        return text + what + QStringLiteral(": 0.");
    QStringList numbers;
    for (int64_t l : s.firstUnreadable)
        numbers << QString::number(l);
    QString where = blf || mf4 ? QStringLiteral("at %1 %2").arg(QLatin1String(s.firstUnreadable.size() == 1 ? "byte" : "bytes"),
                                                         numbers.join(QLatin1String(", ")))
                        : QStringLiteral("%1 %2").arg(QLatin1String(s.unreadable == 1 ? "line" : "lines"),
                                                      numbers.join(QLatin1String(", ")));
    const int64_t more = s.unreadable - s.firstUnreadable.size();
    if (more > 0)
        where += QStringLiteral(" and %1 more").arg(more);
    if (s.firstUnreadable.isEmpty())
        where = QStringLiteral("on buses past the %1 kept").arg(Capture::CaptureReader::kMaxChannels);
    return text + what + QStringLiteral(": %1 (%2).").arg(s.unreadable).arg(where);
}

QString transportSummary(int64_t unannounced, int64_t dropped, const QVector<Capture::ScanRow> &rows)
{
    QString text = QStringLiteral("Transport data without an announcement: %1")
                       .arg(plural(unannounced, "packet", "packets"));
    QStringList where;
    int withSome = 0;
    for (const Capture::ScanRow &r : rows)
        if (r.unannounced > 0 && ++withSome <= 5)
            where << QStringLiteral("%1 after %2").arg(r.unannounced).arg(rowLabel(r));
    if (withSome > 5)
        where << QStringLiteral("...");
    if (!where.isEmpty())
        text += QStringLiteral(" (%1)").arg(where.join(QLatin1String(", ")));
    text += QStringLiteral(".\n");
    if (dropped > 0)
        text += QStringLiteral("Transfers given up with more than %1 open at once: %2.\n")
                    .arg(Capture::TransportSessions::kMaxOpenSessions)
                    .arg(dropped);
    return text;
}

} // namespace BusScan
