#include "DataMap.h"
#include "GsdFile.h"
#include "IntegerText.h"

QString DataMapEntry::item() const
{
    switch (kind) {
    case ReceiveFrame: return QStringLiteral("Receive frame %1").arg(row);
    case InputStatus: return QStringLiteral("Send status");
    case SendFrame: return QStringLiteral("Send frame %1").arg(row);
    case OutputStatus: return QStringLiteral("Send status");
    }
    return QString();
}

QStringList DataMap::columnTitles()
{
    return {QStringLiteral("Offset"), QStringLiteral("Length"), QStringLiteral("Item"),   QStringLiteral("DP"),
            QStringLiteral("PGN"),    QStringLiteral("SA"),     QStringLiteral("Module"), QStringLiteral("Slot"),
            QStringLiteral("Mnemonic")};
}

QStringList DataMap::cells(const DataMapEntry &e)
{
    auto orDash = [](const QString &s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    return {QString::number(e.offset), QString::number(e.length), e.item(),  orDash(e.dataPage),
            orDash(e.pgn),             orDash(e.sourceAddress),  orDash(e.modules), orDash(e.slotNumbers),
            e.mnemonic};
}

namespace {

QString pgnText(const QString &text)
{
    const auto v = IntegerText::parse(text);
    if (!v || *v < 0)
        return text.trimmed();
    return QStringLiteral("0x") + QString::number(*v, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString numberText(const QString &text)
{
    const auto v = IntegerText::parse(text);
    return v ? QString::number(*v) : text.trimmed();
}

// Modules of one side that hold bytes of [offset, offset + length).
void placeInModules(DataMapEntry &e, bool input, const QList<GsdModule> &modules)
{
    if (e.length <= 0)
        return;
    int first = 0, last = 0;
    for (const GsdModule &m : modules) {
        if (m.input != input)
            continue;
        if (m.offset < e.offset + e.length && e.offset < m.offset + m.length) {
            if (!first)
                first = m.number;
            last = m.number;
        }
    }
    if (!first)
        return;
    // Slot i holds module i.
    e.modules = first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
    e.slotNumbers = e.modules;
}

} // namespace

bool BuildDataMap(ProjectDocuments &docs, DataMap *map, QString *error)
{
    *map = DataMap();
    GsdModuleSummary s;
    if (!CollectGsdModules(docs, &s, error))
        return false;
    const XmlElement *rx = nullptr, *tx = nullptr;
    if (!docs.get(ProjectDocuments::Receive, &rx, error) || !docs.get(ProjectDocuments::Send, &tx, error))
        return false;

    QList<GsdModule> modules;
    if (!ListGsdModules(s, &modules, &map->moduleProblem))
        modules.clear();
    map->perFrameModules = s.perFrameModules;
    map->sendByProfibus = s.sendByProfibus;
    map->moduleCount = int(modules.size());
    map->inputLength = s.inputLength();
    map->outputLength = s.outputLength();

    int64_t offset = 0;
    for (int i = 0; rx && i < int(rx->children.size()); ++i) {
        const XmlElement &row = rx->children[size_t(i)];
        DataMapEntry e;
        e.kind = DataMapEntry::ReceiveFrame;
        e.row = i + 1;
        e.offset = offset;
        e.length = s.receiveLengths.at(i);
        offset += e.length;
        e.dataPage = numberText(row.attribute(QStringLiteral("DataPage")));
        e.pgn = pgnText(row.attribute(QStringLiteral("PGN")));
        const QString sa = row.attribute(QStringLiteral("SA"));
        const bool transport = row.attribute(QStringLiteral("TP")).toUpper() == QLatin1String("Y");
        e.sourceAddress = transport && sa.trimmed().isEmpty() ? QStringLiteral("any") : numberText(sa);
        e.mnemonic = row.attribute(QStringLiteral("Mnemonic"));
        placeInModules(e, true, modules);
        map->inputs.append(e);
    }
    if (s.statusBytes > 0) {
        DataMapEntry e;
        e.kind = DataMapEntry::InputStatus;
        e.offset = offset;
        e.length = s.statusBytes;
        e.mnemonic = QStringLiteral("1 bit per send frame");
        placeInModules(e, true, modules);
        map->inputs.append(e);
    }
    for (int i = 0; tx && i < int(tx->children.size()); ++i) {
        const XmlElement &row = tx->children[size_t(i)];
        DataMapEntry e;
        e.kind = DataMapEntry::SendFrame;
        e.row = i + 1;
        e.offset = 8 * int64_t(i);
        e.length = 8;
        e.dataPage = numberText(row.attribute(QStringLiteral("DataPage")));
        e.pgn = pgnText(row.attribute(QStringLiteral("PGN")));
        e.sourceAddress = numberText(row.attribute(QStringLiteral("SA")));
        e.mnemonic = row.attribute(QStringLiteral("Mnemonic"));
        placeInModules(e, false, modules);
        map->outputs.append(e);
    }
    if (s.statusBytes > 0) {
        DataMapEntry e;
        e.kind = DataMapEntry::OutputStatus;
        e.offset = 8 * s.T;
        e.length = s.statusBytes;
        e.mnemonic = QStringLiteral("1 bit per send frame");
        placeInModules(e, false, modules);
        map->outputs.append(e);
    }
    return true;
}

bool BuildDataMap(const Workspace &ws, DataMap *map, QString *error)
{
    ProjectDocuments docs(ws);
    return BuildDataMap(docs, map, error);
}

QString FormatDataMap(const DataMap &map)
{
    const QStringList titles = DataMap::columnTitles();
    QList<QStringList> rows;
    for (const DataMapEntry &e : map.inputs)
        rows << DataMap::cells(e);
    for (const DataMapEntry &e : map.outputs)
        rows << DataMap::cells(e);
    QList<int> width;
    for (const QString &t : titles)
        width << int(t.size());
    for (const QStringList &r : rows)
        for (int c = 0; c < r.size(); ++c)
            width[c] = qMax(width[c], int(r[c].size()));

    auto line = [&](const QStringList &cells) {
        QString out;
        for (int c = 0; c < cells.size(); ++c) {
            const bool numeric = c <= 1; // offset and length right-aligned
            if (c + 1 == cells.size())
                out += cells[c];
            else
                out += (numeric ? cells[c].rightJustified(width[c]) : cells[c].leftJustified(width[c])) + QStringLiteral("  ");
        }
        while (out.endsWith(QLatin1Char(' ')))
            out.chop(1);
        return out + QLatin1Char('\n');
    };

    QString out;
    out += QStringLiteral("GSD modules: %1 (%2)\n")
               .arg(map.moduleCount)
               .arg(map.perFrameModules ? QStringLiteral("one module for every J1939 frame")
                                        : QStringLiteral("blocks of up to 64 bytes"));
    if (!map.moduleProblem.isEmpty())
        out += map.moduleProblem + QLatin1Char('\n');
    out += QStringLiteral("\nPROFIBUS input data: %1 bytes\n").arg(map.inputLength);
    out += line(titles);
    for (const DataMapEntry &e : map.inputs)
        out += line(DataMap::cells(e));
    out += QStringLiteral("\nPROFIBUS output data: %1 bytes\n").arg(map.outputLength);
    out += line(titles);
    for (const DataMapEntry &e : map.outputs)
        out += line(DataMap::cells(e));
    return out;
}
