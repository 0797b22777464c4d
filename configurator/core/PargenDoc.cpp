#include "PargenDoc.h"
#include "IntegerText.h"

bool PargenSettings::operator==(const PargenSettings &o) const
{
    return canBaud == o.canBaud && sendData == o.sendData && delaySend == o.delaySend && timeOut == o.timeOut
        && peer == o.peer && filterFeca == o.filterFeca && timeOutFeca == o.timeOutFeca && profiId == o.profiId
        && profiBaud == o.profiBaud && profiModule == o.profiModule && sendJ1939 == o.sendJ1939;
}

namespace PargenDoc {

const QStringList &canBaudRates()
{
    static const QStringList l = {QStringLiteral("10K"),  QStringLiteral("20K"),  QStringLiteral("50K"),
                                  QStringLiteral("100K"), QStringLiteral("125K"), QStringLiteral("250K"),
                                  QStringLiteral("500K"), QStringLiteral("800K"), QStringLiteral("1000K")};
    return l;
}

const QStringList &profiBaudRates()
{
    static const QStringList l = {QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("45.45K"),
                                  QStringLiteral("93.75K"), QStringLiteral("187.5K"), QStringLiteral("500K"),
                                  QStringLiteral("1.5M"),  QStringLiteral("3.0M"),  QStringLiteral("6.0M"),
                                  QStringLiteral("12M"),   QStringLiteral("Auto Baudrate")};
    return l;
}

const QStringList &elementNames()
{
    static const QStringList l = {
        QStringLiteral("Can_Baud"),     QStringLiteral("Can_Type"),     QStringLiteral("Can_Send_Data"),
        QStringLiteral("Can_Delay_Send"), QStringLiteral("Can_TimeOut"), QStringLiteral("Can_Peer"),
        QStringLiteral("Filter_FECA"),  QStringLiteral("TimeOut_FECA"), QStringLiteral("Profi_ID"),
        QStringLiteral("Profi_Baud"),   QStringLiteral("Profi_Module"), QStringLiteral("Profi_Send_J1939")};
    return l;
}

PargenSettings defaults()
{
    return PargenSettings();
}

namespace {

QString missing(const QString &name)
{
    return QStringLiteral("The element \"%1\" is missing.").arg(name);
}

} // namespace

bool load(const XmlElement &root, PargenSettings *s, QString *error)
{
    *s = defaults();
    auto required = [&](const char *name, QString *text) {
        const XmlElement *e = root.find(QLatin1String(name));
        if (!e) {
            if (error)
                *error = missing(QLatin1String(name));
            return false;
        }
        *text = e->text;
        return true;
    };
    QString t;
    if (!required("Can_Baud", &t))
        return false;
    const auto baud = IntegerText::parse(t);
    if (!baud) {
        if (error)
            *error = QStringLiteral("Can_Baud: ") + IntegerText::invalidMessage(t);
        return false;
    }
    s->canBaud = *baud >= 0 && *baud < canBaudRates().size() ? *baud : -1;
    // The CAN type is fixed to 29-bit identifiers; the stored one is not read.
    if (!required("Can_Send_Data", &t))
        return false;
    s->sendData = t == QLatin1String("0") ? 0 : t == QLatin1String("1") ? 1 : 2;
    if (!required("Can_Delay_Send", &s->delaySend))
        return false;
    if (!required("Can_TimeOut", &s->timeOut))
        return false;
    if (!required("Can_Peer", &t))
        return false;
    s->peer = t != QLatin1String("0");

    // Elements 7 to 12 came later: older files lack them.
    const XmlElement *e = root.find(QStringLiteral("Filter_FECA"));
    s->filterFeca = e && e->text == QLatin1String("1");
    e = root.find(QStringLiteral("TimeOut_FECA"));
    s->timeOutFeca = e ? e->text : QStringLiteral("50");
    e = root.find(QStringLiteral("Profi_ID"));
    s->profiId = e ? e->text : QStringLiteral("1");
    s->profiBaud = 10;
    e = root.find(QStringLiteral("Profi_Module"));
    s->profiModule = e && e->text != QLatin1String("0");
    e = root.find(QStringLiteral("Profi_Send_J1939"));
    s->sendJ1939 = e && e->text != QLatin1String("0");
    return true;
}

bool check(const PargenSettings &s, QString *message)
{
    auto fail = [&](const char *text) {
        if (message)
            *message = QLatin1String(text);
        return false;
    };
    const int delay = IntegerText::toIntDef(s.delaySend, -1);
    if (delay < 1 || delay > 50000)
        return fail("Error!! J1939 delay to send frames every seconds must be between 1 and 50000 mS. ");
    const int timeOut = IntegerText::toIntDef(s.timeOut, -1);
    if (timeOut < 0 || timeOut > 255)
        return fail("Error!! TimeOut Data address must be between 0 and 255. ");
    const int id = IntegerText::toIntDef(s.profiId, -1);
    if (id < 1 || id > 125)
        return fail("Error!! ProfiBus address must be between 1 and 125. ");
    if (s.canBaud < 2 || s.canBaud >= canBaudRates().size())
        return fail("Error!! J1939 Baudrate have to be at least 50Kbit/s. ");
    const int feca = IntegerText::toIntDef(s.timeOutFeca, -1);
    if (feca < 0 || feca > 10000)
        return fail("Error! The Filter FECA Time Out must to be between 0 and 10000 milliseconds");
    return true;
}

XmlElement build(const PargenSettings &s)
{
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    XmlElement root(QStringLiteral("Par_Gen"));
    root.appendChild(QStringLiteral("Can_Baud"), QString::number(s.canBaud));
    root.appendChild(QStringLiteral("Can_Type"), QStringLiteral("1"));
    root.appendChild(QStringLiteral("Can_Send_Data"), QString::number(s.sendData == 0 ? 0 : s.sendData == 1 ? 1 : 2));
    root.appendChild(QStringLiteral("Can_Delay_Send"), s.delaySend);
    root.appendChild(QStringLiteral("Can_TimeOut"), s.timeOut);
    root.appendChild(QStringLiteral("Can_Peer"), flag(s.peer));
    root.appendChild(QStringLiteral("Filter_FECA"), flag(s.filterFeca));
    root.appendChild(QStringLiteral("TimeOut_FECA"), s.timeOutFeca);
    root.appendChild(QStringLiteral("Profi_ID"), s.profiId);
    root.appendChild(QStringLiteral("Profi_Baud"), QStringLiteral("10"));
    root.appendChild(QStringLiteral("Profi_Module"), flag(s.profiModule));
    root.appendChild(QStringLiteral("Profi_Send_J1939"), flag(s.sendJ1939));
    return root;
}

} // namespace PargenDoc
