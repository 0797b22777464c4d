// Why a CAN plugin cannot be used is known as soon as it is chosen: what
// listing its interfaces says, or else what making a device says (a driver
// library that is missing), for every plugin installed here.
#include "CanDevice.h"

#include <QCanBus>
#include <QTest>
#include <memory>

class tst_CanDevice : public QObject
{
    Q_OBJECT
private slots:
    void reasonWhenChosen_data()
    {
        QTest::addColumn<QString>("plugin");
        for (const QString &p : QCanBus::instance()->plugins())
            QTest::newRow(qPrintable(p)) << p;
        if (QCanBus::instance()->plugins().isEmpty())
            QTest::newRow("none") << QString();
    }
    void reasonWhenChosen()
    {
        QFETCH(QString, plugin);
        if (plugin.isEmpty())
            QSKIP("no CAN plugin installed");
        QString listError;
        const QList<QCanBusDeviceInfo> listed = QCanBus::instance()->availableDevices(plugin, &listError);
        QString createError;
        const std::unique_ptr<QCanBusDevice> made(QCanBus::instance()->createDevice(
            plugin, listed.isEmpty() ? QStringLiteral("can0") : listed.first().name(), &createError));

        QString error;
        const QStringList names = CanDevice::interfaces(plugin, &error);
        QCOMPARE(names.size(), listed.size());
        if (!listError.isEmpty())
            QCOMPARE(error, listError);
        else if (!made)
            QCOMPARE(error, createError.isEmpty() ? QStringLiteral("the plugin cannot make a device") : createError);
        else
            QCOMPARE(error, QString());
    }

    // The Linux build has a plugin that lists a fixed interface without its
    // library; the reason must come with the list.
    void fixedListWithoutLibrary()
    {
        if (!QCanBus::instance()->plugins().contains(QStringLiteral("tinycan")))
            QSKIP("Qt's Tiny-CAN plugin is not installed");
        QString createError;
        const std::unique_ptr<QCanBusDevice> made(
            QCanBus::instance()->createDevice(QStringLiteral("tinycan"), QStringLiteral("can0.0"), &createError));
        if (made)
            QSKIP("the Tiny-CAN library is installed here");
        QString error;
        CanDevice::interfaces(QStringLiteral("tinycan"), &error);
        QVERIFY2(error.contains(QStringLiteral("mhstcan")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_CanDevice)
#include "tst_candevice.moc"
