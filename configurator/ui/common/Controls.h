#pragma once
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// A push button of a window, with the objectName tests and assistive
// technology know it by. It never takes Enter as the default button: Enter
// belongs to the field or grid that has the focus.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);

// A label that names its field: the field's buddy (Alt + its letter) and its
// accessible name, the caption without the mnemonic.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, QWidget *buddy);

// A window's title that tells two of its kind apart: "Monitor - Plant 1 -
// bus.log"; the project by its name in the workspace, the capture by its
// file; either may be empty.
QString titleFor(const QString &base, const QString &projectName, const QString &file = QString());

// Fills a list with the CAN plugins when it is still empty, without its
// change signal, socketcan chosen where present (the virtual bus is there
// everywhere; a real one is the likelier choice). true when it filled now.
// Done at a window's first opening, not at the program's start: some plugins
// load their vendor's driver library to list interfaces.
bool fillCanPlugins(QComboBox *list);
