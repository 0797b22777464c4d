#pragma once
#include <QString>

class QComboBox;
class QLineEdit;

// Keeps control characters out of what the user enters: a project document
// cannot hold most of them, and the others (line breaks, C1 codes) are
// invisible in a box and would be stored unseen.
namespace TextInput {

// Shown when control characters were taken out of entered text.
QString removedNotice();

// Typing a control character enters nothing; text pasted or dropped into
// the box has every control character but tab removed, with the notice.
// Text the program puts into the box is shown as it is.
void guard(QLineEdit *edit);
void guard(QComboBox *combo); // an editable combo box's edit

} // namespace TextInput
