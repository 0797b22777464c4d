#pragma once
// The updater's window: three status lines, a progress bar and the automatic
// sequence that writes and verifies the firmware and the project image.
#include "CommandLine.h"
#include "arm_usb.h"

#include <QWidget>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QTimer;

class TFUpdate : public QWidget
{
    Q_OBJECT
public:
    // Reads the arguments and picks the mode. A factory other than the
    // default replaces the real serial port (tests).
    explicit TFUpdate(const CommandLine::Arguments &args, QWidget *parent = nullptr,
                      Tarm_SER::PortFactory portFactory = {});
    ~TFUpdate() override;

    CommandLine::Mode mode() const { return Mode; }

    // The "INIT" line: whether the device answers on the port.
    enum InitCode { InitWaiting = 0, InitOk = 1, InitDeviceNotFound = 2 };
    // Codes of the three lines: an InitCode, then an ImageStep::Code for
    // the firmware and one for the project (texts and colours below).
    void ShowStatus(int init, int firm, int proj);
    void RunSequence();
    bool sequenceRunning() const { return running; }
    // 0 when INIT and every image line in use ended "OK", else 1.
    int outcome() const;

    // Ends the program without asking: stops a running sequence and its
    // link cleanly (SIGTERM).
    void StopAndQuit();

    static QString initText(int code); // of an InitCode
    // What the window shows when started without parameters.
    static QString howToText();
    static QString imageText(int code, bool project); // of an ImageStep::Code

    bool FirmWrite = false, FirmRead = false, ProjWrite = false, ProjRead = false;
    QString PortName, FirmFile, BinDir;
    // Where the firmware is looked for when it is not where FirmFile says.
    QString ProgramDir;

    QFrame *Panel_Auto = nullptr;
    QFrame *Panel_Button = nullptr;
    QLabel *LInit = nullptr, *LFirm = nullptr, *LProj = nullptr;
    // Which block failed and why; hidden until a transfer fails.
    QLabel *LFault = nullptr;
    // How the program is meant to be started; shown without parameters.
    QLabel *LHowTo = nullptr;
    QProgressBar *GPB = nullptr;
    QTimer *T_Avvio_Auto = nullptr;
    QTimer *T_Auto = nullptr;

signals:
    // The program should end with this exit code.
    void quitRequested(int exitCode);
    // The automatic sequence has ended (also after a stop).
    void sequenceEnded();
    void abortRequested();
    void transferWaitEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void T_Avvio_AutoTimer();
    void T_AutoTimer();

private:
    void FormCreate(const CommandLine::Arguments &args);
    int RunImageStep(bool project, bool readBack);
    void showFault(const QString &text);
    void showTransferFault(bool project, bool reading);
    bool waitMs(int ms);
    bool waitTransfer();
    void finishSequence();
    void stopLink();

    CommandLine::Mode Mode = CommandLine::Mode::NoParameters;
    bool exitWhenDone = false;
    Tarm_SER::PortFactory factory;
    std::unique_ptr<Tarm_SER> link;
    int initCode = 0, firmCode = 0, projCode = 0;
    int printed[3] = {-1, -1, -1};
    bool running = false;
    bool aborting = false;
    bool quitting = false;
    QString scratchFile; // read-back file that still exists
};
