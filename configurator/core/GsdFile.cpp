#include "GsdFile.h"
#include "OutputFile.h"
#include "IntegerText.h"

#include <QStringList>

int64_t GsdModuleSummary::inputLength() const
{
    int64_t sum = 0;
    for (int64_t l : receiveLengths)
        sum += l;
    return sum + statusBytes;
}

int64_t GsdModuleSummary::outputLength() const
{
    return 8 * T + statusBytes;
}

namespace {

// The two options read as the number 1; anything else is off.
bool optionIsOne(const XmlElement *parGen, const char *name)
{
    if (!parGen)
        return false;
    const XmlElement *e = parGen->find(QLatin1String(name));
    return e && IntegerText::parse(e->text).value_or(0) == 1;
}

int64_t modulesFor(int64_t bytes)
{
    return bytes > 0 ? (bytes + 63) / 64 : 0;
}

QString frameName(const char *kind, int row, const QStringList &mnemonics)
{
    QString s = QStringLiteral("The %1 frame in row %2").arg(QLatin1String(kind)).arg(row);
    const QString m = row - 1 < mnemonics.size() ? mnemonics.at(row - 1).trimmed() : QString();
    if (!m.isEmpty())
        s += QStringLiteral(" (\"%1\")").arg(m);
    return s;
}

QByteArray hex2(int64_t v)
{
    return QByteArray::number(qulonglong(v), 16).toUpper().rightJustified(2, '0');
}

} // namespace

bool CollectGsdModules(ProjectDocuments &docs, GsdModuleSummary *s, QString *error)
{
    *s = GsdModuleSummary();
    const XmlElement *parGen = nullptr;
    if (!docs.get(ProjectDocuments::ParGen, &parGen, error))
        return false;
    s->perFrameModules = optionIsOne(parGen, "Profi_Module");
    s->sendByProfibus = optionIsOne(parGen, "Profi_Send_J1939");

    const XmlElement *rx = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &rx, error))
        return false;
    if (rx) {
        s->R = int64_t(rx->children.size());
        for (const XmlElement &row : rx->children) {
            bool found = false;
            const QString tp = row.attribute(QStringLiteral("TP"), &found);
            const int64_t len = found && tp.toUpper() == QLatin1String("Y")
                ? IntegerText::parse(row.attribute(QStringLiteral("TP_NByte"))).value_or(0)
                : 8;
            s->receiveLengths.append(len);
            s->receiveMnemonics.append(row.attribute(QStringLiteral("Mnemonic")));
            s->inputBytes += len;
        }
    }

    const XmlElement *tx = nullptr;
    if (!docs.get(ProjectDocuments::Send, &tx, error))
        return false;
    if (tx) {
        s->T = int64_t(tx->children.size());
        for (const XmlElement &row : tx->children)
            s->sendMnemonics.append(row.attribute(QStringLiteral("Mnemonic")));
    }
    s->outputBytes = 8 * s->T;
    s->statusBytes = s->sendByProfibus ? (s->T + 7) / 8 : 0;

    if (s->perFrameModules) {
        s->inputModules = s->R;
        s->outputModules = s->T;
    } else {
        s->inputBytes += s->statusBytes;
        s->outputBytes += s->statusBytes;
        s->inputModules = modulesFor(s->inputBytes);
        s->outputModules = modulesFor(s->outputBytes);
    }
    return true;
}

bool CollectGsdModules(const Workspace &ws, GsdModuleSummary *summary, QString *error)
{
    ProjectDocuments docs(ws);
    return CollectGsdModules(docs, summary, error);
}

