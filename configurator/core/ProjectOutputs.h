#pragma once
#include <QString>

// Which of a project's own documents a path names, so that no export
// (PLC code, GSD file) is ever written over one: pargen.xml,
// Receive_Frame.xml, Send_Frame.xml, TimerDef.xml, bin/bank.bin and any
// file in dbc/. Paths are compared as the file system resolves them
// (links followed, ".." taken out; case ignored on Windows).
namespace ProjectOutputs {

// "the project's communication settings (pargen.xml)", ...; empty when the
// path is none of the documents of the project in projectDir.
QString documentAt(const QString &projectDir, const QString &path);

// False, with a message naming the document, when path is one of them.
bool checkOutput(const QString &projectDir, const QString &path, QString *error);

} // namespace ProjectOutputs
