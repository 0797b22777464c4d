#pragma once
#include <QGroupBox>

class CanInterfacePicker;
class QLabel;
class QLineEdit;
class QPushButton;

// "Live Bus" of Bus Scan: the interface to listen on, Start, Stop and
// Clear, the frame counter, the one request the scan may send, the status.
class ScanLivePanel : public QGroupBox
{
public:
    explicit ScanLivePanel(QWidget *parent);

    CanInterfacePicker *Picker;
    QPushButton *BtnStart;   // "Start"
    QPushButton *BtnStop;    // "Stop"
    QPushButton *BtnClear;   // "Clear"
    QLabel *L_Frames;
    QLineEdit *E_ReqPgn;
    QLineEdit *E_ReqSa;
    QPushButton *BtnRequest; // "Request PGN"
    QLabel *L_Status;

private:
    void layOut();

    QLabel *reqLabel;
    QLabel *saLabel;
};
