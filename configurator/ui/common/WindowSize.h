#pragma once
#include <QRect>
#include <QSize>

class QWidget;

// The size a big window opens at: its usual size grown with a larger
// screen, or the size the user last gave a window of its kind.
namespace WindowSize {

// The usual size grown to a share of the screen's free area, at most half
// as large again as usual; never smaller than usual.
QSize opening(const QSize &usual, const QRect &available);

// Sizes w at its first showing (by opening(), or by the size the user left a
// window of the same objectName with, in this run of the program) and keeps
// the size it has when hidden.
void manage(QWidget *w, const QSize &usual);

} // namespace WindowSize
