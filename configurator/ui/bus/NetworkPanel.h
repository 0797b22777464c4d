#pragma once
#include "CanFrame.h"
#include "NetworkNames.h"
#include "RequestDialog.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <memory>

#include "CanConnection.h"
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;
namespace Capture {
class CaptureJob;
}

// The "Network" tab of the bus windows: who claims which address, live on
// the bus or from a capture, contention and Cannot Claim marked, the
// project's receive rows beside the address they wait for. It says that the
// window only listens; "Request..." is the one way to send.
class NetworkPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NetworkPanel(QWidget *parent = nullptr);
    ~NetworkPanel() override;

    // The project's receive rows (their source addresses marked); empty: none.
    void setProject(const QString &projectDir);
    void setChannelNames(const QStringList &names);
    // A frame of the live bus, on the window's thread.
    void addFrame(const Capture::CanFrame &f);
    void clear();
    // Shows what changed since the last call (the window's refresh timer).
    void refresh();
    // The claims of a capture file, read on a thread of its own (progress
    // and Stop in the tab).
    void readCapture(const QString &path);
    bool reading() const { return readThread != nullptr; }
    void stopReading();
    // The open bus the Request dialog sends on; nullptr while none is.
    void setDevice(CanConnection *device);
    RequestDialog *requestDialog() const { return dialog; }
    const J1939::AddressClaims &claims() const { return names->claims(); }

    QTableWidget *TW_Network;
    QLabel *L_Listening, *L_Waiting;
    QPushButton *BtnRequest, *BtnStopRead;
    QProgressBar *PB_Read;

private:
    void openRequest();
    void readDone();
    struct ReceiveRow {
        QString label;
        int dataPage = 0;
        uint32_t pgn = 0;
        int address = -1;
    };
    std::unique_ptr<Capture::NetworkNames> names;
    QStringList channelNames;
    QVector<ReceiveRow> receiveRows;
    QVector<RequestDialog::Target> targets;
    uint64_t shownRevision = ~uint64_t(0);
    QPointer<CanConnection> device;
    RequestDialog *dialog = nullptr;
    // The capture read
    std::unique_ptr<Capture::CaptureJob> job;
    std::unique_ptr<Capture::NetworkNames> readNames;
    QThread *readThread = nullptr;
    QTimer *progressTimer = nullptr;
};
