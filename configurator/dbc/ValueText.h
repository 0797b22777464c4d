#pragma once
#include "DbcFile.h"

#include <QString>

// How a signal's physical value is written, in the CSV of the command line
// and in the windows alike: at the signal's resolution, with as many
// decimals as its factor and offset have (factor 0.1: "1.7", not the
// double's "1.7000000000000002"; 0.125: "1.625"; 0.03125: "63.03125"),
// trailing zeros dropped, so that whole values have no decimal point
// ("900"). Float and double signals, and values of 1e16 or more, which no
// factor resolves, in the shortest form that reads back.
namespace ValueText {

constexpr int kMaxDecimals = 17;
// Large enough for any value written here.
constexpr int kMaxChars = 64;

// The decimals the values of a factor and offset take; -1: shortest form.
int decimalsOf(double factor, double offset);
int decimals(const Dbc::Signal &s);

// Writes the value into [first, last) without allocating; returns the end.
char *write(char *first, char *last, double value, int decimals);
QString text(double value, int decimals);

} // namespace ValueText
