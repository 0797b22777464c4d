#pragma once
#include "ProjectDocuments.h"
#include "Workspace.h"
#include <QString>

// The gateway's PROFIBUS limits, checked before the GSD file and the update:
// at most 64 bytes in one module, 61 modules and 244 bytes of data.
// Returns pass; on fail *message is the one error to show (a limit, or a
// document that cannot be read). Never writes anything.
bool CheckProjectSize(const Workspace &ws, QString *message);
bool CheckProjectSize(ProjectDocuments &docs, QString *message);

namespace ProjectSizeText {
QString moduleTooLong();   // more than 64 bytes in one module
QString tooManyModules();  // more than 61 modules
QString tooManyBytes();    // more than 244 bytes
} // namespace ProjectSizeText
