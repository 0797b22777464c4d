#pragma once
#include "Workspace.h"
#include <QString>

// Writes the GSD file whose modules match the current project.
bool WriteGsdFile(const Workspace &ws, const QString &fileName, QString *error);
