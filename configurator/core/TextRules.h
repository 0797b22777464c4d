#pragma once
#include <QString>

// Which characters a value may hold. A project document is XML 1.0, which
// has no way at all to hold most control characters; the windows go further
// and keep every control character but tab out of what the user enters.
namespace TextRules {

// Index of the first character an XML 1.0 document cannot hold (U+0000 to
// U+0008, U+000B, U+000C, U+000E to U+001F, U+FFFE, U+FFFF, a surrogate
// without its partner), or -1 when there is none.
qsizetype firstNonXmlCharacter(const QString &text);

// Whether the character at i may not be entered: a control character other
// than tab (C0, DEL and C1, line breaks included), or one that XML cannot hold.
bool isRefusedInput(const QString &text, qsizetype i);
// The text without the refused characters; *removed (if given) counts them.
QString withoutRefusedInput(const QString &text, int *removed = nullptr);

// "U+0007" for the character (or surrogate pair) at i.
QString codePointName(const QString &text, qsizetype i);

} // namespace TextRules
