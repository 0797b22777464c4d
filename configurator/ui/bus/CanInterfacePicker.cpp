#include "CanInterfacePicker.h"
#include "CanConnection.h"
#include "Controls.h"
#include "PargenDoc.h"
#include "ScanRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CanInterfacePicker::CanInterfacePicker(QWidget *parent, const QString &pluginCaption) : QWidget(parent)
{
    setObjectName(QStringLiteral("W_CanInterface"));
    pluginList = new QComboBox(this);
    pluginList->setObjectName(QStringLiteral("CB_Plugin"));
    interfaceList = new QComboBox(this);
    interfaceList->setObjectName(QStringLiteral("CB_Interface"));
    interfaceList->setEditable(true);
    interfaceList->setInsertPolicy(QComboBox::NoInsert);
    interfaceList->setMinimumContentsLength(10);
    bitRateList = new QComboBox(this);
    bitRateList->setObjectName(QStringLiteral("CB_BitRate"));
    for (const QString &rate : PargenDoc::canBaudRates())
        bitRateList->addItem(rate, BusScan::bitRateOfText(rate));
    bitRateList->addItem(QStringLiteral("Interface's own"), 0);
    auto *pluginLabel = makeLabel(this, "L_Plugin", pluginCaption, pluginList);
    auto *interfaceLabel = makeLabel(this, "L_Interface", QStringLiteral("&Interface"), interfaceList);
    // Tab lands in the list's edit: it carries the name too.
    interfaceList->lineEdit()->setAccessibleName(QStringLiteral("Interface"));
    auto *rateLabel = makeLabel(this, "L_BitRate", QStringLiteral("&Bit rate"), bitRateList);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(pluginLabel);
    row->addWidget(pluginList);
    row->addWidget(interfaceLabel);
    row->addWidget(interfaceList, 1);
    row->addWidget(rateLabel);
    row->addWidget(bitRateList);

    connect(pluginList, &QComboBox::currentTextChanged, this, &CanInterfacePicker::listInterfaces);
}

bool CanInterfacePicker::fill()
{
    if (!fillCanPlugins(pluginList))
        return false;
    listInterfaces();
    return true;
}

void CanInterfacePicker::listInterfaces()
{
    const QString was = interfaceList->currentText();
    interfaceList->clear();
    QString error;
    const QStringList names = CanConnection::interfaces(pluginList->currentText(), &error);
    interfaceList->addItems(names);
    if (names.contains(was))
        interfaceList->setCurrentText(was);
    emit interfacesListed(error);
}

QString CanInterfacePicker::plugin() const
{
    return pluginList->currentText();
}

QString CanInterfacePicker::interfaceName() const
{
    return interfaceList->currentText().trimmed();
}

int CanInterfacePicker::bitRate() const
{
    return bitRateList->currentData().toInt();
}

bool CanInterfacePicker::setBitRate(int bitsPerSecond)
{
    const int i = bitRateList->findData(bitsPerSecond);
    if (i < 0)
        return false;
    bitRateList->setCurrentIndex(i);
    return true;
}

bool CanInterfacePicker::hasPlugins() const
{
    return pluginList->count() > 0;
}
