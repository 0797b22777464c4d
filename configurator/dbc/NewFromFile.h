#pragma once
#include "AddRows.h"
#include "DbcCopies.h"
#include "DbcFile.h"
#include "DbcImport.h"
#include "Workspace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// "New Project from File": a new project whose receive rows come from a DBC
// file or a capture. The window lists and ticks; this decides what a file
// is, what is ticked at first and the order of the steps that make the
// project, so the command line and the tests can take the same road.
namespace NewFromFile {

enum class Kind { Dbc, Capture };

// What is read of a file to tell its kind.
constexpr int kHeadBytes = 64 * 1024;
// A DBC file by its keywords; anything else goes to the capture reader,
// which knows its formats by their content and refuses the rest.
Kind kindOf(const QByteArray &head);
// Reads the head of the file; false with why when it cannot be opened.
bool readHead(const QString &path, QByteArray *head, QString *error);

// The messages of a DBC file ticked at first: those that can become receive
// rows with the address of their identifier, as far as they fit the table.
QVector<int> defaultDbcPicks(const Dbc::File &file);

struct Made {
    bool made = false;     // the project exists and holds the rows
    QStringList messages;  // why not: the new-project dialog's messages, a row or write error
    QString note;          // rows left out as given twice, when made
    bool fits = false;     // the size check passed
    QString check;         // what the size check says, either way
    int rows = 0;
    int inputBytes = 0;
};

// The steps, in order: the rows must fit an empty receive table and pass
// its check; the project is created as "New project" creates it (same
// name rules and messages, in ws.ProjectsDir, then the current project);
// the DBC file the rows came from (dbc may be null) is kept in the
// project's dbc folder; the receive document is written as the editor
// writes it; the size check runs. A failure after the folder was made
// removes the folder and leaves ws as it was, so nothing half-made stays.
Made make(Workspace &ws, const QString &name, const QVector<AddRows::ReceiveRow> &rows,
          const DbcCopies::Pending *dbc);

// "The project fits the gateway: 5 receive rows, 76 input bytes." or the
// size check's message after "The project does not fit the gateway: ".
QString checkText(const Made &made);

} // namespace NewFromFile
