#pragma once
#include "ProjectDocuments.h"
#include "Workspace.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Where each frame's data lies in the PROFIBUS input and output data of the
// gateway, and in which GSD module and slot: what a PLC programmer needs.
struct DataMapEntry {
    enum Kind { ReceiveFrame, InputStatus, SendFrame, OutputStatus };
    Kind kind = ReceiveFrame;
    int row = 0;         // frame row (from 1); 0 for the status bytes
    int64_t offset = 0;  // first byte in the input or output data
    int64_t length = 0;
    QString dataPage;
    QString pgn;         // hexadecimal when the text is a number
    QString sourceAddress;
    QString mnemonic;
    QString modules;     // "3", "1-2"; empty when there is none
    QString slotNumbers;

    QString item() const; // "Receive frame 2", "Send status", ...
};

struct DataMap {
    bool perFrameModules = false;
    bool sendByProfibus = false;
    QList<DataMapEntry> inputs;
    QList<DataMapEntry> outputs;
    int64_t inputLength = 0;
    int64_t outputLength = 0;
    int moduleCount = 0;
    QString moduleProblem; // why no GSD module list can be made; empty when fine

    static QStringList columnTitles();
    static QStringList cells(const DataMapEntry &e); // in the order of columnTitles()
};

// false only when a document exists but cannot be read.
bool BuildDataMap(ProjectDocuments &docs, DataMap *map, QString *error);
bool BuildDataMap(const Workspace &ws, DataMap *map, QString *error);
// The map as a plain text table.
QString FormatDataMap(const DataMap &map);
