#pragma once
#include <QString>
#include <QStringList>

namespace ProgramArguments {

// The arguments the program was started with, without the program itself.
// On Windows from the raw command line by splitWindows (whole Unicode, and
// the folder rule below); elsewhere from argv.
QStringList get(int argc, char **argv);

// Splits a Windows command line after the program's name as the C runtime
// does (blanks separate; double quotes group; 2n backslashes before a quote
// give n and the quote groups, 2n+1 give n and a literal quote; "" inside a
// quote is a literal quote), except that an odd run of backslashes and a
// quote inside a quoted argument, followed by a blank or the end and by an
// even number of quotes, keeps the backslashes and closes the argument:
// "C:\Projects\Plant 1\" is that folder, not an argument that runs on into
// the next one. The first item is the program itself, read up
// to its closing quote or first blank.
QStringList splitWindows(const QString &raw);

// Takes "option VALUE" or "option=VALUE" out of args wherever it stands.
// true with *given false when it is not there; false with the reason when
// it has no value (needs: "a folder") or stands twice.
bool takeValue(QStringList *args, const QString &option, const QString &needs, QString *value, bool *given,
               QString *why);

} // namespace ProgramArguments
