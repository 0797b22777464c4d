#pragma once
// The updater's command line: the seven parameters and the batch options.
#include <QString>
#include <QStringList>

namespace CommandLine {

// Splits a raw command line the way the updater's callers expect on Windows:
// characters up to 32 separate parameters, a double quote opens a stretch
// that runs to the next one (the quotes are dropped), a backslash is an
// ordinary character. The first item is the program itself.
QStringList splitWindows(const QString &raw);

enum class Mode {
    NoParameters, // the empty panel, nothing happens
    Automatic,    // the sequence starts shortly after start-up
    NothingToDo   // parameters without any write: error message, then exit
};

struct Arguments {
    int count = 0; // parameters, options not counted
    QString PortName;
    bool FirmWrite = false;
    bool FirmRead = false;
    bool ProjWrite = false;
    bool ProjRead = false;
    QString FirmFile;
    QString BinDir;
    bool exitWhenDone = false;    // --exit-when-done
    QStringList unknownOptions;   // other words starting with "--"
    Mode mode() const;
};

// params without the program itself. Words starting with "--" are options.
Arguments parse(const QStringList &params);

// Parameter 1 as a device path: "\\.\NAME" names a port (on POSIX NAME is
// taken below /dev), anything else is used as it is.
QString portPath(const QString &deviceName);

} // namespace CommandLine
