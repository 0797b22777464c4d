#pragma once
#include "DataMap.h"
#include "DbcFile.h"
#include "ProjectDocuments.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// Where each DBC signal that the gateway carries lands in the PROFIBUS input
// and output data: the frame rows of the data map matched against the DBC
// files the project keeps in its folder "dbc".

// One DBC file of the project, read.
struct DbcSource {
    QString fileName;           // name inside the dbc folder
    Dbc::File file;
};

struct SignalMapRow {
    bool input = true;          // "input" (receive row) or "output" (send row)
    int row = 0;                // table row, from 1
    QString mnemonic;
    QString dbcFile;            // the file the message came from
    QString message;
    Dbc::Signal signal;
    QString multiplex;          // Dbc::Message::multiplexText of the signal
    // Offset in the input or output data of the byte holding the start bit,
    // and that bit (0 least significant); -1 when the start bit is not carried.
    int64_t byte = -1;
    int bit = -1;
    bool complete = true;       // every bit of the signal is carried

    // The frame as the data map places it, and the message bytes it carries:
    // message byte firstCarried (from 0) lies at frameOffset.
    int64_t frameOffset = 0;
    int firstCarried = 0;
    int carriedBytes = 8;
};

struct SignalMap {
    QVector<DbcSource> sources;  // the files read, in name order
    QVector<SignalMapRow> rows;  // data map order, then file order of the signals

    static QStringList csvColumns();
    // The same columns as a window titles them ("Byte order").
    static QStringList columnTitles();
    static QStringList csvCells(const SignalMapRow &r); // in the order of csvColumns()
    // Header line and one line per row (LF, UTF-8).
    QByteArray toCsv() const;
    // The bits of the signal that the frame carries, each as
    // (offset in the input or output data, bit 0..7), least significant first.
    static QVector<QPair<int64_t, int>> carriedBits(const SignalMapRow &r);
};

namespace SignalMapping {

// "dbc" inside the project folder.
QString dbcDir(const QString &projectDir);
// Whether the folder holds a DBC file that readDbcFolder() reads.
bool hasDbcFiles(const QString &dir);

// Every *.dbc (extension in any case) in dir, in byte order of the names.
// No folder gives an empty list. false, with the file and its line and
// column in *error, when one cannot be read.
bool readDbcFolder(const QString &dir, QVector<DbcSource> *sources, QString *error);

// The message a frame row takes: same data page, PGN (PDU1 rule on both
// sides) and source address; else the first with the same data page and
// PGN. sourceAddress < 0 matches no address. nullptr when none.
const Dbc::Message *matchMessage(const QVector<DbcSource> &sources, int dataPage, uint32_t pgn,
                                 int sourceAddress, QString *fileName = nullptr);

// The signal map of a data map (rows and offsets) against the sources, the
// receive document giving each row's transport window. Takes over sources.
// A signal outside its message (Dbc::Signal::outsideMessage) is never in it.
void buildSignalMap(const DataMap &dataMap, const XmlElement *receiveRoot, const XmlElement *sendRoot,
                    QVector<DbcSource> sources, SignalMap *map);

// The whole reading: documents, data map and the project's dbc folder.
// false when a document or a DBC file cannot be read.
bool BuildSignalMap(ProjectDocuments &docs, const QString &projectDir, SignalMap *map, QString *error);

// Where an imported DBC file would go in the project's dbc folder.
struct DbcPlacement {
    QString name;          // the file's own name, made one the signal map reads
    QString sameAs;        // a file holding the same bytes: nothing to write
    bool clash = false;    // name is taken by other content (a link counts)
    QString keepBothName;  // the free numbered name ("name-2.dbc") when clash
    // For the user when clash: replace (yes) or keep both (no), saying the
    // new name and which file the signal map then takes a message from.
    QString question() const;
};
bool planCopy(const QString &projectDir, const QString &fileName, const QByteArray &bytes, DbcPlacement *plan,
              QString *error);
// Writes the file as planned: over `name` when replace (a link of that name
// is replaced by the file, never written through), else under the free
// name. A dbc folder that is a link is refused.
bool storeCopy(const QString &projectDir, const QByteArray &bytes, const DbcPlacement &plan, bool replace,
               QString *storedName, QString *error);

// Keeps a copy of an imported DBC file in the project's dbc folder, written
// whole. The file's own name is used; a file of that name with other content
// gives "name-2.dbc" (then -3, ...); one with the same content is reused.
// *storedName is the name used inside the folder.
bool copyIntoProject(const QString &projectDir, const QString &sourcePath, QString *storedName, QString *error);
bool copyIntoProject(const QString &projectDir, const QString &fileName, const QByteArray &bytes,
                     QString *storedName, QString *error);

} // namespace SignalMapping
