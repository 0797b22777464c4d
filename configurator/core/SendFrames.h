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
// The document of the frame list; its root has the receive document's name.
XmlElement build(const EditorTable &table);

} // namespace SendFrames
