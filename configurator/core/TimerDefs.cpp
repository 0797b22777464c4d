#include "TimerDefs.h"
#include "IntegerText.h"

namespace TimerDefs {

EditorTable emptyTable()
{
    return EditorTables::empty(RowCount, 1);
}

void load(const XmlElement &root, EditorTable *table)
{
    *table = emptyTable();
    const int n = qMin<int>(int(root.children.size()), RowCount);
    for (int r = 0; r < n; ++r)
        (*table)[r][0] = root.children[size_t(r)].text;
}

bool CheckGrid(const EditorTable &table, QString *message)
{
    const int n = EditorTables::listLength(table, 0);
    for (int r = 0; r < n; ++r) {
        // Read over 64 bits so that a huge number fails as too large.
        const qint64 v = IntegerText::toInt64Def(table[r][0], -1);
        if (v < 1 || v > 120000) {
            if (message)
                *message = QStringLiteral("Error!! Timer Intervall must be between 1 and 120000 ms. ");
            return false;
        }
    }
    return true;
}

XmlElement build(const EditorTable &table)
{
    XmlElement root(QStringLiteral("Timers"));
    const int n = EditorTables::listLength(table, 0);
    for (int r = 0; r < n; ++r)
        root.appendChild(QStringLiteral("Timer"), table[r][0]);
    return root;
}

} // namespace TimerDefs
