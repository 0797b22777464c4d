#pragma once
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

// "Playback" of Simulate Engine: A capture file played back onto the bus.
class SimPlaybackPage : public QWidget
{
public:
    explicit SimPlaybackPage(QWidget *parent);

    QLineEdit *E_Capture;
    QPushButton *BtnBrowse;     // "Open Capture..."
    QDoubleSpinBox *SB_Speed;
    QCheckBox *CK_Loop;         // "Loop"
    QCheckBox *CK_Standard;     // "Send 11-bit frames too"
    QLineEdit *E_Channel;       // the bus of the file to play; empty: every bus
    QPushButton *BtnPlay;       // "Play"
    QPushButton *BtnPause;      // "Pause" / "Resume"
    QPushButton *BtnStopPlay;   // "Stop Playback"
    QProgressBar *PB_Play;
};
