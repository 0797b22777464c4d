#pragma once
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;

// The CAN interface a bus window opens: plugin, interface and bit rate, one
// row, the same in the bus scan, the monitor and the simulation. The lists
// keep the objectNames CB_Plugin, CB_Interface and CB_BitRate.
class CanInterfacePicker : public QWidget
{
    Q_OBJECT
public:
    // pluginCaption carries the window's mnemonic for the plugin list.
    explicit CanInterfacePicker(QWidget *parent, const QString &pluginCaption = QStringLiteral("&Plugin"));

    QComboBox *pluginList;
    QComboBox *interfaceList; // editable: a plugin may not list every interface it can open
    QComboBox *bitRateList;   // the project's rates and "Interface's own" (0)

    // Fills the plugins at the window's first opening (some plugins load a
    // vendor's driver to list); true when it did, the interfaces listed too.
    bool fill();
    // Lists the chosen plugin's interfaces again, keeping the one typed or
    // chosen when it is still there.
    void listInterfaces();

    QString plugin() const;
    QString interfaceName() const; // as typed, trimmed
    int bitRate() const;           // bits per second, 0 for the interface's own
    // Chooses a rate of the list; false when it is not one.
    bool setBitRate(int bitsPerSecond);
    bool hasPlugins() const;

signals:
    // After each listing of interfaces: why the plugin could not list them,
    // empty when it could.
    void interfacesListed(const QString &error);
};
