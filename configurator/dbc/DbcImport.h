#pragma once
#include "AddRows.h"
#include "DbcFile.h"

#include <QHash>
#include "EditorTable.h"

#include <QString>
#include <QVector>

// What the DBC import of the frame windows makes of a file's messages: how
// they are listed, which can become rows, and the rows they become.
namespace DbcImport {

enum class Table { Receive, Send };

// The highest source address a row of the table holds (the lowest is 0).
int highestAddress(Table table);
// "receive" or "send", as messages name the table's rows.
QString tableName(Table table);

// "0x18FEF100" for an extended, "0x123" for a standard identifier.
QString identifierText(const Dbc::Message &m);
// Why the message cannot become a row (a standard identifier, the extended
// data page bit); empty when it can.
QString notJ1939Reason(const Dbc::Message &m);
// Why the message cannot become a row of this table for its length (a
// send row carries 8 bytes); empty when it can.
QString lengthProblem(Table table, const Dbc::Message &m);
// The source address cell a row of this table gets at first: the one of the
// identifier (the table rules on it when adding).
QString initialSourceAddress(const Dbc::Message &m);
// What the list tells of an address typed for this table: empty when the
// table takes it, else why not ("254 does not fit a receive row (0 to 239)").
QString addressProblem(Table table, const QString &sourceAddress, int length);
// What the list notes of the message's signals, empty when nothing: those
// with a bit beyond the message's bytes, which no row carries ("Not carried,
// outside the 8 bytes: A, B"), and those with a number beyond the range of
// a double ("Numbers beyond range, read as the nearest: C maximum").
QString signalNote(const Dbc::Message &m);
// The reader's notes (Dbc::File::notes) of each message, by its index,
// joined with "; ": the list shows them after the rest of the row's note.
QHash<int, QString> readerNotes(const Dbc::File &file);
// The reader's notes of the file itself, at most `shown` of them and then
// how many more, one a line; empty when there is none.
QString fileNotes(const Dbc::File &file, int shown = 3);
// How messages name one: "EEC1 (0xF004)".
QString label(const Dbc::Message &m);

struct Pick {
    int message = 0;        // index into the file's messages
    QString sourceAddress;  // the address the row is to get
};

// The rows of the picked messages for the table. false, with the message
// naming every pick that cannot become a row, when one cannot; then no rows.
bool receiveRows(const Dbc::File &file, const QVector<Pick> &picks, QVector<AddRows::ReceiveRow> *rows,
                 QString *message);
bool sendRows(const Dbc::File &file, const QVector<Pick> &picks, QVector<AddRows::SendRow> *rows,
              QString *message);

// Whether text that did not read as DBC is one at all: false when no line
// begins with a keyword of the format (VERSION, BU_, BO_, ...), as with a
// capture file or other text chosen by mistake.
bool looksLikeDbc(const QByteArray &bytes);
// What the import says of a file: why it is not one it can list (not a DBC
// file, no messages), empty when it lists. readError is the reader's text
// for a file that did not read, empty when it read.
QString fileProblem(const QString &shownPath, const QByteArray &bytes, const QString &readError,
                    const Dbc::File &file);

// Whether a row of the frame table (its first rows, up to the end of the
// list) is a message of the file: same data page and PGN. A file no row
// comes from is not kept in the project.
bool anyRowFrom(const Dbc::File &file, Table table, const EditorTable &cells);

} // namespace DbcImport
