#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// The cells of one editor table as plain text, one QStringList per data row.
// The numbering column is not part of it.
using EditorTable = QVector<QStringList>;

namespace EditorTables {

EditorTable empty(int rows, int columns);
// Rows from the first down to, not including, the first row whose key cell
// is empty: the part of a table that is checked and stored.
int listLength(const EditorTable &table, int keyColumn);
// A cell read as integer text by the editors' checks: -1 when invalid.
int value(const QString &cell);
// The read failure of a row element lacking a required attribute.
QString missingAttributeMessage(int row, const QString &attribute);

} // namespace EditorTables
