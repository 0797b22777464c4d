#pragma once
#include "DbcFile.h"

#include <QString>
#include <QStringList>

// The command-line modes that print CSV about DBC files:
//   --dbc <file.dbc>            the file's messages
//   --signals <project-folder>  the project's signal map
namespace DbcCli {

// Whether option is one of them.
bool handles(const QString &option);
// Usage lines, in the form of the other modes.
QString usage();
// Runs one; returns the exit code (0, 1, or 2 for wrong arguments). The CSV
// goes to *out, messages to *err; a refused run leaves *out empty.
int run(const QString &option, const QStringList &rest, QString *out, QString *err);

// The message list of a file as --dbc prints it, header line included.
QString messagesCsv(const Dbc::File &file);

} // namespace DbcCli
