#pragma once
#include "ImageLayout.h"
#include "ProjectDocuments.h"
#include "Workspace.h"
#include <QByteArray>
#include <QString>

// The binary configuration image of a project (bank.bin): header, receive
// records, send records, parameter block, timer table; little-endian.
namespace ConfigImage {
// The device's project region runs from 0x24000 to 0x27FFF.
constexpr int kMaxImageSize = ImageLayout::kMaxImageSize;
QString bankFilePath(const Workspace &ws); // ProjectDir/bin/bank.bin
} // namespace ConfigImage

// Builds the image from the project's documents; never writes anything.
// On failure *error is the message to show and *image is left empty.
bool BuildConfigurationImage(const Workspace &ws, QByteArray *image, QString *error);
bool BuildConfigurationImage(ProjectDocuments &docs, QByteArray *image, QString *error);
// Same, for documents given in memory (nullptr: the document does not exist).
bool BuildConfigurationImage(const XmlElement *parGen, const XmlElement *receive, const XmlElement *send,
                             const XmlElement *timers, QByteArray *image, QString *error);

// Writes the image as ProjectDir/bin/bank.bin, whole or not at all; the
// error names the file.
bool WriteConfigurationFile(const Workspace &ws, const QByteArray &image, QString *error);
