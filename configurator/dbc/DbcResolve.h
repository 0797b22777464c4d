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

// A long name is a name as the file's own are (letters, digits, '_');
// any other text is no name and the short one is kept.
bool isName(QStringView text);

// The note of a long name that is no name, of the object described
// ("message EEC1", "signal EngSpeed of message EEC1", "node ECU1").
QString longNameNote(const QString &value, const QString &object, const QString &kept);

// Once every statement is read: what the attributes say of the objects
// goes into them (long names of messages, signals and nodes, cycle times,
// SPNs), multiplexing rules are put in order, signals beyond their message
// marked, and the messages (the pseudo-message left out) handed to *file.
// nodeLongNames: the nodes' SystemNodeLongSymbol values as read.
// texts: the block the messages' names are in, where long names go too.
void resolveAttributes(QVector<Message> &&messages, const QExplicitlySharedDataPointer<MessageTexts> &texts,
                       QHash<QString, QString> nodeLongNames, File *file);

} // namespace Dbc::detail
