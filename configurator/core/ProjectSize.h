#pragma once
#include "Workspace.h"
#include <QString>

// The gateway's PROFIBUS limits, checked before the GSD file and the update.
// Returns pass; on fail *message is the one error to show.
bool CheckProjectSize(const Workspace &ws, QString *message);
