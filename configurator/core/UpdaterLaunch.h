#pragma once
#include "Workspace.h"
#include <QString>
#include <QStringList>

// What the update dialog hands to the updater, and the list of ports it
// offers. No widgets and no serial port here, so tests see the exact text.
namespace UpdaterLaunch {

enum class Platform { Windows, Posix };
Platform hostPlatform();

struct Options {
    bool firmWrite = true; // "FW" / "NO"
    bool firmRead = true;  // "FR" / "NO"
    bool projWrite = true; // "PW" / "NO"
    bool projRead = true;  // "PR" / "NO"
};

struct Command {
    QString program;         // ExeDir + sep + "Ser_40918_Update" (+ ".exe")
    QStringList arguments;   // the seven pieces as the updater receives them
    QString parameterString; // Windows: the one string handed to the new process
};

// The firmware handed to the updater: sim40918.sim in the workspace's MASTER
// folder, always. When it is not there the updater, beside the program,
// takes the one in the MASTER folder beside itself (an installed program's
// workspace is elsewhere) and still writes its read-back into the
// workspace, which can be written; found nowhere, it names both folders.
QString firmwareFile(const Workspace &ws, Platform platform = hostPlatform());

// The updater's command line for the port shown in the list. On Windows the
// program gets parameterString as it is (quoted paths, blanks between the
// pieces); elsewhere it gets the seven arguments with no shell in between.
// The separator is the target platform's, so both forms can be checked on
// any host.
Command UpdaterCommandLine(const Workspace &ws, const QString &shownPort, const Options &options,
                           Platform platform = hostPlatform());

// The updater's other form, reading the configuration image out of the
// device into outputFile: "--read-project", the device name, the file.
Command ReadProjectCommandLine(const Workspace &ws, const QString &shownPort, const QString &outputFile,
                               Platform platform = hostPlatform());

// The device name that both the updater and the port test use for a port
// shown in the list: "\\.\" + name, except a full POSIX path, kept as it is.
QString deviceName(const QString &shownPort, Platform platform = hostPlatform());

// Port names in a stable order: by their text, runs of digits compared by
// value (COM2 before COM10), duplicates dropped.
QStringList sortedPortNames(QStringList names);

// Extra ports named in the settings file (section "ports", key "extra", a
// ";"-separated list), in their order, blank entries and duplicates dropped,
// and entries that could not pass whole to the updater (a double quote or a
// control character, or on Windows any blank) left out.
QStringList extraPorts(const QString &settingsPath, Platform platform = hostPlatform());

} // namespace UpdaterLaunch
