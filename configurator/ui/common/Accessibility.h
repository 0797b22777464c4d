#pragma once
// What assistive technology reads of the configurator's windows where Qt's
// own accessible interfaces fall short.
namespace Accessibility {

// Installs the program's accessible interfaces (once; every window calls it
// before it is first read):
// - the main window is a window named by its caption, not a plain panel;
// - a drop-down list gives its choice as its value; on Windows and macOS it
//   is named by its label (accessible name, buddy label or group title), on
//   Linux by its choice when a label reaches the reader by the labelled-by
//   relation (what screen readers there announce);
// - an editor window lists the open cell editor of its grid, so the list of
//   a choice cell and its entries can be reached from the window.
void install();

} // namespace Accessibility
