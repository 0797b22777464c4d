#pragma once
#include <QStringList>

// The parameters the program was started with, without the program itself.
// On Windows they come from the raw command line split by the updater's own
// rule (a backslash before a quote stays a backslash); elsewhere from argv.
QStringList programParameters(int argc, char **argv);
