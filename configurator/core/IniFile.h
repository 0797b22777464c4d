#pragma once
#include <QByteArray>
#include <QString>

// Reads and writes one value of an INI file the way the Windows profile
// functions do: the value is stored literally (no escaping), other sections
// and keys are kept, section and key names match ignoring case.
//
// The file is written back in the form it was found in: a UTF-8 byte-order
// mark is kept, a file that is valid UTF-8 stays UTF-8, and any other file
// is read and written in the Windows 8-bit code page (Windows-1252). When the
// code page cannot hold a character of the value (or its bytes would read
// back as UTF-8 meaning something else), the file is written as UTF-8 with
// a byte-order mark instead.
namespace IniFile {

struct Encoding {
    bool bom = false; // starts with the UTF-8 byte-order mark
    bool utf8 = true; // else Windows-1252
};
// How a file's bytes are read; *text gets them decoded, without the mark.
Encoding detectEncoding(const QByteArray &bytes, QString *text);
// The bytes of a whole file in that form; *encoding changes to UTF-8 with a
// mark when the code page cannot hold the text.
QByteArray encodeFile(const QString &text, Encoding *encoding);

QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &def = QString());
bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value, QString *error);

} // namespace IniFile
