#include "EditorTable.h"
#include "IntegerText.h"

namespace EditorTables {

EditorTable empty(int rows, int columns)
{
    QStringList blank;
    for (int c = 0; c < columns; ++c)
        blank << QString();
    return EditorTable(rows, blank);
}

int listLength(const EditorTable &table, int keyColumn)
{
    int n = 0;
    while (n < table.size() && keyColumn < table[n].size() && !table[n][keyColumn].isEmpty())
        ++n;
    return n;
}

int value(const QString &cell)
{
    return IntegerText::toIntDef(cell, -1);
}

QString missingAttributeMessage(int row, const QString &attribute)
{
    return QStringLiteral("Row %1 has no attribute \"%2\".").arg(row).arg(attribute);
}

} // namespace EditorTables
