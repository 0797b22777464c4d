#pragma once
#include "Workspace.h"
#include <QByteArray>
#include <QWidget>

class QLabel;
class QPushButton;
class QFileDialog;
class TFsaveproj;
class TFAbout;
class TFpargen;
class TFpdo;
class TFSetVar;
class TFSetPdo;
class TFBootSer;
class TFDataMap;
class TFSimulate;
class TFNewFromFile;

// The main window: the workspace and the seven steps of a project.
class TFMarvoldeFirmWare : public QWidget
{
    Q_OBJECT
public:
    // exeDir: the folder of the program, where the updater is found; the
    // workspace is chosenWorkspace (--workspace) or found by Workspace::locate.
    explicit TFMarvoldeFirmWare(const QString &exeDir, QWidget *parent = nullptr);
    TFMarvoldeFirmWare(const QString &exeDir, const QString &chosenWorkspace, QWidget *parent = nullptr);
    ~TFMarvoldeFirmWare() override;

    Workspace ws;
    QByteArray ImageBuffer; // the last configuration image built

    // Controls, named as in the design.
    QPushButton *New;
    QPushButton *open;
    QPushButton *btn_Prm_Gen;
    QPushButton *btn_Sdo;
    QPushButton *Btn_SetPDO;
    QPushButton *btn_Pdo;
    QPushButton *btn_Gsd;
    QPushButton *btn_Map;
    QPushButton *btn_Simulate; // "Simulate Engine..."
    QPushButton *btn_NewFromFile; // "New Project from File..."
    QPushButton *CreateBin;
    QPushButton *about;
    QPushButton *LbButton1;
    QLabel *Label1;
    QLabel *L_ProjectCheck = nullptr; // whether the project fits the gateway, always shown

    // The other windows, created once at start in this order.
    TFsaveproj *Fsaveproj;
    TFAbout *FAbout;
    TFpargen *Fpargen;
    TFpdo *Fpdo;
    TFSetVar *FSetVar;
    TFSetPdo *FSetPdo;
    TFBootSer *FBootSer;
    TFDataMap *FDataMap;
    TFSimulate *FSimulate;
    TFNewFromFile *FNewFromFile = nullptr; // made when first opened

    void setTitleForProject() { setWindowTitle(ws.projectTitle()); }
    // The size check of "GSD File" and "Update Device", shown on the status line.
    void checkProject();

public slots:
    void NewaClick();
    void OpenaClick();
    void btn_str_lng1aClick();
    void SaveGsdFile();
    void CreateBinaClick();
    void AboutClick();
    void Label1Click();
    // Opens "Simulate Engine" on the open project (also for other windows).
    void openSimulate();
    // "New Project from File...": a project from a DBC file or a capture.
    void openNewFromFile();

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QString &exeDir, const QString &chosenWorkspace);
    void FormClose();
    bool settingsWritten = false;
};
