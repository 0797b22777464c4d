#pragma once
#include "ProjectDocuments.h"
#include "Workspace.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// The project's data layout as the GSD file describes it.
struct GsdModuleSummary {
    bool perFrameModules = false; // "Module for every J1939 Frame"
    bool sendByProfibus = false;  // "Send J1939 Frames with PROFIBUS"
    QList<int64_t> receiveLengths; // one per receive row, in document order
    QStringList receiveMnemonics;  // to name a frame in messages
    QStringList sendMnemonics;
    int64_t R = 0; // receive rows
    int64_t T = 0; // send rows
    int64_t statusBytes = 0; // one bit per send frame, when sent with PROFIBUS
    int64_t inputBytes = 0;  // block modules: status bytes included
    int64_t outputBytes = 0;
    int64_t inputModules = 0;
    int64_t outputModules = 0;

    // Header values of the GSD file.
    int64_t inputLength() const;
    int64_t outputLength() const;
    int64_t dataLength() const { return inputLength() + outputLength(); }
};

// One module of the module list, numbered from 1.
struct GsdModule {
    enum Source { ReceiveFrame, InputStatus, SendFrame, OutputStatus, InputBlock, OutputBlock };
    bool input = true;
    int64_t length = 0;
    int number = 0;
    Source source = ReceiveFrame;
    int row = 0;          // receive or send row (from 1) for a frame module
    int64_t offset = 0;   // first byte in the input or output data
};

// Reads pargen.xml, Receive_Frame.xml and Send_Frame.xml; false only when a
// document exists but cannot be read.
bool CollectGsdModules(ProjectDocuments &docs, GsdModuleSummary *summary, QString *error);
bool CollectGsdModules(const Workspace &ws, GsdModuleSummary *summary, QString *error);

// The module list in file order. Every module holds 1 to 64 bytes; a frame
// that would give another length stops it with a message naming the frame.
bool ListGsdModules(const GsdModuleSummary &summary, QList<GsdModule> *modules, QString *error);

// The whole GSD file (CRLF, ASCII) for the given documents.
bool BuildGsdFile(ProjectDocuments &docs, QByteArray *bytes, QString *error);
bool BuildGsdFile(const XmlElement *parGen, const XmlElement *receive, const XmlElement *send, QByteArray *bytes,
                  QString *error);

// Writes the GSD file whose modules match the current project, whole or not
// at all; nothing is written when the project cannot be read.
bool WriteGsdFile(const Workspace &ws, const QString &fileName, QString *error);
