#pragma once
#include <QString>
#include <QVector>
#include <cstdint>

// Parameter groups of the public J1939 application and network layers that
// a gateway on an engine, genset, transmission or vehicle bus usually meets.
namespace J1939 {

struct PgnInfo {
    int dataPage = 0;
    uint32_t pgn = 0;        // without the data page bit; PDU1 groups with low byte 0
    QString acronym;         // "EEC1"
    QString name;            // "Electronic Engine Controller 1"
    int length = 8;          // data bytes; kVariableLength when it varies
    int priority = 6;        // usual (default) priority
    int rateMs = 0;          // usual repetition in ms; 0 when sent on request or on event
    QString rate;            // the repetition as people say it: "every 100 ms", "on request"

    static constexpr int kVariableLength = -1;
    bool isVariable() const { return length == kVariableLength; }
    // Bytes a receive row should take: the fixed length, else the transport
    // protocol's largest message.
    int maxLength() const { return isVariable() ? 1785 : length; }
};

// Every entry, sorted by data page and PGN.
const QVector<PgnInfo> &catalogue();
// The entry of a group (PDU1 rule applied to pgn); nullptr when unknown.
// Any PGN from 0xFF00 to 0xFFFF on data page 0 is Proprietary B.
const PgnInfo *findPgn(int dataPage, uint32_t pgn);
// Entries matching a search text: a number (decimal, or hexadecimal with
// 0x/$ or with hex digits) matches the PGN; otherwise the text is looked for,
// ignoring case, in the acronym and the name. Exact acronym matches first,
// then the number, acronyms that begin with the text, the text inside an
// acronym, inside a name, and last entries holding each word of the text.
// Bare hex digits count as a number only when no text matches ("EEC1" and
// "DD" are acronyms). A number above 0xFFFF is the 18-bit PGN with the data
// page bit (0x1EF00). An empty text gives every entry.
QVector<const PgnInfo *> searchCatalogue(const QString &text);

// "8 bytes", "3 bytes", "variable length", "no data"
QString lengthText(const PgnInfo &info);
// "EEC1 – Electronic Engine Controller 1, 8 bytes, engine speed dependent"
QString describe(const PgnInfo &info);
// What a table row's "Data Page" and "PGN" cells name, for the line under
// the grid: the entry's description, a note for a PGN the catalogue does
// not hold or out of range, and an empty text when the PGN cell holds no
// integer text. A data page other than 1 is taken as 0.
QString describeCells(const QString &dataPageCell, const QString &pgnCell);

} // namespace J1939
