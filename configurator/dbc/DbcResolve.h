#pragma once
#include "DbcFile.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace Dbc::detail {

// The message some tools write to hold signals of no message; never listed.
inline const QString kIndependentSignals = QStringLiteral("VECTOR__INDEPENDENT_SIG_MSG");

// The message's plain multiplexor: its first signal marked "M" alone; -1
// for none.
int findPlainMultiplexor(const QVector<Signal> &list);

// Once every statement is read: what the attributes say of the objects
// goes into them (long names of messages, signals and nodes, cycle times,
// SPNs), multiplexing rules are put in order, signals beyond their message
// marked, and the messages (the pseudo-message left out) handed to *file.
// nodeLongNames: the nodes' SystemNodeLongSymbol values as read.
void resolveAttributes(QVector<Message> &&messages, QHash<QString, QString> nodeLongNames, File *file);

} // namespace Dbc::detail
