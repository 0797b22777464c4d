#pragma once
#include <QGroupBox>

class QLabel;
class QProgressBar;
class QPushButton;

// "Capture File" of Bus Scan: the file to read, its progress and summary.
class ScanFilePanel : public QGroupBox
{
public:
    explicit ScanFilePanel(QWidget *parent);

    QPushButton *BtnOpenCapture; // "Open Capture..."
    QPushButton *BtnFrames;      // "Frame Trace..." of the capture read
    QProgressBar *PB_Read;
    QPushButton *BtnStopRead;    // "Stop"
    QLabel *L_Summary;
};
