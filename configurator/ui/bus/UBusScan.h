#pragma once
#include "AddRows.h"
#include "BusAnalysis.h"
#include "ScanRows.h"
#include "Workspace.h"

#include <QDialog>
#include <functional>
#include <memory>

class CanInterfacePicker;
class FrameTracePanel;
class LiveScan;
class NetworkPanel;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QThread;
class QTimer;
class ScanFilePanel;
class ScanLivePanel;
class ScanTableModel;
class TFMonitor;
namespace Capture {
class CaptureJob;
}

// "Bus Scan": what is on a J1939 bus, from a capture file or live from a CAN
// interface, and the rows it becomes in the receive table.
class TFBusScan : public QDialog
{
    Q_OBJECT
public:
    TFBusScan(Workspace &ws, QWidget *parent = nullptr);
    ~TFBusScan() override;

    // Capture file
    QPushButton *BtnOpenCapture; // "Open Capture..."
    QProgressBar *PB_Read;
    QPushButton *BtnStopRead;    // "Stop"
    QLabel *L_Summary;
    // Live bus
    CanInterfacePicker *Picker;
    QComboBox *CB_Plugin;
    QComboBox *CB_Interface;
    QComboBox *CB_BitRate;
    QPushButton *BtnStart;       // "Start"
    QPushButton *BtnStop;        // "Stop"
    QPushButton *BtnClear;       // "Clear"
    QLabel *L_Frames;
    QLineEdit *E_ReqPgn;
    QLineEdit *E_ReqSa;
    QPushButton *BtnRequest;     // "Request PGN"
    QLabel *L_Status;
    // Results
    QTabWidget *Tabs;            // "Parameter Groups"; a new view is a tab here
    QComboBox *CB_Channel;       // the bus of the capture whose groups are shown
    QLineEdit *E_Filter;
    QTableView *TV_Scan;
    NetworkPanel *Network;      // the "Network" tab: who claims which address
    QLabel *L_Other;             // "other groups: N", past the listed groups' cap
    QPushButton *BtnTickAll;     // "Tick All": every group listed (the filter's)
    QPushButton *BtnTickNone;    // "Tick None"
    QLabel *L_Ticked;
    QPushButton *BtnAdd;         // "Add to Receive Frames"
    QPushButton *BtnMonitor;     // "Monitor..."
    QPushButton *BtnFrames;      // "Frame Trace...": every frame of the capture read
    // The frame trace's window, made at its first opening.
    QDialog *traceWindow = nullptr;
    FrameTracePanel *trace = nullptr;
    QPushButton *BtnClose;       // "Close"

    ScanTableModel *model() const { return table; }
    QSortFilterProxyModel *proxy() const { return sorted; }
    LiveScan *live() const { return liveScan; }
    bool reading() const { return readThread != nullptr; }

    // Appends the rows to the receive table; false with the message to show
    // when not all of them fit (the table then stays as it was). The first
    // added row's number goes to *firstRow, how many were added to *count;
    // *message then tells of rows left out.
    std::function<bool(const QVector<AddRows::ReceiveRow> &, QString *message, int *firstRow, int *count)> onAdd;
    // The file "Open Capture..." reads; tests answer in place of the dialog.
    std::function<QString(QWidget *parent)> chooseCaptureFile;

    static constexpr int kRefreshMs = 250;

    void FormShow();
    void BtnOpenCaptureClick();
    void openCapture(const QString &path);
    void BtnStopReadClick();
    void BtnStartClick();
    void BtnStopClick();
    void BtnClearClick();
    void BtnRequestClick();
    void BtnAddClick();
    void BtnMonitorClick();
    // The monitor, made at its first opening.
    TFMonitor *monitor();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void adoptPanels(ScanFilePanel *fileBox, ScanLivePanel *liveBox);
    void makeViews();
    void connectControls();
    void pluginChosen(const QString &listError);
    void readFinished();
    void showProgress();
    void refreshLive();
    void liveEnded(const QString &reason);
    void updateControls();
    void updateTicked();
    void stopEverything();
    void showChannel();
    void clearCapture();
    void showOther(int64_t messages);
    void fitColumns();

    Workspace &ws;
    ScanTableModel *table;
    QSortFilterProxyModel *sorted;
    LiveScan *liveScan;
    QTimer *refreshTimer;
    QTimer *progressTimer;
    QThread *readThread = nullptr;
    quint64 readGeneration = 0;
    BusScan::Requests requests; // sent by "Request PGN" since the last clear
    std::unique_ptr<Capture::CaptureJob> job;
    bool showsCapture = false;
    // A capture's rows of every bus; the table shows those of CB_Channel's.
    QVector<Capture::ScanRow> captureRows;
    TFMonitor *FMonitor = nullptr;
};
