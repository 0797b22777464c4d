#pragma once
#include "Workspace.h"
#include <QByteArray>
#include <QString>

// The binary configuration image of a project (bank.bin).
bool BuildConfigurationImage(const Workspace &ws, QByteArray *image, QString *error);
// Writes the image as ProjectDir/bin/bank.bin, whole or not at all.
bool WriteConfigurationFile(const Workspace &ws, const QByteArray &image, QString *error);
