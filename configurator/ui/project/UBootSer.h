#pragma once
#include "Workspace.h"
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSerialPort;
class QStackedLayout;
class TDeviceRead;
class QWidget;

// The update dialog: how to put the gateway into its boot loader, the port
// test, the update options and the start of the updater.
class TFBootSer : public QDialog
{
    Q_OBJECT
public:
    TFBootSer(Workspace &ws, QWidget *parent = nullptr);
    ~TFBootSer() override;

    // Page 1
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QComboBox *CB_Com;
    QPushButton *LbButton5; // refresh the port list
    QPushButton *LbButton1; // "Connect"
    QLabel *Label5;
    QLabel *Label6;
    QPushButton *LbButton3; // "Cancel"
    QPushButton *LbButton2; // "Next"
    // Page 2
    QWidget *Panel1;
    QLabel *Label7;
    QCheckBox *CB_Firm;
    QCheckBox *CB_RFirm;
    QCheckBox *CB_Proj;
    QCheckBox *CB_RProj;
    QPushButton *LbButton4; // "Execute update firmware"
    TDeviceRead *DeviceRead; // "Read from Device" and what follows

    // Opened only to test the port; closed before the updater starts.
    QSerialPort *Comm1;
    bool PortConnected = false;

    // Present ports in a stable order, then the extra ports of the settings
    // file (section "ports", key "extra").
    QStringList ListSerialPorts() const;
    void FillPortList();

public slots:
    void LbButton1Click();
    void LbButton2Click();
    void LbButton4Click();
    void LbButton5Click();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();
    void FormClose();
    void closePort();
    QList<QWidget *> page1Texts() const; // the six steps and the refresh button

    Workspace &ws;
    QWidget *page1;
    QStackedLayout *pages;
};
