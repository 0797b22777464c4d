#pragma once
#include <QSet>
#include <QString>

// PLC identifiers made from free text (DBC names, mnemonics): ASCII letters,
// digits and single underscores, no leading digit or underscore, no
// keyword of IEC 61131-3 or SCL, at most kMaxLength characters. PLC tools
// compare identifiers without regard to case, so a scope does too.
namespace PlcNames {

constexpr int kMaxLength = 128;

// The text made into an identifier; "Unnamed" when nothing is left. Not
// checked against keywords or other names (NameScope does that).
QString identifier(const QString &text);
// A keyword or a standard function name (case ignored).
bool isReserved(const QString &name);
// A well-formed identifier that is not reserved.
bool isValid(const QString &name);

// The names taken in one declaration scope.
class NameScope
{
public:
    // An identifier for the text, unique in the scope: "Speed", then
    // "Speed_2", "Speed_3" ... for a name taken or reserved.
    QString take(const QString &text);
    // A name and its companion (name + suffix, a flag of it) taken
    // together: "Speed" and "Speed_NA", else "Speed_2" and "Speed_2_NA",
    // so that a companion's name always says whose it is.
    QString takeWith(const QString &text, const QString &suffix, QString *companion);
    bool contains(const QString &name) const { return used.contains(name.toUpper()); }

private:
    QSet<QString> used; // upper case
};

} // namespace PlcNames
