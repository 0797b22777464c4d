#pragma once
#include "AddRows.h"
#include <QVector>

namespace AddRows {

// Which of the candidate rows an empty receive table takes when they are
// added one after another in their order: a row that would not fit (rows,
// input bytes) is passed over and the later ones are still tried. The
// indexes of the rows taken, ascending. What is ticked by default when a
// project is made from a file, so that the first "Create" fits.
QVector<int> fittingReceiveRows(const QVector<ReceiveRow> &candidates);

} // namespace AddRows
