#pragma once
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 writes them, with LF line ends: the
// form of every CSV the command-line modes and "Save as CSV" print.
namespace Csv {

// The field as written: quoted (inner quotes doubled) when it holds a comma,
// a double quote, CR or LF; unchanged otherwise.
QString field(const QString &text);
// The fields joined by commas, ending in LF.
QString line(const QStringList &fields);
// A number in the shortest decimal form that reads back to the same double:
// "0.125", "-40", "1e-05", "100000". Exponent form below 1e-4 and from 1e16.
QString number(double value);
// The same into [first, last) without allocating; returns the end. 32
// characters always suffice.
char *writeNumber(char *first, char *last, double value);

} // namespace Csv
