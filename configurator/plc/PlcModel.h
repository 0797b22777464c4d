#pragma once
#include "DataMap.h"
#include "DbcFile.h"
#include "ProjectDocuments.h"
#include "SignalMap.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <optional>

// The PROFIBUS data of a project as the PLC sees it: input and output
// bytes, GSD modules, and per frame its raw bytes and its DBC signals as
// typed physical values. Every PLC code generator works from this model.
namespace Plc {

enum class Type { Bool, USInt, UInt, UDInt, ULInt, SInt, Int, DInt, LInt, Real, LReal };
QString typeName(Type t); // "BOOL", "UINT", ...
// The shortest decimal text that reads back as exactly v ("0.125", "1e-20").
QString numberText(double v);
bool isInteger(Type t);

// A run of raw bits in one data byte: bits lowBit..lowBit+count-1 of data
// byte `offset` hold raw bits shift..shift+count-1.
struct BitRun {
    int64_t offset = 0;
    int lowBit = 0;
    int count = 0;
    int shift = 0;
};

struct Signal {
    Dbc::Signal dbc;
    QString name;          // the physical value
    QString flagName;      // "_Valid" (receive) or "_NA" (send)
    QString originalName;  // the DBC name when the identifier differs from it
    Type type = Type::Real;
    bool generated = true;
    QString skipped;       // why not generated
    QVector<BitRun> runs;  // least significant first
    bool wide = false;     // raw value of more than 32 bits
    bool isSigned = false;
    bool integerInLint = false; // integer types: computed in LINT, else DINT
    // Validity of a received value.
    bool j1939Ranges = false;   // unsigned integer signal: error and not available ranges apply
    bool dbcRange = false;      // the DBC gives maximum > minimum
    double rangeLow = 0, rangeHigh = 0; // the range with a millionth of a step as rounding margin
    // Which ends of the range the raw bits can pass (others are left out).
    bool rangeLowBites = false, rangeHighBites = false;
    // Multiplexing as the codec judges it: the signal is in the frame when
    // each multiplexor up the chain (the one SG_MUL_VAL_ names, else the
    // message's "M") holds a value in the link's ranges.
    struct SelectRange {
        int64_t low = 0, high = 0; // the multiplexor's value as the block reads it (UDINT, or DINT where signed)
    };
    struct Selection {
        int multiplexor = -1;         // index in the frame's signals
        QVector<SelectRange> ranges;  // empty: no value of its bits selects
    };
    QVector<Selection> selection;   // nearest multiplexor first
    bool selectedNever = false;     // a loop of multiplexors: never in a frame
    int multiplexor = -1;           // the nearest multiplexor's index, -1 for none
    // Encoding: the raw value's bounds, lowest and first above the highest
    // (as doubles), and the whole steps inside the DBC range where it has one.
    double rawLow = 0, rawAbove = 0;
    bool rawRange = false;
    double rangeFirst = 0, rangeLast = 0;
    // Which ends of those steps (and so of the DBC range) lie inside what
    // the bits hold: only they are clamped to.
    bool firstBites = false, lastBites = false, minimumBites = false, maximumBites = false;

    QString describe() const; // "16 bits at byte 3 bit 0, Intel, unsigned, factor 0.125, offset 0, rpm"
};

struct Frame {
    bool input = true;
    int row = 0;              // from 1
    QString name;             // member of the decode or encode block
    QString originalName;     // the mnemonic when the identifier differs from it
    QString typeName;         // its structure type
    QString mnemonic, pgn, sourceAddress;
    QString message, dbcFile; // the matched DBC message, if any
    int64_t offset = 0, length = 0;
    int firstCarried = 0;     // the message byte at offset
    QVector<Signal> signalList;
    bool hasRaw = true;       // "Raw" member: always for receive frames, send frames without signals
    QString sendBit;          // send frames with status bytes: the member asking for the frame, else empty
    int statusIndex = 0;      // send frames: index in the status bits

    // A receive row of DM1 (PGN 0xFECA) or DM2 (0xFECB): its lamps and
    // trouble codes decoded as j1939/Dm1 decodes them.
    struct Diagnostic {
        bool decoded = false;
        bool dm2 = false;
        int codeSlots = 0;     // whole codes the row's bytes hold
        QString why;           // a DM row not decoded: the reason
    };
    Diagnostic diagnostic;

    int generatedSignals() const;
    QString title() const; // "Receive frame 2 \"EEC1\""
};

// The members of a decoded DM row, in its structure's order; the code
// record's fields.
struct DiagnosticNames {
    static QStringList lamps();  // MIL, RSL, AWL, PL, then their _Flash states
    static QString codeCount() { return QStringLiteral("CodeCount"); }
    static QString noActiveFaults() { return QStringLiteral("NoActiveFaults"); }
    static QString codes() { return QStringLiteral("Codes"); }
};

struct Module {
    bool input = true;
    int number = 0;
    int64_t offset = 0, length = 0;
    QString what;          // "receive frame 1", "send status", "input block"
    QStringList contents;  // frames and signals inside
};

struct Options {
    QString projectName;
    QString prefix;        // empty: the project's name made into an identifier
    QDate date;            // written into the file's header
    QString programVersion;
};

struct Model {
    Options options;
    QString prefix;
    int64_t inputLength = 0, outputLength = 0;
    bool perFrameModules = false, sendByProfibus = false;
    int64_t statusBytes = 0, inputStatusOffset = 0, outputStatusOffset = 0;
    QVector<Module> modules;
    QVector<Frame> receive, send;
    QStringList sendStatusMembers; // one BOOL per send frame in the input status bytes

    // Names of the types and blocks.
    QString inputArrayType, outputArrayType, sendStatusType, decodeBlock, encodeBlock;
    // DM rows: the code record's type and the decode block's input choosing
    // the SPN layout of codes sent with the CM bit set.
    QString troubleCodeType, olderSpnMethod = QStringLiteral("OlderSpnMethod");
    bool hasDiagnostics() const;
    QString inputData = QStringLiteral("InputData"), outputData = QStringLiteral("OutputData"),
            sendStatus = QStringLiteral("SendStatus");
};

// The default prefix: the project's name made into an identifier.
QString defaultPrefix(const QString &projectName);

// The model from the project's documents and DBC files. Refuses (false,
// *error) a project that does not pass the size check, with its message,
// or whose layout differs from the GSD file's.
bool buildModel(ProjectDocuments &docs, QVector<DbcSource> sources, const Options &options, Model *model,
                QString *error);
// Same, reading the DBC files of the project folder.
bool buildModel(ProjectDocuments &docs, const QString &projectDir, const Options &options, Model *model,
                QString *error);

} // namespace Plc
