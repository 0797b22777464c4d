#pragma once
#include "CanFrame.h"

#include <QCanBusDevice>
#include <QString>
#include <QStringList>

class QCanBusFrame;
class QObject;

// Finding and making a CAN interface through Qt SerialBus, the same for
// the bus scan, the monitor and the simulation.
namespace CanDevice {

QStringList plugins();
// The interfaces a plugin lists; *error is its reason when it cannot list,
// or why it cannot make a device (its driver library missing), so that a
// window can say so as soon as the plugin is chosen.
QStringList interfaces(const QString &plugin, QString *error = nullptr);

// The device for a plugin's interface, not yet connected: the bit rate set
// when above 0 (else the interface's own), every kind of error frame let
// through (bus-off and the like arrive as error frames). nullptr, with why
// in *error, when there is no such plugin or interface.
QCanBusDevice *create(const QString &plugin, const QString &interfaceName, int bitRate, QObject *parent,
                      QString *error);

// "The CAN interface "can0" of the plugin "socketcan" cannot be opened: ..."
QString openFailure(const QString &plugin, const QString &interfaceName, const QString &reason);

// A frame as the analysis and the simulation take it (no time stamp).
Capture::CanFrame toFrame(const QCanBusFrame &qf);

// What a device's error means to the one using it: nothing, a notice to
// show (a bit rate the driver would not take, a write that failed), or the
// end of its use of the bus.
enum class ErrorKind { None, Notice, Ends };
ErrorKind errorKind(QCanBusDevice::CanBusError error);

} // namespace CanDevice