bool ListGsdModules(const GsdModuleSummary &s, QList<GsdModule> *modules, QString *error)
{
    modules->clear();
    auto refuse = [&](const QString &what, int64_t length) {
        if (error)
            *error = QStringLiteral("Error!! %1 would give a module of %2 bytes; a module holds 1 to 64 bytes. "
                                    "No GSD file was written.")
                         .arg(what, QString::number(length));
        modules->clear();
        return false;
    };
    auto add = [&](bool input, int64_t length, GsdModule::Source source, int row, int64_t offset) {
        GsdModule m;
        m.input = input;
        m.length = length;
        m.number = int(modules->size()) + 1;
        m.source = source;
        m.row = row;
        m.offset = offset;
        modules->append(m);
    };

    if (s.perFrameModules) {
        int64_t offset = 0;
        for (int i = 0; i < s.receiveLengths.size(); ++i) {
            const int64_t len = s.receiveLengths.at(i);
            if (len < 1 || len > 64)
                return refuse(frameName("receive", i + 1, s.receiveMnemonics), len);
            add(true, len, GsdModule::ReceiveFrame, i + 1, offset);
            offset += len;
        }
        // The length byte cannot express 0: no status module without send frames.
        if (s.statusBytes > 0) {
            if (s.statusBytes > 64)
                return refuse(QStringLiteral("The input status of the send frames"), s.statusBytes);
            add(true, s.statusBytes, GsdModule::InputStatus, 0, offset);
        }
        for (int64_t i = 0; i < s.T; ++i)
            add(false, 8, GsdModule::SendFrame, int(i + 1), 8 * i);
        if (s.statusBytes > 0)
            add(false, s.statusBytes, GsdModule::OutputStatus, 0, 8 * s.T);
        return true;
    }

    // Block modules. A length outside 0 to 1785 comes only from a hand-written
    // document: a negative one would shift every later frame, and no J1939
    // message is longer.
    for (int i = 0; i < s.receiveLengths.size(); ++i) {
        const int64_t len = s.receiveLengths.at(i);
        if (len < 0 || len > 1785) {
            if (error)
                *error = QStringLiteral("Error!! %1 takes %2 bytes; a J1939 message carries 0 to 1785 bytes. "
                                        "No GSD file was written.")
                             .arg(frameName("receive", i + 1, s.receiveMnemonics), QString::number(len));
            return false;
        }
    }
    for (int64_t i = 0; i < s.inputModules; ++i)
        add(true, i + 1 < s.inputModules ? 64 : s.inputBytes - 64 * (s.inputModules - 1), GsdModule::InputBlock, 0,
            64 * i);
    for (int64_t i = 0; i < s.outputModules; ++i)
        add(false, i + 1 < s.outputModules ? 64 : s.outputBytes - 64 * (s.outputModules - 1), GsdModule::OutputBlock,
            0, 64 * i);
    return true;
}

