#include "ProjectSize.h"
#include "IntegerText.h"

#include <cstdint>

namespace ProjectSizeText {
QString moduleTooLong()
{
    return QStringLiteral("Error!! Is not possible to create a module greater of 64 byte. "
                          "Please, uncheck the \"Module for every J1939 Frame\" option");
}
QString tooManyModules()
{
    return QStringLiteral("Error!! Is not possible to create more of 61 modules. "
                          "Please, uncheck the \"Module for every J1939 Frame\" option");
}
QString tooManyBytes() { return QStringLiteral("Error!! The project use more of 244 byte."); }
} // namespace ProjectSizeText

namespace {

// pargen.xml check boxes: any text other than "0" is on; a missing element is off.
bool optionOn(const XmlElement *parGen, const char *name)
{
    if (!parGen)
        return false;
    const XmlElement *e = parGen->find(QLatin1String(name));
    return e && e->text != QLatin1String("0");
}

QString tpOf(const XmlElement &row)
{
    bool found = false;
    const QString tp = row.attribute(QStringLiteral("TP"), &found);
    return found ? tp : QStringLiteral("N");
}

int64_t nByteOf(const XmlElement &row)
{
    return IntegerText::toIntDef(row.attribute(QStringLiteral("TP_NByte")), 0);
}

bool fail(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return false;
}

} // namespace

bool CheckProjectSize(ProjectDocuments &docs, QString *message)
{
    const XmlElement *parGen = nullptr;
    if (!docs.get(ProjectDocuments::ParGen, &parGen, message))
        return false;
    const bool perFrameModules = optionOn(parGen, "Profi_Module");
    const bool sendOverProfibus = optionOn(parGen, "Profi_Send_J1939");

    // Each document is read only when a test needs it, in the order of the tests.
    if (perFrameModules) {
        int64_t nRx = 0;
        const XmlElement *rx = nullptr;
        if (!docs.get(ProjectDocuments::Receive, &rx, message))
            return false;
        if (rx) {
            nRx = int64_t(rx->children.size());
            for (const XmlElement &row : rx->children)
                if (tpOf(row).toUpper() == QLatin1String("Y") && nByteOf(row) > 64)
                    return fail(message, ProjectSizeText::moduleTooLong());
        }
        const XmlElement *tx = nullptr;
        if (!docs.get(ProjectDocuments::Send, &tx, message))
            return false;
        const int64_t nTx = tx ? int64_t(tx->children.size()) : 0;
        if (sendOverProfibus && nTx + nRx + 2 > 61)
            return fail(message, ProjectSizeText::tooManyModules());
    }

    if (sendOverProfibus) {
        const XmlElement *tx = nullptr;
        if (!docs.get(ProjectDocuments::Send, &tx, message))
            return false;
        const int64_t nTx = tx ? int64_t(tx->children.size()) : 0;
        const int64_t txBytes = (nTx + 7) / 8;
        if (txBytes == 0)
            return true;
        int64_t rxBytes = 0;
        const XmlElement *rx = nullptr;
        if (!docs.get(ProjectDocuments::Receive, &rx, message))
            return false;
        if (rx) {
            // Here the flag is compared exactly, without upper-casing.
            for (const XmlElement &row : rx->children)
                rxBytes += tpOf(row) == QLatin1String("Y") ? nByteOf(row) : 8;
        }
        if (rxBytes + txBytes > 244)
            return fail(message, ProjectSizeText::tooManyBytes());
    }
    return true;
}

bool CheckProjectSize(const Workspace &ws, QString *message)
{
    ProjectDocuments docs(ws);
    return CheckProjectSize(docs, message);
}
