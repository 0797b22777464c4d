#pragma once
#include "BusAnalysis.h"
#include <QVector>

namespace BusScan {

// Whether a scanned group is one a gateway would take from the bus: a
// broadcast group (PDU2), which came complete at least once, from a sender
// a receive row can name (0 to 239). Requests, transport and address-claim
// traffic and commands to one node are PDU1 and so left out.
bool gatewayTakes(const Capture::ScanRow &row);

// The rows ticked by default when a project is made from a capture: those
// the gateway takes, as far as they fit the receive table in their order.
QVector<int> defaultPicks(const QVector<Capture::ScanRow> &rows);

} // namespace BusScan
