#pragma once
#include <QByteArray>
#include <QString>

// Where a program's output file goes (--image, --gsd, --plc, the windows'
// Save dialogs). Only a regular file is ever replaced; a named pipe or a
// character device (/dev/stdout, /dev/null) is written into as it is;
// anything else (a folder, a socket, a block device) is refused. A link is
// followed: the user named it.
namespace OutputFile {

enum class Kind {
    Missing,  // nothing there yet
    Regular,  // a file: replaced whole through a temporary file
    Stream,   // a named pipe or a character device: written into directly
    Folder,
    Other,    // socket, block device, ...
};

// What the path (after links) names. One file per platform.
Kind kindOf(const QString &path);

// Writes the bytes to the path, whole or (for a file) not at all; false
// with the message (the path named) and, where asked, the bare reason.
bool write(const QString &path, const QByteArray &bytes, QString *error, QString *reason = nullptr);

} // namespace OutputFile
