// Any DBC file through the PLC export of a fixed project: the model and the
// three generators never fail, and the structured text they write is read
// and run by the strict interpreter of the tests without a fault.
#include "FuzzCommon.h"
#include "PlcExport.h"
#include "StEval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1; // a few messages are enough to reach every path
    DbcSource src;
    src.fileName = QStringLiteral("fuzz.dbc");
    Dbc::ParseError e;
    if (!Dbc::parse(fuzzBytes(data, size), &src.file, &e))
        return 0;
    // One plain receive row, one transport row, one send row for the usual
    // J1939 identifiers, and the send bits.
    XmlElement par(QStringLiteral("Par_Gen"));
    par.appendChild(QStringLiteral("Profi_Module"), QStringLiteral("0"));
    par.appendChild(QStringLiteral("Profi_Send_J1939"), QStringLiteral("1"));
    XmlElement rx(QStringLiteral("Receive_Frames")), tx(QStringLiteral("Receive_Frames"));
    QSet<QPair<int, int>> seen;
    for (const Dbc::Message &m : src.file.messages) {
        if (!m.extended || rx.children.size() >= 6)
            continue;
        const QString pgn = QString::number(m.j1939().pgn), sa = QString::number(m.j1939().source),
                      dp = QString::number(m.j1939().dataPage);
        XmlElement r(QStringLiteral("row"));
        r.setAttribute(QStringLiteral("DataPage"), dp);
        r.setAttribute(QStringLiteral("PGN"), pgn);
        r.setAttribute(QStringLiteral("SA"), sa);
        const bool transport = rx.children.size() % 2 == 1;
        r.setAttribute(QStringLiteral("TP"), transport ? QStringLiteral("Y") : QStringLiteral("N"));
        r.setAttribute(QStringLiteral("TP_Start"), QStringLiteral("2"));
        r.setAttribute(QStringLiteral("TP_NByte"), QStringLiteral("13"));
        r.setAttribute(QStringLiteral("Mnemonic"), m.name());
        rx.children.push_back(r);
        XmlElement t(QStringLiteral("row"));
        t.setAttribute(QStringLiteral("Priority"), QStringLiteral("6"));
        t.setAttribute(QStringLiteral("DataPage"), dp);
        t.setAttribute(QStringLiteral("PGN"), pgn);
        t.setAttribute(QStringLiteral("SA"), sa);
        t.setAttribute(QStringLiteral("TT"), QStringLiteral("0"));
        t.setAttribute(QStringLiteral("Mnemonic"), m.name());
        tx.children.push_back(t);
    }
    ProjectDocuments docs(&par, &rx, &tx, nullptr);
    Plc::Options o;
    o.projectName = QStringLiteral("Fuzz");
    o.date = QDate(2026, 1, 1);
    Plc::Model model;
    QString error;
    if (!Plc::buildModel(docs, QVector<DbcSource>{src}, o, &model, &error))
        return 0; // the size check may refuse the rows
    for (const Plc::Format f : {Plc::Format::Scl, Plc::Format::St, Plc::Format::PlcOpen})
        FUZZ_CHECK(!Plc::write(model, f).isEmpty(), "empty output");
    try {
        StEval::Machine st(QString::fromUtf8(Plc::write(model, Plc::Format::St)));
        for (int64_t i = 0; i < model.inputLength; ++i)
            st.set(QStringLiteral("InputData[%1]").arg(i), StEval::make(QStringLiteral("BYTE"), uint8_t(i * 37)));
        if (model.inputLength > 0)
            st.run(model.decodeBlock);
        for (const Plc::Frame &f : model.send) {
            if (!f.sendBit.isEmpty())
                st.set(f.name + QLatin1Char('.') + f.sendBit, StEval::makeBool(true));
            for (int64_t j = 0; f.hasRaw && j < f.length; ++j)
                st.set(QStringLiteral("%1.Raw[%2]").arg(f.name).arg(j), StEval::make(QStringLiteral("BYTE"), 0x5A));
            for (const Plc::Signal &s : f.signalList) {
                if (!s.generated)
                    continue;
                const QString t = Plc::typeName(s.type);
                st.set(f.name + QLatin1Char('.') + s.name,
                       s.type == Plc::Type::Real || s.type == Plc::Type::LReal ? StEval::makeReal(t, 1e9)
                                                                               : StEval::make(t, 1));
                st.set(f.name + QLatin1Char('.') + s.flagName, StEval::makeBool(false));
            }
        }
        if (model.outputLength > 0)
            st.run(model.encodeBlock);
    } catch (const StEval::Error &err) {
        FUZZ_CHECK(false, "generated text does not run: %s", err.what());
    }
    return 0;
}
