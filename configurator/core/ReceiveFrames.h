#pragma once
#include "EditorTable.h"
#include "ProjectDoc.h"

// The table of received J1939 frames (Receive_Frame.xml).
namespace ReceiveFrames {

enum Column { DataPage, PGN, SA, TP, TP_Start, TP_NByte, Delete, OnRequest, OnReq_Time, Mnemonic, ColumnCount };
constexpr int RowCount = 30;
constexpr int MaxInputBytes = 244;

const QStringList &columnTitles();
const QStringList &attributeNames(); // in column order, as written
bool isCheckColumn(int column);

EditorTable emptyTable();
// Fills *table (emptied first) from the root's children by position, at most
// RowCount of them. On a missing required attribute it stops there, keeps
// the cells filled so far and returns false with *error.
bool load(const XmlElement &root, EditorTable *table, QString *error);
// The check of "OK"; false with the one message to show.
bool CheckGrid(const EditorTable &table, QString *message);
// Only the frame list is written: the rows above the first empty "Data Page" cell.
// Loading what was built gives that list back, cell for cell.
XmlElement build(const EditorTable &table);

} // namespace ReceiveFrames
