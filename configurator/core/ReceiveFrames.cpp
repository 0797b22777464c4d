#include "ReceiveFrames.h"

namespace ReceiveFrames {

const QStringList &columnTitles()
{
    static const QStringList l = {QStringLiteral("Data Page"),   QStringLiteral("PGN"),
                                  QStringLiteral("Source Address"), QStringLiteral("Transport Protocol"),
                                  QStringLiteral("Start Byte"),  QString::fromUtf8("N\xC2\xB0 Byte"),
                                  QStringLiteral("Cancel Data"), QStringLiteral("On Request"),
                                  QStringLiteral("Time(ms)"),    QStringLiteral("Mnemonic")};
    return l;
}

const QStringList &attributeNames()
{
    static const QStringList l = {QStringLiteral("DataPage"), QStringLiteral("PGN"),       QStringLiteral("SA"),
                                  QStringLiteral("TP"),       QStringLiteral("TP_Start"),  QStringLiteral("TP_NByte"),
                                  QStringLiteral("Delete"),   QStringLiteral("OnRequest"), QStringLiteral("OnReq_Time"),
                                  QStringLiteral("Mnemonic")};
    return l;
}

bool isCheckColumn(int column)
{
    return column == TP || column == Delete || column == OnRequest;
}

EditorTable emptyTable()
{
    return EditorTables::empty(RowCount, ColumnCount);
}

namespace {

// Default of a missing attribute; nullptr for a required one.
const char *defaultOf(int column)
{
    switch (column) {
    case TP:
    case Delete:
    case OnRequest:
        return "N";
    case TP_Start:
    case TP_NByte:
    case OnReq_Time:
        return "";
    default:
        return nullptr;
    }
}

// Blanks and control characters at both ends do not count.
bool isBlank(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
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
            if (found) {
                (*table)[r][c] = v;
            } else if (const char *def = defaultOf(c)) {
                (*table)[r][c] = QLatin1String(def);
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
    auto fail = [&](const QString &text) {
        if (message)
            *message = text;
        return false;
    };
    auto rowFail = [&](int r, const char *text) {
        return fail(QStringLiteral("Error in row ") + QString::number(r + 1) + QLatin1String(text));
    };
    int total = 0;
    const int n = EditorTables::listLength(table, DataPage);
    for (int r = 0; r < n; ++r) {
        QStringList row = table[r];
        while (row.size() < ColumnCount)
            row << QString();
        const int page = value(row[DataPage]);
        if (page != 0 && page != 1)
            return fail(QStringLiteral("Error!! Data Page must be 0 or 1. "));
        const int pgn = value(row[PGN]);
        if (pgn < 0 || pgn > 0xFFFF)
            return fail(QStringLiteral("Error!! PGN must be between 0x0000 and 0xFFFF. "));
        const bool transport = row[TP] == QLatin1String("Y");
        if (!transport)
            total += 8;
        if (!transport || !isBlank(row[SA])) {
            const int sa = value(row[SA]);
            if (sa < 0 || sa > 239)
                return rowFail(r, "!! The Source Address must be between 0 and 239");
        }
        if (transport) {
            const int start = value(row[TP_Start]);
            if (start < 1 || start > 1785)
                return rowFail(r, "!! The Start Byte must be between 1 and 1785");
            const int count = value(row[TP_NByte]);
            if (count < 1 || count > MaxInputBytes)
                return rowFail(r, "!! The Number Bytes must be between 1 and 244");
            total += count;
            if (start + count > 1785)
                return rowFail(r, "!! The Number Bytes plus Start Byte must be minor of 1785");
        }
        if (row[OnRequest] == QLatin1String("Y")) {
            const int time = value(row[OnReq_Time]);
            if (time < 1 || time > 10000000)
                return rowFail(r, "!! The Time(ms) must be between 1 and 10000000");
        }
    }
    if (total > MaxInputBytes)
        return fail(QStringLiteral("General Error!! The complete number of bytes must be minor or equal to 244 [")
                    + QString::number(total) + QLatin1Char(']'));
    return true;
}

XmlElement build(const EditorTable &table)
{
    XmlElement root(QStringLiteral("Receive_Frames"));
    const int n = EditorTables::listLength(table, DataPage);
    for (int r = 0; r < n; ++r) {
        XmlElement &row = root.appendChild(QStringLiteral("row"));
        for (int c = 0; c < ColumnCount; ++c)
            row.attributes.append({attributeNames()[c], table[r].value(c)});
    }
    return root;
}

} // namespace ReceiveFrames
