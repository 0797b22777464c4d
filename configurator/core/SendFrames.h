#pragma once
#include "EditorTable.h"
#include "ProjectDoc.h"

// The table of sent J1939 frames (Send_Frame.xml).
namespace SendFrames {

enum Column { Priority, DataPage, PGN, SA, TT, Mnemonic, ColumnCount };
constexpr int RowCount = 30;

const QStringList &columnTitles();
// The eleven entries of the "Transmition Type" list: index = code.
const QStringList &transmissionTypes();
// The stored code of a cell, matched ignoring case; empty: no code (no TT).
QString codeOf(const QString &cell);
// The list entry shown for a stored TT (missing: null string).
QString entryOf(const QString &code);

EditorTable emptyTable();
// Fills *table (emptied first) from the root's children by position, at most
// RowCount of them. A missing required attribute stops the reading there.
bool load(const XmlElement &root, EditorTable *table, QString *error);
bool CheckGrid(const EditorTable &table, QString *message);
// Only the frame list is written: the rows above the first empty "Priority"
// cell; the root has the receive document's name. Loading what was built
// gives that list back, except that a transmission cell holding none of the
// entries (an empty one included) comes back as "Data Change".
XmlElement build(const EditorTable &table);

} // namespace SendFrames
