#pragma once
#include <QGroupBox>

class CanInterfacePicker;
class QPushButton;

// "CAN interface" of Simulate Engine: the interface to send on, and the
// engine's Start and Stop.
class SimBusPanel : public QGroupBox
{
public:
    explicit SimBusPanel(QWidget *parent);

    CanInterfacePicker *Picker;
    QPushButton *BtnStart; // "Start"
    QPushButton *BtnStop;  // "Stop"
};
