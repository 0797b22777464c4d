#include "UBootSer.h"

#include "Accessibility.h"
#include "Controls.h"
#include "ExecuteAndWait.h"
#include "Messages.h"
#include "ModemLines.h"
#include "UDeviceRead.h"
#include "UpdaterLaunch.h"
#include "WindowPlace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(true);
    return c;
}
} // namespace

TFBootSer::TFBootSer(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint),
      ws(w)
{
    Accessibility::install();
    setObjectName(QStringLiteral("FBootSer"));
    setWindowTitle(QStringLiteral("Update Firmware from Serial (RS232)"));

    Comm1 = new QSerialPort(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));

    // Page 1: putting the device into its boot loader and testing the port.
    page1 = new QWidget(this);
    page1->setObjectName(QStringLiteral("Page1"));
    Label1 = makeLabel(page1, "Label1", QStringLiteral("Follow these steps to update the ZO40918 from RS232:"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label2 = makeLabel(page1, "Label2", QStringLiteral("1 - Turn OFF the Device"));
    Label3 = makeLabel(page1, "Label3", QStringLiteral("2 - Insert the Boot Jumper (see the manual)"));
    Label4 = makeLabel(page1, "Label4", QStringLiteral("3 - Select the  COM port and press the connect button"));
    CB_Com = new QComboBox(page1);
    CB_Com->setObjectName(QStringLiteral("CB_Com"));
    CB_Com->setEditable(false);
    CB_Com->setMinimumWidth(160);
    CB_Com->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    CB_Com->setAccessibleName(Label4->text());
    Label4->setBuddy(CB_Com);
    LbButton5 = makeButton(page1, "LbButton5", QString());
    LbButton5->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    LbButton5->setToolTip(QStringLiteral("Update COM Port List"));
    LbButton5->setAccessibleName(QStringLiteral("Update COM Port List"));
    LbButton1 = makeButton(page1, "LbButton1", QStringLiteral("Connect"));
    Label5 = makeLabel(page1, "Label5", QStringLiteral("4 - Turn ON the Device"));
    Label6 = makeLabel(page1, "Label6", QStringLiteral("5 - Check the BOOT led. It must blink quickly"));
    LbButton3 = makeButton(page1, "LbButton3", QStringLiteral("Cancel"));
    LbButton2 = makeButton(page1, "LbButton2", QStringLiteral("Next"));

    auto *portRow = new QHBoxLayout;
    portRow->setContentsMargins(16, 0, 0, 0);
    portRow->addWidget(CB_Com, 1);
    portRow->addWidget(LbButton5);
    portRow->addSpacing(12);
    portRow->addWidget(LbButton1);
    auto *buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    buttons1->addWidget(LbButton3);
    buttons1->addWidget(LbButton2);
    auto *v1 = new QVBoxLayout(page1);
    v1->addWidget(Label1);
    v1->addSpacing(6);
    v1->addWidget(Label2);
    v1->addWidget(Label3);
    v1->addWidget(Label4);
    v1->addLayout(portRow);
    v1->addWidget(Label5);
    v1->addWidget(Label6);
    v1->addStretch();
    v1->addLayout(buttons1);

    // Page 2: what the updater is to do.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label7 = makeLabel(Panel1, "Label7", QStringLiteral("Update Device Options"));
    Label7->setFont(bold);
    CB_Firm = makeCheck(Panel1, "CB_Firm", QStringLiteral("Firmware"));
    CB_RFirm = makeCheck(Panel1, "CB_RFirm", QStringLiteral("Read Firmware when finish"));
    CB_Proj = makeCheck(Panel1, "CB_Proj", QStringLiteral("Project"));
    CB_RProj = makeCheck(Panel1, "CB_RProj", QStringLiteral("Read Project when finish"));
    // Before the update's button, so that Tab goes in the order shown.
    DeviceRead = new TDeviceRead(ws, [this] { return CB_Com->currentText(); }, Panel1);
    LbButton4 = makeButton(Panel1, "LbButton4", QStringLiteral("Execute update firmware"));
    const auto indented = [](QWidget *w) {
        auto *h = new QHBoxLayout;
        h->setContentsMargins(24, 0, 0, 0);
        h->addWidget(w);
        return h;
    };
    auto *buttons2 = new QHBoxLayout;
    buttons2->addStretch();
    buttons2->addWidget(LbButton4);
    auto *v2 = new QVBoxLayout(Panel1);
    v2->addWidget(Label7);
    v2->addSpacing(6);
    v2->addWidget(CB_Firm);
    v2->addLayout(indented(CB_RFirm));
    v2->addWidget(CB_Proj);
    v2->addLayout(indented(CB_RProj));
    v2->addSpacing(6);
    v2->addWidget(DeviceRead);
    v2->addStretch();
    v2->addLayout(buttons2);

    // Page 2 covers the whole of page 1 once shown.
    pages = new QStackedLayout(this);
    pages->addWidget(page1);
    pages->addWidget(Panel1);

    connect(LbButton1, &QPushButton::clicked, this, &TFBootSer::LbButton1Click);
    connect(LbButton2, &QPushButton::clicked, this, &TFBootSer::LbButton2Click);
    connect(LbButton3, &QPushButton::clicked, this, &QDialog::reject);
    connect(LbButton4, &QPushButton::clicked, this, &TFBootSer::LbButton4Click);
    connect(LbButton5, &QPushButton::clicked, this, &TFBootSer::LbButton5Click);

    setFixedSize(sizeHint().expandedTo(QSize(440, 0)));
    WindowPlace::centreWhenShown(this);
}

TFBootSer::~TFBootSer() = default;

QStringList TFBootSer::ListSerialPorts() const
{
    QStringList present;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        present << info.portName();
    QStringList ports = UpdaterLaunch::sortedPortNames(present);
    for (const QString &extra : UpdaterLaunch::extraPorts(ws.settingsPath()))
        if (!ports.contains(extra))
            ports << extra;
    return ports;
}

void TFBootSer::FillPortList()
{
    CB_Com->clear();
    CB_Com->addItems(ListSerialPorts());
    if (CB_Com->count() > 0)
        CB_Com->setCurrentIndex(0);
}

void TFBootSer::showEvent(QShowEvent *e)
{
    // Only when the program opens the dialog, not when the desktop restores it.
    if (!e->spontaneous())
        FormShow();
    QDialog::showEvent(e);
}

QList<QWidget *> TFBootSer::page1Texts() const
{
    return {Label1, Label2, Label3, Label4, Label5, Label6, LbButton5};
}

void TFBootSer::FormShow()
{
    PortConnected = false;
    for (QWidget *w : page1Texts())
        w->show();
    pages->setCurrentWidget(page1);
    FillPortList();
}

void TFBootSer::closePort()
{
    if (Comm1->isOpen())
        Comm1->close();
    Comm1->clearError();
}

void TFBootSer::LbButton1Click()
{
    PortConnected = false;
    closePort();
    // QSerialPort opens "\\.\" + name on Windows and keeps a full path
    // elsewhere: the device the updater is given for the same entry.
    Comm1->setPortName(CB_Com->currentText());
    Comm1->setBaudRate(QSerialPort::Baud9600);
    Comm1->setDataBits(QSerialPort::Data8);
    Comm1->setParity(QSerialPort::NoParity);
    Comm1->setStopBits(QSerialPort::OneStop);
    Comm1->setFlowControl(QSerialPort::NoFlowControl);
    bool ok = !CB_Com->currentText().isEmpty() && Comm1->open(QIODevice::ReadWrite);
    // A line without modem lines (a pseudo-terminal) cannot raise DTR; that
    // is no fault of the port.
    if (ok && !Comm1->setDataTerminalReady(true))
        ok = modemLinesMissing(Comm1->error());
    if (!ok) {
        closePort();
        Messages::error(this, QStringLiteral("Error!! Com Port cannot be open."));
        return;
    }
    PortConnected = true;
}

void TFBootSer::LbButton2Click()
{
    if (!PortConnected) {
        Messages::error(this, QStringLiteral("Select one port."));
        return;
    }
    for (QWidget *w : page1Texts())
        w->hide();
    pages->setCurrentWidget(Panel1);
    closePort();
}

void TFBootSer::LbButton4Click()
{
    UpdaterLaunch::Options o;
    o.firmWrite = CB_Firm->isChecked();
    o.firmRead = CB_RFirm->isChecked();
    o.projWrite = CB_Proj->isChecked();
    o.projRead = CB_RProj->isChecked();
    const UpdaterLaunch::Command command = UpdaterLaunch::UpdaterCommandLine(ws, CB_Com->currentText(), o);
    closePort(); // the updater opens the same port itself
    ExecuteAndWait(this, command);
}

void TFBootSer::LbButton5Click()
{
    FillPortList();
}

void TFBootSer::FormClose()
{
    closePort();
}

void TFBootSer::done(int r)
{
    FormClose();
    QDialog::done(r);
}
