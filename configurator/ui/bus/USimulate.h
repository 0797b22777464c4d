#pragma once
#include "EditorTable.h"
#include "SimModel.h"
#include "Workspace.h"

#include <QDialog>
#include <functional>
#include <optional>

class CanInterfacePicker;
class SimBusPanel;
class SimClaimsPage;
class SimCodesPage;
class SimMessagesPage;
class SimPlaybackPage;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimer;
class SimRunner;

// "Simulate Engine": the project's receive frames sent onto a CAN interface
// as the engine would send them, with the values, trouble codes and address
// claims the user sets; or a capture file played back. The logic is
// Sim::Engine and Sim::Playback; this window only edits and shows.
class TFSimulate : public QDialog
{
    Q_OBJECT
public:
    TFSimulate(Workspace &ws, QWidget *parent = nullptr);
    ~TFSimulate() override;

    // Interface
    SimBusPanel *Bus;           // "CAN interface"
    CanInterfacePicker *Picker;
    QComboBox *CB_Plugin;
    QComboBox *CB_Interface;
    QComboBox *CB_BitRate;
    QPushButton *BtnStart;      // "Start"
    QPushButton *BtnStop;       // "Stop"
    QTabWidget *Tabs;           // the pages below; a new page is a tab here
    // Messages
    QTableWidget *TW_Messages;  // on/off tick and cycle (ms) editable
    QTableWidget *TW_Signals;   // of the chosen message
    QComboBox *CB_Wave;
    QLineEdit *E_Value;
    QSlider *S_Value;
    QLineEdit *E_Low;
    QLineEdit *E_High;
    QSpinBox *SB_Period;
    QSpinBox *SB_BamSpacing;
    QCheckBox *CK_DbcOnly;      // "Also the DBC messages no row takes"
    // Trouble codes
    QCheckBox *CK_Dm1;          // "Send DM1"
    QSpinBox *SB_Dm1Source;
    QTableWidget *TW_Codes;
    QLineEdit *E_Spn;
    QSpinBox *SB_Fmi;
    QSpinBox *SB_Oc;
    QComboBox *CB_Mil, *CB_Rsl, *CB_Awl, *CB_Pl;
    QPushButton *BtnAddCode;    // "Add Code"
    QPushButton *BtnRemoveCode; // "Remove Code"
    // Address claim
    QCheckBox *CK_Claim;        // "Claim the addresses"
    QTableWidget *TW_Claims;    // address and NAME (editable, hexadecimal)
    // Playback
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
    // Status
    QLabel *L_Load;
    QLabel *L_Frames;
    QLabel *L_Status;           // the error line
    QPushButton *BtnClose;      // "Close"

    // The messages come from these rows (the receive table being edited)
    // instead of the project's document, until the next openFromProject().
    void openWithRows(const EditorTable &rows);
    void openFromProject();

    SimRunner *runner() const { return sim; }
    const Sim::Setup &setup() const { return cfg; }
    // The file "Open Capture..." takes; tests answer in place of the dialog.
    std::function<QString(QWidget *parent)> chooseCaptureFile;

    void BtnStartClick();
    void BtnStopClick();
    void BtnPlayClick();
    void BtnPauseClick();
    void BtnAddCodeClick();
    void BtnRemoveCodeClick();

    static constexpr int kRefreshMs = 250;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void adoptPanels(SimMessagesPage *messagesPage, SimCodesPage *codesPage, SimClaimsPage *claimsPage,
                     SimPlaybackPage *playbackPage);
    void connectControls();
    void load(const std::optional<EditorTable> &rows);
    void fillMessages();
    void fillSignals();
    void fillCodes();
    void fillClaims();
    void messageEdited(int row, int column);
    void signalChosen();
    void valueEdited();
    void sliderMoved(int position);
    void claimEdited(int row, int column);
    void codesChanged();
    void pluginChosen(const QString &listError);
    void updateControls();
    void refresh();
    void endedByBus(const QString &reason);
    void playbackEnded(const QString &error);
    bool openBus();
    void showError(const QString &text);
    Sim::SignalValue *currentValue(int *message = nullptr, int *signal = nullptr);
    void pushValue(int message, int signal);
    int bitRate() const;

    Workspace &ws;
    std::optional<EditorTable> rowsGiven; // the table's rows, or none: the project's document
    Sim::Setup cfg;
    SimRunner *sim;
    QTimer *refreshTimer;
    bool filling = false;
};
