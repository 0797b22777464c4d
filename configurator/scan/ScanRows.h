#pragma once
#include "AddRows.h"
#include "BusAnalysis.h"
#include "CaptureReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <cstdint>

// What the bus scan window needs beyond the analysis: the bit rate the
// project's bus runs at, the receive rows a result becomes, the one frame
// the scan may send (a request), and how a read is summed up.
namespace BusScan {

constexpr int kDefaultBitRate = 250000;

// "250K" -> 250000, "1000K" or "1M" -> 1000000, "125000" -> 125000;
// 0 when the text is no bit rate.
int bitRateOfText(const QString &text);
// 250000 -> "250K", 1000000 -> "1000K": the way the communication settings
// name them.
QString bitRateText(int bitsPerSecond);

// The J1939 bit rate of the project's communication settings (pargen.xml).
// A project without the file runs at the settings' default (250K); when the
// file cannot be read or names no rate, kDefaultBitRate is returned and
// *note says why.
int projectBitRate(const QString &parGenPath, QString *note = nullptr);

// How messages name a result row: "EEC1 (0xF004) from 0".
QString rowLabel(const Capture::ScanRow &row);

// The receive rows the chosen results become, in their order: data page,
// PGN, source address, the catalogue's acronym as mnemonic, longer
// messages as transport-protocol rows. A receive row holds a source address
// from 0 to 239 only: a transport-protocol row from a higher address gets an
// empty address (it then takes the group from any sender); a single frame
// from one cannot be a receive row, and then nothing is returned, with
// *message naming it.
bool receiveRows(const QVector<Capture::ScanRow> &chosen, QVector<AddRows::ReceiveRow> *rows, QString *message);

// The Request (PGN 0xEA00) for a parameter group, sent to the global
// address: its 29-bit identifier and its three data bytes (the requested
// PGN, data page bit included, low byte first). pgnText is integer text up
// to 0x1FFFF (a data page 1 group with its page bit); sourceText the
// sender's address, 0 to 253. False with a message on bad input.
// Groups the scan asked for with "Request PGN": how many requests went out
// for each, keyed by the PGN with its data page bit.
using Requests = QHash<uint32_t, int>;
// A group that came no more often than it was asked for is sent on request
// on that bus: its row asks for it (On Request) instead of waiting for it.
void markOnRequest(QVector<AddRows::ReceiveRow> *rows, const QVector<Capture::ScanRow> &chosen,
                   const Requests &requests);

struct Request {
    uint32_t id = 0;
    QByteArray data;
    uint32_t pgn = 0;      // the requested PGN, data page bit included
    int sourceAddress = 0; // the sender's
};
constexpr int kDefaultToolAddress = 0xF9; // the usual address of a service tool
bool buildRequest(const QString &pgnText, const QString &sourceText, Request *request, QString *message);

// "bus.log: candump log, 64 lines, 57 J1939 frames. Skipped: 1 error frame,
// ... Unreadable lines: 1 (line 45)." on several lines.
QString readSummary(const QString &fileName, Capture::Format format, const Capture::ReadStats &stats);
// "Transport data without an announcement: 3 packets (2 after EEC1 (0xF004)
// from 0)." and, when some were given up, "Transfers given up with more
// than 4096 open at once: 5." Lines of their own, each ending in a newline.
QString transportSummary(int64_t unannounced, int64_t dropped, const QVector<Capture::ScanRow> &rows);

} // namespace BusScan
