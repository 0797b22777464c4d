#pragma once
#include <QString>

// Reads and writes one value of an INI file the way the Windows profile
// functions do: the value is stored literally (no escaping), other sections
// and keys are kept, section and key names match ignoring case.
namespace IniFile {

QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &def = QString());
bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value, QString *error);

} // namespace IniFile
