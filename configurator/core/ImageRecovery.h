#pragma once
#include "ProjectDoc.h"

#include <QByteArray>
#include <QString>
#include <optional>

// A project made back from a configuration image: the documents whose image
// is that image, byte for byte. What an image does not hold is filled
// plainly: each row's mnemonic is "Row N".
namespace ImageRecovery {

struct Documents {
    std::optional<XmlElement> parGen; // none when the image has no parameter block
    XmlElement receive, send, timers;
};

// false with the reason when the image cannot be read, or when no project
// gives these bytes (a field no document holds, as a single frame's length).
bool recover(const QByteArray &image, Documents *docs, QString *error);

// Writes the documents and bin/bank.bin into a new folder, which must not
// exist yet; its parent must. On failure nothing of the folder is left.
bool writeProject(const QString &folder, const QByteArray &image, QString *error);

} // namespace ImageRecovery
