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
    QString rate;            // the repetition as people say it: "engine speed dependent", "on request"

    static constexpr int kVariableLength = -1;
    bool isVariable() const { return length == kVariableLength; }
    // Bytes a receive row should take: the fixed length, else the transport
    // protocol's largest message.
    int maxLength() const { return isVariable() ? 1785 : length; }
};

// Every entry, sorted by data page and PGN.
const QVector<PgnInfo> &catalogue();
// The entry of a group (PDU1 rule applied to pgn); nullptr when unknown.
const PgnInfo *findPgn(int dataPage, uint32_t pgn);
// Entries matching a search text: a number (decimal, or hexadecimal with
// 0x/$ or with hex digits) matches the PGN; otherwise the text is looked for,
// ignoring case, in the acronym and the name. Exact acronym matches first.
QVector<const PgnInfo *> searchCatalogue(const QString &text);

} // namespace J1939
