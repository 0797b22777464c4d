#include "SendFrames.h"
#include "IntegerText.h"

namespace SendFrames {

const QStringList &columnTitles()
{
    static const QStringList l = {QStringLiteral("Priority"),       QStringLiteral("Data Page"),
                                  QStringLiteral("PGN"),            QStringLiteral("Source Address"),
                                  QStringLiteral("Transmition Type"), QStringLiteral("Mnemonic")};
    return l;
}

const QStringList &transmissionTypes()
{
    static const QStringList l = [] {
        QStringList t{QStringLiteral("Data Change")};
        for (int i = 1; i <= 10; ++i)
            t << QStringLiteral("On Timer T%1").arg(i);
        return t;
    }();
    return l;
}

QString codeOf(const QString &cell)
{
    const QString up = cell.toUpper();
    for (int i = 0; i < transmissionTypes().size(); ++i)
        if (up == transmissionTypes()[i].toUpper())
            return QString::number(i);
    return QString();
}

QString entryOf(const QString &code)
{
    const auto v = IntegerText::parse(code);
    if (v && *v >= 0 && *v < transmissionTypes().size())
        return transmissionTypes()[*v];
    return transmissionTypes()[0];
}

EditorTable emptyTable()
{
    return EditorTables::empty(RowCount, ColumnCount);
}

namespace {
const QStringList &attributeNames()
{
    static const QStringList l = {QStringLiteral("Priority"), QStringLiteral("DataPage"), QStringLiteral("PGN"),
                                  QStringLiteral("SA"),       QStringLiteral("TT"),       QStringLiteral("Mnemonic")};
    return l;
}
} // namespace

bool load(const XmlElement &root, EditorTable *table, QString *error)
{
    *table = emptyTable();
    const int n = qMin<int>(int(root.children.size()), RowCount);
    for (int r = 0; r < n; ++r) {
        const XmlElement &row = root.children[size_t(r)];
        for (int c = 0; c < ColumnCount; ++c) {
            bool found = false;
            const QString v = row.attribute(attributeNames()[c], &found);
            if (c == TT) {
                // Missing or unknown codes read as "Data Change".
                (*table)[r][c] = entryOf(v);
            } else if (found) {
                (*table)[r][c] = v;
            } else {
                if (error)
                    *error = EditorTables::missingAttributeMessage(r + 1, attributeNames()[c]);
                return false;
            }
        }
    }
    return true;
}

bool CheckGrid(const EditorTable &table, QString *message)
{
    using EditorTables::value;
    auto fail = [&](const char *text) {
        if (message)
            *message = QLatin1String(text);
        return false;
    };
    const int n = EditorTables::listLength(table, Priority);
    for (int r = 0; r < n; ++r) {
        const QStringList &row = table[r];
        const int prio = value(row.value(Priority));
        if (prio < 0 || prio > 7)
            return fail("Error!! Priority must be between 0 and 7. ");
        const int page = value(row.value(DataPage));
        if (page != 0 && page != 1)
            return fail("Error!! Data Page must be 0 or 1. ");
        const int pgn = value(row.value(PGN));
        if (pgn < 0 || pgn > 0xFFFF)
            return fail("Error!! PGN must be between 0x0000 and 0xFFFF. ");
        const int sa = value(row.value(SA));
        if (sa < 0 || sa > 255)
            return fail("Error!! Source Address must be between 0 and 255. ");
    }
    return true;
}

XmlElement build(const EditorTable &table)
{
    XmlElement root(QStringLiteral("Receive_Frames"));
    const int n = EditorTables::listLength(table, Priority);
    for (int r = 0; r < n; ++r) {
        const QStringList &cells = table[r];
        XmlElement &row = root.appendChild(QStringLiteral("row"));
        for (int c : {Priority, DataPage, PGN, SA})
            row.attributes.append({attributeNames()[c], cells.value(c)});
        const QString code = codeOf(cells.value(TT));
        if (!code.isEmpty())
            row.attributes.append({QStringLiteral("TT"), code});
        row.attributes.append({QStringLiteral("Mnemonic"), cells.value(Mnemonic)});
    }
    return root;
}

} // namespace SendFrames
