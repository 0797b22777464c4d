#pragma once
#include "CaptureJob.h"
#include "DbcFile.h"
#include "NewFromFile.h"
#include "Workspace.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class DbcMessageModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;
class ScanTableModel;
class TFExportPlc;
class TFMonitor;

// "New Project from File": a DBC file or a capture, its groups ticked as the
// project would take them, a name, and the new project made, checked and
// offered for the GSD file, the PLC export and the Monitor in one place.
class TFNewFromFile : public QDialog
{
    Q_OBJECT
public:
    TFNewFromFile(Workspace &ws, QWidget *parent = nullptr);
    ~TFNewFromFile() override;

    QLineEdit *E_File;
    QPushButton *BtnBrowse;     // "Browse..."
    QProgressBar *PB_Read;
    QPushButton *BtnStop;       // "Stop", while a file is read
    QLabel *L_Summary;          // what was read
    QTableView *LV_Groups;      // the file's groups (capture) or messages (DBC)
    QPushButton *BtnTickAll;
    QPushButton *BtnTickNone;
    QLabel *L_Count;
    QLineEdit *E_Name;
    QPushButton *BtnCreate;     // "Create Project"
    QLabel *L_Check;            // the size check's word, or why nothing was made
    QPushButton *BtnGsd;        // "GSD File"
    QPushButton *BtnPlc;        // "Export for PLC..."
    QLineEdit *E_Capture;       // the capture the Monitor replays
    QPushButton *BtnMonitor;    // "Monitor..."
    QLabel *L_Output;           // where the GSD file went
    QPushButton *BtnClose;

    // The file "Browse..." chooses; tests answer in place of the dialog.
    std::function<QString(QWidget *parent)> chooseFile;

    // Reads the file off the window's thread and lists it.
    void openFile(const QString &path);
    bool isReading() const { return readThread != nullptr; }
    bool isDbc() const { return kind == NewFromFile::Kind::Dbc; }
    int listedCount() const;
    int tickedCount() const;

    void BtnBrowseClick();
    void BtnStopClick();
    void BtnCreateClick();
    void BtnGsdClick();
    void BtnPlcClick();
    void BtnMonitorClick();

    TFExportPlc *exportWindow() const { return FExportPlc; }
    TFMonitor *monitorWindow() const { return FMonitor; }

    struct Reading; // one file read on the worker thread

signals:
    // A file was read and listed (ok) or refused.
    void fileRead(bool ok);
    // A project was made and is now the current one.
    void projectMade();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void finishReading();
    void showProgress();
    void stopReading(bool wait);
    void listNothing();
    void tickAll(bool tick);
    void updateControls();

    Workspace &ws;
    NewFromFile::Kind kind = NewFromFile::Kind::Capture;
    bool listed = false;     // a file is listed
    bool made = false;       // a project was made from it
    QString path;
    // The DBC file listed, and its bytes for the project's copy.
    Dbc::File dbc;
    QByteArray dbcBytes;
    QVector<Capture::ScanRow> scanRows;
    ScanTableModel *scanModel;
    DbcMessageModel *dbcModel;
    std::shared_ptr<Reading> reading;
    QThread *readThread = nullptr;
    QList<QThread *> dropped; // stopped DBC readings still running
    QTimer *progressTimer;
    TFExportPlc *FExportPlc = nullptr;
    QString exportFor; // the project it was made for
    TFMonitor *FMonitor = nullptr;
};
