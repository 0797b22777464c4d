#include "CanDevice.h"

#include <QCanBus>
#include <QCanBusFrame>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <memory>

namespace CanDevice {

QStringList plugins()
{
    return QCanBus::instance()->plugins();
}

QStringList interfaces(const QString &plugin, QString *error)
{
    QStringList names;
    QString e;
    const QList<QCanBusDeviceInfo> infos = QCanBus::instance()->availableDevices(plugin, &e);
    for (const QCanBusDeviceInfo &i : infos)
        names << i.name();
    // Some plugins list nothing, or a fixed list, without a word when their
    // driver library is missing, and say so only when a device is made: one
    // is made (never connected) to find the reason at once.
    if (e.isEmpty() && plugins().contains(plugin)) {
        QString createError;
        std::unique_ptr<QCanBusDevice> probe(QCanBus::instance()->createDevice(
            plugin, names.isEmpty() ? QStringLiteral("can0") : names.first(), &createError));
        if (!probe)
            e = createError.isEmpty() ? QStringLiteral("the plugin cannot make a device") : createError;
    }
    if (error)
        *error = e;
    return names;
}

QCanBusDevice *create(const QString &plugin, const QString &interfaceName, int bitRate, QObject *parent,
                      QString *error)
{
    if (!plugins().contains(plugin)) {
        *error = QStringLiteral("There is no CAN plugin \"%1\" on this computer.").arg(plugin);
        return nullptr;
    }
    if (interfaceName.trimmed().isEmpty()) {
        *error = QStringLiteral("Choose a CAN interface of the plugin \"%1\".").arg(plugin);
        return nullptr;
    }
    // Some plugins accept any name and fail only later (or never, as the
    // virtual bus does); what they list is what is there.
    QString listError;
    const QStringList present = interfaces(plugin, &listError);
    // A bus named by its server's address ("tcp://127.0.0.1:35468/can0" on
    // the virtual bus) is not among the listed names.
    const bool byAddress = interfaceName.contains(QLatin1String("://"));
    if (!byAddress && !present.isEmpty() && !present.contains(interfaceName)) {
        *error = QStringLiteral("The CAN interface \"%1\" is not present on the plugin \"%2\" (present: %3).")
                     .arg(interfaceName, plugin, present.join(QLatin1String(", ")));
        return nullptr;
    }
    QString createError;
    QCanBusDevice *d = QCanBus::instance()->createDevice(plugin, interfaceName, &createError);
    if (!d) {
        *error = QStringLiteral("The CAN interface \"%1\" of the plugin \"%2\" cannot be used: %3")
                     .arg(interfaceName, plugin, createError.isEmpty() ? listError : createError);
        return nullptr;
    }
    d->setParent(parent);
    if (bitRate > 0)
        d->setConfigurationParameter(QCanBusDevice::BitRateKey, QVariant(bitRate));
    d->setConfigurationParameter(QCanBusDevice::ErrorFilterKey,
                                 QVariant::fromValue(QCanBusFrame::FrameErrors(QCanBusFrame::AnyError)));
    return d;
}

QString openFailure(const QString &plugin, const QString &interfaceName, const QString &reason)
{
    return QStringLiteral("The CAN interface \"%1\" of the plugin \"%2\" cannot be opened: %3")
        .arg(interfaceName, plugin, reason.isEmpty() ? QStringLiteral("no reason given") : reason);
}

Capture::CanFrame toFrame(const QCanBusFrame &qf)
{
    Capture::CanFrame f;
    f.id = qf.frameId();
    f.extended = qf.hasExtendedFrameFormat();
    f.remote = qf.frameType() == QCanBusFrame::RemoteRequestFrame;
    f.error = qf.frameType() == QCanBusFrame::ErrorFrame;
    const QByteArray payload = qf.payload();
    f.dlc = uint8_t(std::min<qsizetype>(payload.size(), 8));
    std::memcpy(f.data, payload.constData(), f.dlc);
    return f;
}

ErrorKind errorKind(QCanBusDevice::CanBusError error)
{
    switch (error) {
    case QCanBusDevice::NoError:
        return ErrorKind::None;
    // A configuration error is typically a bit rate the driver does not let
    // us set; the interface then runs at its own.
    case QCanBusDevice::ConfigurationError:
    case QCanBusDevice::WriteError:
    case QCanBusDevice::TimeoutError:
        return ErrorKind::Notice;
    case QCanBusDevice::ReadError:
    case QCanBusDevice::ConnectionError:
    case QCanBusDevice::OperationError:
    case QCanBusDevice::UnknownError:
        break;
    }
    return ErrorKind::Ends;
}

} // namespace CanDevice
