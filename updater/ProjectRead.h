#pragma once
// Reading the configuration image back from the device: the second form of
// the updater's command line,
//   Ser_40918_Update --read-project PORT OUTPUT-FILE
// through the same link and region as the update's read-back. The window
// shows the progress and has "Stop"; the program ends when the read does.
#include "arm_usb.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryDir;

namespace ProjectRead {

constexpr const char *kOption = "--read-project";

// The form is told apart by its first parameter.
bool wanted(const QStringList &params);
// PORT and OUTPUT-FILE; false with the reason when the parameters do not fit.
bool parse(const QStringList &params, QString *port, QString *output, QString *why);
const char *usage();

} // namespace ProjectRead

class TReadProject : public QWidget
{
    Q_OBJECT
public:
    TReadProject(const QString &port, const QString &output, QWidget *parent = nullptr,
                 Tarm_SER::PortFactory portFactory = {});
    ~TReadProject() override;

    // Tests may shorten the link's time bounds before the read starts.
    Tarm_SER::Timings timings;

    // Starts the read shortly after the window shows.
    void begin();
    bool running() const { return active; }
    // 0 once the image is in the file, else 1; why it failed.
    int outcome() const { return code; }
    QString reason() const { return why; }

    QLabel *LInit = nullptr, *LProj = nullptr;
    QProgressBar *GPB = nullptr;
    QPushButton *BStop = nullptr;

public slots:
    // Stops the read; nothing is written. Also what closing the window does.
    void Stop();

signals:
    void quitRequested(int exitCode);
    void abortRequested();
    void transferWaitEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void run();
    bool readFromStart(int length, QByteArray *data);
    bool waitMs(int ms);
    bool waitTransfer();
    void poll();
    void showStatus(int init, int proj);
    bool fail(const QString &text);
    void finish();

    QString portName, outputFile;
    Tarm_SER::PortFactory factory;
    std::unique_ptr<Tarm_SER> link;
    // Where the link puts what it reads; goes once the link has stopped.
    std::unique_ptr<QTemporaryDir> scratch;
    QTimer *poller = nullptr;
    int initCode = 0, projCode = 0;
    int printed[2] = {-1, -1};
    bool active = false, aborting = false, quitting = false;
    int code = 1;
    QString why;
};
