#pragma once
#include "CanFrame.h"
#include "Requester.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "CanConnection.h"
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace J1939 {
class AddressClaims;
}

// "Request...": one Request (PGN 0xEA00) at a time, sent only when the user
// clicks, with the answers (single frames, transport messages, NACKs) as
// they come. Frames of the bus reach it through takeFrame(); it writes on
// the device the window has open.
class RequestDialog : public QDialog
{
    Q_OBJECT
public:
    struct Target {
        QString label;   // "EEC1 (0xF004) from 0"
        uint32_t pgn = 0; // with the data page bit
        int address = 255;
    };

    explicit RequestDialog(QWidget *parent = nullptr);
    ~RequestDialog() override;

    void setDevice(CanConnection *device);
    // The project's receive rows, asked for in one click.
    void setTargets(const QVector<Target> &targets);
    // Who holds which address, to name the controller when codes are cleared.
    void setClaims(const J1939::AddressClaims *claims, int channel = -1);
    // A frame of the bus, in the order the window has them.
    void takeFrame(const Capture::CanFrame &f);
    // Sends a Request as the fields say; false with the reason shown.
    bool sendRequest();
    // A request is out and its answers are still taken.
    bool waiting() const { return requester != nullptr; }

    QComboBox *CB_Target;
    QLineEdit *E_Pgn, *E_To, *E_From;
    QPushButton *BtnSend, *BtnDm2, *BtnDm3, *BtnDm11, *BtnClose;
    QTableWidget *TW_Answers;
    QLabel *L_Status;

private:
    bool send(uint32_t pgn, int to);
    void clearCodes(uint32_t pgn, const QString &what);
    void tick();
    void showAnswers(const QVector<Capture::Requester::Answer> &answers);
    void updateControls();
    int64_t nowUs() const;

    QPointer<CanConnection> device;
    const J1939::AddressClaims *claims = nullptr;
    int claimsChannel = -1;
    QVector<Target> targets;
    std::unique_ptr<Capture::Requester> requester;
    int64_t sentUs = 0;
    QElapsedTimer clock;
    QTimer timer;
};
