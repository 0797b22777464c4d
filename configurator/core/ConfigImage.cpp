#include "ConfigImage.h"
#include "ImageLayout.h"
#include "IntegerText.h"

#include <cstdint>
#include <optional>

namespace {

// One build: the image grows at its end; the first failure stops it.
class Builder
{
public:
    explicit Builder(ProjectDocuments &d) : docs(d) {}

    QByteArray image;
    QString error;

    // A record of the section, zeroed at the image's end; its base offset.
    int append(ImageLayout::Section s)
    {
        const int base = int(image.size());
        image.append(ImageLayout::recordSize(s), '\0');
        return base;
    }
    void put(ImageLayout::Section s, int base, int field, int32_t v)
    {
        ImageLayout::write(&image, base, ImageLayout::fields(s)[size_t(field)], uint32_t(v));
    }

    bool fail(const QString &text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    // Strict form: invalid text, the empty text included, stops the build.
    std::optional<int32_t> strict(const QString &text)
    {
        const auto v = IntegerText::parse(text);
        if (!v)
            fail(IntegerText::invalidMessage(text));
        return v;
    }

    // A required attribute of a row: missing stops the build.
    std::optional<QString> required(ProjectDocuments::Doc doc, const XmlElement &row, int rowNo, const char *name)
    {
        bool found = false;
        const QString v = row.attribute(QLatin1String(name), &found);
        if (!found) {
            fail(QStringLiteral("The attribute \"%1\" is missing in row %2 of \"%3\".")
                     .arg(QLatin1String(name))
                     .arg(rowNo)
                     .arg(docs.displayName(doc)));
            return std::nullopt;
        }
        return v;
    }

    std::optional<int32_t> requiredInt(ProjectDocuments::Doc doc, const XmlElement &row, int rowNo, const char *name)
    {
        const auto text = required(doc, row, rowNo, name);
        if (!text)
            return std::nullopt;
        return strict(*text);
    }

    // Optional attribute: missing or refused gives the default.
    static int32_t optionalInt(const XmlElement &row, const char *name, int32_t def)
    {
        bool found = false;
        const QString v = row.attribute(QLatin1String(name), &found);
        return found ? IntegerText::toIntDef(v, def) : def;
    }

    static bool yes(const QString &text) { return text.toUpper() == QLatin1String("Y"); }

    bool build();

private:
    ProjectDocuments &docs;
    bool receiveRecord(const XmlElement &row, int rowNo);
    bool sendRecord(const XmlElement &row, int rowNo);
    bool parameterBlock(const XmlElement &parGen);

    uint32_t dataOffset = 0; // running data offset, modulo 256
    uint32_t rxTotal = 0;    // receive data total, modulo 256
    int64_t rxCount = 0, txCount = 0, timerCount = 0;
};

bool Builder::receiveRecord(const XmlElement &row, int rowNo)
{
    using D = ProjectDocuments;
    const auto dataPage = requiredInt(D::Receive, row, rowNo, "DataPage");
    if (!dataPage)
        return false;
    const auto pgn = requiredInt(D::Receive, row, rowNo, "PGN");
    if (!pgn)
        return false;
    const auto saText = required(D::Receive, row, rowNo, "SA");
    if (!saText)
        return false;
    const bool transport = yes(row.attribute(QStringLiteral("TP")));
    int32_t sa = 0xFF;
    // The receive editor lets a transport row keep an empty source address:
    // the gateway then takes the message from any sender (0xFF).
    if (!(transport && saText->trimmed().isEmpty())) {
        const auto v = strict(*saText);
        if (!v)
            return false;
        sa = *v;
    }
    int32_t start = 0, length = 8;
    if (transport) {
        start = optionalInt(row, "TP_Start", 0);
        length = optionalInt(row, "TP_NByte", 0);
    }
    const auto del = required(D::Receive, row, rowNo, "Delete");
    if (!del)
        return false;
    const int32_t flags = (yes(*del) ? 1 : 0) | (yes(row.attribute(QStringLiteral("OnRequest"))) ? 2 : 0);

    using namespace ImageLayout;
    const int base = append(ReceiveRecord);
    put(ReceiveRecord, base, RxDataPage, *dataPage);
    put(ReceiveRecord, base, RxPgn, *pgn);
    put(ReceiveRecord, base, RxSa, sa);
    put(ReceiveRecord, base, RxTp, transport ? 1 : 0);
    put(ReceiveRecord, base, RxTpStart, start);
    put(ReceiveRecord, base, RxTpNByte, length);
    put(ReceiveRecord, base, RxDataOffset, int32_t(dataOffset));
    dataOffset = (dataOffset + uint32_t(length)) & 0xFF;
    rxTotal = (rxTotal + uint32_t(length)) & 0xFF;
    put(ReceiveRecord, base, RxDelete, flags & 1);
    put(ReceiveRecord, base, RxOnRequest, (flags >> 1) & 1);
    put(ReceiveRecord, base, RxOnReqTime, optionalInt(row, "OnReq_Time", 0));
    return true;
}

bool Builder::sendRecord(const XmlElement &row, int rowNo)
{
    using D = ProjectDocuments;
    const auto priority = requiredInt(D::Send, row, rowNo, "Priority");
    if (!priority)
        return false;
    const auto dataPage = requiredInt(D::Send, row, rowNo, "DataPage");
    if (!dataPage)
        return false;
    const auto pgn = requiredInt(D::Send, row, rowNo, "PGN");
    if (!pgn)
        return false;
    const auto sa = requiredInt(D::Send, row, rowNo, "SA");
    if (!sa)
        return false;
    using namespace ImageLayout;
    const int base = append(SendRecord);
    put(SendRecord, base, TxPriority, *priority);
    put(SendRecord, base, TxDataPage, *dataPage);
    put(SendRecord, base, TxPgn, *pgn);
    put(SendRecord, base, TxSa, *sa);
    put(SendRecord, base, TxTt, optionalInt(row, "TT", 0));
    return true;
}

bool Builder::parameterBlock(const XmlElement &parGen)
{
    // A named value is the text of the first child of that name.
    auto value = [&](const char *name, bool isRequired, std::optional<int32_t> *out) {
        const XmlElement *e = parGen.find(QLatin1String(name));
        if (!e) {
            if (isRequired)
                return fail(QStringLiteral("The element \"%1\" is missing in \"%2\".")
                                .arg(QLatin1String(name), docs.displayName(ProjectDocuments::ParGen)));
            *out = 0;
            return true;
        }
        if (!isRequired) {
            *out = IntegerText::toIntDef(e->text, 0);
            return true;
        }
        *out = strict(e->text);
        return out->has_value();
    };
    using namespace ImageLayout;
    // The fields read from pargen.xml, in the order their absence is reported;
    // the rest of the block is counted from the other documents.
    struct Named {
        int field;
        bool required;
    };
    static const Named named[] = {{PCanBaud, true},    {PCanType, true},         {PCanSendData, true},
                                  {PCanDelaySend, true}, {PCanTimeOut, true},    {PCanPeer, true},
                                  {PProfiId, true},    {PProfiBaud, true},       {PProfiModule, true},
                                  {PFilterFeca, false}, {PTimeOutFeca, false},   {PProfiSendJ1939, false}};
    const int base = append(Parameters);
    for (const Named &n : named) {
        std::optional<int32_t> v;
        if (!value(fields(Parameters)[size_t(n.field)].name, n.required, &v))
            return false;
        put(Parameters, base, n.field, *v);
    }
    put(Parameters, base, PReceiveDataTotal, int32_t(rxTotal));
    put(Parameters, base, PSendDataTotal, int32_t((8 * txCount) & 0xFF));
    put(Parameters, base, PReceiveCount, int32_t(rxCount & 0xFF));
    put(Parameters, base, PSendCount, int32_t(txCount & 0xFF));
    put(Parameters, base, PTimerCount, int32_t(timerCount & 0xFF));
    return true;
}

bool Builder::build()
{
    using D = ProjectDocuments;
    using namespace ImageLayout;
    append(Header);
    put(Header, 0, ReceiveOffset, kHeaderSize);

    const XmlElement *rx = nullptr;
    if (!docs.get(D::Receive, &rx, &error))
        return false;
    if (rx) {
        rxCount = int64_t(rx->children.size());
        int rowNo = 0;
        for (const XmlElement &row : rx->children)
            if (!receiveRecord(row, ++rowNo))
                return false;
    }
    put(Header, 0, SendOffset, int32_t(image.size()));

    const XmlElement *tx = nullptr;
    if (!docs.get(D::Send, &tx, &error))
        return false;
    if (tx) {
        txCount = int64_t(tx->children.size());
        int rowNo = 0;
        for (const XmlElement &row : tx->children)
            if (!sendRecord(row, ++rowNo))
                return false;
    }

    const XmlElement *timers = nullptr;
    if (!docs.get(D::Timers, &timers, &error))
        return false;
    if (timers)
        timerCount = int64_t(timers->children.size());
    put(Header, 0, ParametersOffset, int32_t(image.size()));

    const XmlElement *parGen = nullptr;
    if (!docs.get(D::ParGen, &parGen, &error))
        return false;
    if (parGen && !parameterBlock(*parGen))
        return false;
    put(Header, 0, TimersOffset, int32_t(image.size()));

    if (timers) {
        for (const XmlElement &t : timers->children) {
            const auto v = strict(t.text);
            if (!v)
                return false;
            put(Timer, append(Timer), TimerInterval, *v);
        }
    }

    if (image.size() > ConfigImage::kMaxImageSize)
        return fail(QStringLiteral("Error!! The configuration image has %1 bytes; the device holds at most %2 bytes.")
                        .arg(image.size())
                        .arg(ConfigImage::kMaxImageSize));
    return true;
}

} // namespace

namespace ConfigImage {
QString bankFilePath(const Workspace &ws)
{
    return ws.ProjectDir + Workspace::sep() + QStringLiteral("bin") + Workspace::sep() + QStringLiteral("bank.bin");
}
} // namespace ConfigImage

bool BuildConfigurationImage(ProjectDocuments &docs, QByteArray *image, QString *error)
{
    Builder b(docs);
    const bool ok = b.build();
    if (ok) {
        *image = b.image;
    } else {
        image->clear();
        if (error)
            *error = b.error;
    }
    return ok;
}

bool BuildConfigurationImage(const Workspace &ws, QByteArray *image, QString *error)
{
    ProjectDocuments docs(ws);
    return BuildConfigurationImage(docs, image, error);
}

bool BuildConfigurationImage(const XmlElement *parGen, const XmlElement *receive, const XmlElement *send,
                             const XmlElement *timers, QByteArray *image, QString *error)
{
    ProjectDocuments docs(parGen, receive, send, timers);
    return BuildConfigurationImage(docs, image, error);
}

bool WriteConfigurationFile(const Workspace &ws, const QByteArray &image, QString *error)
{
    if (ws.ProjectDir.isEmpty()) {
        if (error)
            *error = QStringLiteral("Project not valid");
        return false;
    }
    return ProjectDoc::writeFileAtomic(ConfigImage::bankFilePath(ws), image, error);
}
