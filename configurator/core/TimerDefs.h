#pragma once
#include "EditorTable.h"
#include "ProjectDoc.h"

// The intervals of the ten send timers (TimerDef.xml): a table of ten rows
// with the one column "Interval (ms)".
namespace TimerDefs {

constexpr int RowCount = 10;

EditorTable emptyTable();
// The text of each child of the root, by position, at most RowCount.
void load(const XmlElement &root, EditorTable *table);
bool CheckGrid(const EditorTable &table, QString *message);
// Only the timer list is written: the intervals above the first empty cell.
// Loading what was built gives that list back.
XmlElement build(const EditorTable &table);

} // namespace TimerDefs
