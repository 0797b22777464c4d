#pragma once
#include <QGroupBox>

class CanInterfacePicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

// "Source" of the Monitor: a capture file with its speed and time, or the
// live bus through its interface; Start, Pause, Stop and the status line.
class MonitorSourcePanel : public QGroupBox
{
public:
    explicit MonitorSourcePanel(QWidget *parent);

    QRadioButton *RB_File;       // "Capture file"
    QRadioButton *RB_Live;       // "Live bus"
    QLineEdit *E_File;
    QPushButton *BtnOpenCapture; // "Open Capture..."
    QComboBox *CB_Speed;
    QSlider *SL_Time;
    QLabel *L_Time;
    CanInterfacePicker *Picker;
    QPushButton *BtnStart;       // "Start"
    QPushButton *BtnPause;       // "Pause" / "Resume"
    QPushButton *BtnStop;        // "Stop"
    QLabel *L_Status;

private:
    void layOut();

    QLabel *speedLabel;
    QLabel *timeLabel;
};