namespace {

QString framed(const QString &content)
{
    return QStringLiteral(";*") + content.leftJustified(82, QLatin1Char(' '), true) + QStringLiteral("*");
}

QString rule(QChar c, int total) // ";" then c up to total characters
{
    return QStringLiteral(";") + QString(total - 1, c);
}

QString titled(const char *title, int total) // ";==== Title " then "=" up to total
{
    const QString head = QStringLiteral(";==== ") + QLatin1String(title) + QStringLiteral(" ");
    return head + QString(total - int(head.size()), QLatin1Char('='));
}

void section(QStringList &l, const char *title, int total)
{
    l << rule(QLatin1Char('='), total) << titled(title, total) << rule(QLatin1Char('='), total);
}

// The parts of the file that are the same for every project, made once:
// the file is written line by line, and those lines are most of it.
struct FixedText {
    QByteArray head;        // up to the module counts
    QByteArray middle;      // from the counts to the first module
    QByteArray beforeSlots; // from the last module to the first slot
    QByteArray tail;        // after the last slot
};

void appendLines(QByteArray &out, const QStringList &lines)
{
    for (const QString &line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
}

const FixedText &fixedText()
{
    static const FixedText fixed = [] {
        FixedText f;
        const QString eq80 = QStringLiteral(" ") + QString(80, QLatin1Char('='));
        QStringList l;
        l << QStringLiteral(";")
          << QStringLiteral(";") + QString(23, QLatin1Char('*')) + QStringLiteral(" Gateway J1939 to ProfiBus Slave ")
                 + QString(28, QLatin1Char('*'))
          << framed(eq80) << framed(QString()) << framed(QStringLiteral(" Vendor:   Corvane"));
        // Our neutral contact block, under the vendor name (eleven blanks).
        static const char *const address[] = {"Service Department",    "1 Example Street",
                                              "00000 Exampletown",     "Phone:   +00 000 0000000",
                                              "Fax:     +00 000 0000001", "Support: support@example.com"};
        for (const char *a : address)
            l << framed(QString(11, QLatin1Char(' ')) + QLatin1String(a));
        l << framed(QString()) << framed(eq80) << framed(QString())
          << framed(QStringLiteral(" Function:       Gateway J1939 to ProfiBus Slave")) << framed(QString())
          << framed(QString()) << framed(QStringLiteral(" Order Number : ZO40918")) << framed(QString())
          << framed(QString()) << rule(QLatin1Char('*'), 85) << QString() << QString() << QStringLiteral("#Profibus_DP")
          << QString() << QString();
        section(l, "Prm-Text-Def-List", 85);
        l << QString() << QStringLiteral("PrmText=1") << QStringLiteral("Text(0)=\"disable\"")
          << QStringLiteral("Text(1)=\"enable\"") << QStringLiteral("EndPrmText") << QString()
          << QStringLiteral("PrmText  = 2") << QStringLiteral("Text(0)  = \"clock up\"")
          << QStringLiteral("Text(1)  = \"clock down\"") << QStringLiteral("EndPrmText") << QString()
          << QStringLiteral("PrmText  = 3");
        for (int i = 1; i <= 5; ++i)
            l << QStringLiteral("Text(%1)  = \"%2\"").arg(i).arg(10 * i);
        l << QStringLiteral("EndPrmText") << QString() << QString();
        section(l, "Ext-User-Prm-Data-Def-List", 86);
        l << QString() << QStringLiteral("ExtUserPrmData=1 \"[SlotNumber]\"") << QStringLiteral("Unsigned8 0 0-32")
          << QStringLiteral("EndExtUserPrmData") << QString() << QStringLiteral("ExtUserPrmData=2 \"Diagnostic Alarm\"")
          << QStringLiteral("Bit(0) 0 0-1") << QStringLiteral("Prm_Text_Ref=1") << QStringLiteral("EndExtUserPrmData")
          << QString() << QStringLiteral("ExtUserPrmData=3 \"Process Alarm\"") << QStringLiteral("Bit(1) 0 0-1")
          << QStringLiteral("Prm_Text_Ref=1") << QStringLiteral("EndExtUserPrmData") << QString()
          << QStringLiteral("ExtUserPrmData=4 \"Counter mode\"") << QStringLiteral("Unsigned8 0 0-1")
          << QStringLiteral("Prm_Text_Ref=2") << QStringLiteral("EndExtUserPrmData") << QString()
          << QStringLiteral("ExtUserPrmData=5 \"Counter timebase (ms)\"") << QStringLiteral("Unsigned8 1 1-5")
          << QStringLiteral("Prm_Text_Ref=3") << QStringLiteral("EndExtUserPrmData") << QString()
          << QStringLiteral("ExtUserPrmData=6 \"Counter high-limit\"") << QStringLiteral("Unsigned16 65535 0-65535")
          << QStringLiteral("EndExtUserPrmData") << QString() << QStringLiteral("ExtUserPrmData=7 \"Counter low-limit\"")
          << QStringLiteral("Unsigned16 0 0-65535") << QStringLiteral("EndExtUserPrmData") << QString() << QString();
        section(l, "General DP Keywords", 86);
        l << QString() << QStringLiteral("GSD_Revision = 5") << QStringLiteral("Vendor_Name = \"Corvane\"")
          << QStringLiteral("Model_Name = \"ZO40918\"") << QStringLiteral("Revision = \"1.00\"")
          << QStringLiteral("Ident_Number = 0x4B7D") << QStringLiteral("Protocol_Ident = 0")
          << QStringLiteral("Station_Type = 0") << QStringLiteral("FMS_supp = 0")
          << QStringLiteral("Hardware_Release = \"V1.00\"") << QStringLiteral("Software_Release = \"V1.00\"")
          << QStringLiteral("Redundancy = 0") << QStringLiteral("Repeater_Ctrl_Sig = 2") << QStringLiteral("24V_Pins = 0")
          << QString() << QString();
        section(l, "Supported baudrates", 79);
        l << QString();
        static const char *const rates[] = {"9.6", "19.2", "45.45", "93.75", "187.5", "500", "1.5M", "3M", "6M", "12M"};
        for (const char *r : rates)
            l << QStringLiteral("%1_supp = 1").arg(QLatin1String(r));
        l << QString();
        static const int tsdr[] = {15, 15, 15, 15, 15, 15, 20, 35, 50, 95};
        for (int i = 0; i < 10; ++i)
            l << QStringLiteral("MaxTsdr_%1=%2").arg(QLatin1String(rates[i])).arg(tsdr[i]);
        l << QString() << QString();
        section(l, "Slave specific values", 79);
        l << QString() << QStringLiteral("OrderNumber=\"ZO40918\"") << QStringLiteral("Slave_Family = 9@Corvane@ZO40918")
          << QStringLiteral("Implementation_Type = \"VPC3+\"")
          << QStringLiteral("Info_Text=\"Corvane: Gateway J1939 to ProfiBus Slave\"")
          << QStringLiteral("Bitmap_Device = \"DPV0_1N\"") << QStringLiteral("Bitmap_SF=\"DPV0_1S\"") << QString()
          << QStringLiteral("Freeze_Mode_supp=1") << QStringLiteral("Sync_Mode_supp=1") << QStringLiteral("Fail_Safe=1")
          << QStringLiteral("Auto_Baud_supp=1") << QStringLiteral("Set_Slave_Add_supp=0") << QString()
          << QStringLiteral("Min_Slave_Intervall=6") << QString() << QStringLiteral("Modular_Station=1");
        appendLines(f.head, l);

        l.clear();
        l << QStringLiteral("Max_Diag_Data_Len=18") << QString() << QStringLiteral("WD_Base_1ms_supp = 1")
          << QStringLiteral("Publisher_supp = 1") << QString();
        section(l, "User-Prm-Data", 79);
        l << QString() << QStringLiteral("Max_User_Prm_Data_Len = 12")
          << QStringLiteral("Ext_User_Prm_Data_Const(0)= 0x00,0x00,0x00") << QString();
        section(l, "Modulstatus", 79);
        l << QString();
        for (int slot = 1; slot <= 2; ++slot) {
            l << QStringLiteral("Unit_Diag_Area = %1 - %2").arg(22 + 2 * slot).arg(23 + 2 * slot)
              << QStringLiteral("Value(1)= \"Slot %1: Module error\"").arg(slot)
              << QStringLiteral("Value(2)= \"Slot %1: Wrong module\"").arg(slot)
              << QStringLiteral("Value(3)= \"Slot %1: No module\"").arg(slot) << QStringLiteral("Unit_Diag_Area_End");
        }
        l << QString() << QString();
        section(l, "Module-Definition-List", 79);
        l << QString();
        appendLines(f.middle, l);

        appendLines(f.beforeSlots, {QString(), QString(), QString(), QStringLiteral("SlotDefinition")});
        appendLines(f.tail, {QStringLiteral("EndSlotDefinition"), QString(), QString(), QString(), QString()});
        return f;
    }();
    return fixed;
}

} // namespace

bool BuildGsdFile(ProjectDocuments &docs, QByteArray *bytes, QString *error)
{
    bytes->clear();
    GsdModuleSummary s;
    if (!CollectGsdModules(docs, &s, error))
        return false;
    QList<GsdModule> modules;
    if (!ListGsdModules(s, &modules, error))
        return false;

    const FixedText &fixed = fixedText();
    QByteArray out;
    out.reserve(fixed.head.size() + fixed.middle.size() + fixed.beforeSlots.size() + fixed.tail.size() + 160
                + 110 * modules.size());
    out += fixed.head;
    // With the mend of the status modules, the count is simply what is written.
    const int64_t moduleCount = modules.size();
    appendLines(out, {QStringLiteral("Max_Module=%1").arg(moduleCount), QStringLiteral("Modul_Offset=1"),
                      QStringLiteral("Max_Input_Len=%1").arg(s.inputLength()),
                      QStringLiteral("Max_Output_Len=%1").arg(s.outputLength()),
                      QStringLiteral("Max_Data_Len=%1").arg(s.dataLength())});
    out += fixed.middle;

    // A project can have hundreds of modules: their lines go straight into
    // the bytes.
    for (const GsdModule &m : modules) {
        const QByteArray number = QByteArray::number(m.number);
        out.append("Module=\"").append(m.input ? "DI" : "DO").append("  (PORT").append(number).append(")    \" ");
        out.append(m.input ? "0x42" : "0x82").append(",0x").append(hex2(m.length - 1)).append(",0x00,0x");
        out.append(hex2(m.number)).append("\r\n");
        out.append(number).append("\r\nEndModule\r\n");
    }
    out += fixed.beforeSlots;
    // Slot i has module i as its default and only allowed module.
    for (const GsdModule &m : modules) {
        const QByteArray number = QByteArray::number(m.number);
        out.append("Slot(").append(number).append(") = \"Slot ").append(number).append("\" ");
        out.append(number).append(' ').append(number).append("\r\n");
    }
    out += fixed.tail;
    *bytes = out;
    return true;
}

bool BuildGsdFile(const XmlElement *parGen, const XmlElement *receive, const XmlElement *send, QByteArray *bytes,
                  QString *error)
{
    ProjectDocuments docs(parGen, receive, send, nullptr);
    return BuildGsdFile(docs, bytes, error);
}

bool WriteGsdFile(const Workspace &ws, const QString &fileName, QString *error)
{
    ProjectDocuments docs(ws);
    QByteArray bytes;
    if (!BuildGsdFile(docs, &bytes, error))
        return false;
    return OutputFile::write(fileName, bytes, error);
}
