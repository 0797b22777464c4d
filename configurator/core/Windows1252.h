#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The Windows 8-bit code page of Western Europe (Windows-1252), in which
// Windows writes settings files unless told otherwise: Latin-1 but for the
// bytes 0x80 to 0x9F, most of which are typographic characters. The five
// bytes the code page leaves free (0x81, 0x8D, 0x8F, 0x90, 0x9D) read as the
// control characters of the same number, as Windows reads them, so every
// byte reads as one character and writes back as the same byte.
namespace Windows1252 {

QString decode(QByteArrayView bytes);
// False (and *out unspecified) when a character has no byte in the code page.
bool encode(const QString &text, QByteArray *out);
bool canEncode(const QString &text);

} // namespace Windows1252
