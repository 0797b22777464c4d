#pragma once
#include "CaptureReplay.h"
#include "Workspace.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>

class CanConnection;
class CanInterfacePicker;
class FrameTracePanel;
class MonitorSourcePanel;
class NetworkPanel;
class MonitorSignalModel;
class MonitorHexModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSortFilterProxyModel;
class QSpinBox;
class QTableView;
class QTableWidget;
class QTabWidget;
class QThread;
class QTimer;
class SignalPlot;
class TFSimulate;

// "Monitor": the project acting as the gateway does, on a capture file or
// the live bus: every DBC signal's value in the PROFIBUS data, the input and
// output bytes, stale rows, the DM1/DM2 codes and a plot. It only listens.
class TFMonitor : public QDialog
{
    Q_OBJECT
public:
    TFMonitor(Workspace &ws, QWidget *parent = nullptr);
    ~TFMonitor() override;

    // Source
    MonitorSourcePanel *Source;  // "Source"
    QRadioButton *RB_File;      // "Capture file"
    QRadioButton *RB_Live;      // "Live bus"
    QLineEdit *E_File;
    QPushButton *BtnOpenCapture; // "Open Capture..."
    QComboBox *CB_Speed;
    QSlider *SL_Time;
    QLabel *L_Time;
    CanInterfacePicker *Picker;
    QComboBox *CB_Plugin;
    QComboBox *CB_Interface;
    QComboBox *CB_BitRate;
    QPushButton *BtnStart;      // "Start"
    QPushButton *BtnPause;      // "Pause" / "Resume"
    QPushButton *BtnStop;       // "Stop"
    QLabel *L_Status;
    // Views
    QTabWidget *Tabs;           // "Signals", "Input Data", "Output Data", "DM1", "Plot", "Network", "Frames"
    NetworkPanel *Network;
    FrameTracePanel *Trace;     // the "Frames" tab: every frame of the capture
    QLineEdit *E_Filter;
    QTableView *TV_Signals;
    QLabel *L_NoDbc;            // "No DBC file in this project: ..."
    QTableView *TV_Input;
    QTableView *TV_Output;
    QComboBox *CB_SpnMethod;
    QTableWidget *TW_Dm;
    SignalPlot *Plot;
    QPushButton *BtnZoomIn;
    QPushButton *BtnZoomOut;
    QPushButton *BtnShowAll;
    QSpinBox *SB_PlotSpan;      // "Show the last" seconds of a live bus
    QPushButton *BtnSimulate;   // "Simulate Engine..."
    QPushButton *BtnClose;      // "Close"

    MonitorSignalModel *signalModel() const { return signalsModel; }
    QSortFilterProxyModel *signalProxy() const { return signalsProxy; }
    MonitorHexModel *inputModel() const { return inputHex; }
    MonitorHexModel *outputModel() const { return outputHex; }
    CanConnection *live() const { return liveBus; }
    // "Simulate Engine" of the project, made when first opened from here:
    // the bench sends the engine's traffic while this window watches it.
    TFSimulate *simulate();
    bool playing() const { return replayThread != nullptr || liveRunning(); }
    bool liveRunning() const;
    bool replayAtEnd() const;
    const Monitor::Snapshot &shown() const { return current; }

    // The file "Open Capture..." chooses; tests answer in place of the dialog.
    std::function<QString(QWidget *parent)> chooseCaptureFile;

    static constexpr int kRefreshMs = 200;

    void FormShow();
    void BtnOpenCaptureClick();
    void BtnStartClick();
    void BtnPauseClick();
    void BtnStopClick();
    // Starts the capture at once (the file chosen, the speed as set).
    void playCapture(const QString &path);
    // Takes what the source has now into the window.
    void refresh();
    // Ticks or unticks a signal (index into the snapshot's list) for the plot.
    void setPlotted(int signalIndex, bool on);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void makeViews();
    void connectControls();
    void pluginChosen(const QString &listError);
    void speedChosen();
    void methodChosen();
    void timeMoved(int value);
    void updateControls();
    void stopEverything();
    void fillDm();
    void showSnapshot(Monitor::Snapshot snapshot);
    void followClock();
    void liveEnded(const QString &reason);
    double speedFactor() const;
    Dm1::SpnMethod method() const;

    Workspace &ws;
    MonitorSignalModel *signalsModel;
    QSortFilterProxyModel *signalsProxy;
    MonitorHexModel *inputHex;
    MonitorHexModel *outputHex;
    QTimer *refreshTimer;
    CanConnection *liveBus;
    std::unique_ptr<Monitor::GatewayView> liveView;
    std::unique_ptr<Monitor::PointCollector> liveCollector;
    double plotSpan = 10; // the plot's width last set by followClock()
    std::unique_ptr<Monitor::CaptureReplay> replay;
    QThread *replayThread = nullptr;
    Monitor::Snapshot current;
    int shownGeneration = -1;
    bool paused = false;
    bool sliderByUs = false; // the slider is being set by refresh()
    TFSimulate *FSimulate = nullptr;
};
