#pragma once
#include "DataMap.h"
#include "SignalMap.h"
#include "Workspace.h"
#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class SignalMapPicture;
class TFMonitor;
class QTableWidget;

// The PROFIBUS input and output layout of the project, read afresh from its
// documents each time the window opens, so the user sees what the GSD file
// and the device will use.
class TFDataMap : public QDialog
{
    Q_OBJECT
public:
    TFDataMap(Workspace &ws, QWidget *parent = nullptr);

    // Reads the project; a document that cannot be read is shown as an error
    // and the window does not open.
    int exec() override;
    // Fills the window; false (with *error) when a document cannot be read.
    bool FormShow(QString *error);

    QLabel *LSummary;
    QLabel *LProblem;
    QTableWidget *GridMap;
    QPushButton *btn_Copy;
    QPushButton *btn_Monitor; // "Monitor..."
    QPushButton *bitbtn1;

    // The signal map: where the DBC signals of the frames lie.
    QTabWidget *Tabs;          // "Data Layout", "Signal Map"
    QLabel *LSignals;          // what was read, or why the map is empty
    QTableWidget *GridSignals; // the columns of the CSV
    SignalMapPicture *Picture;
    QPushButton *btn_SaveCsv;  // "Save as CSV"
    QPushButton *btn_ExportPlc; // "Export for PLC..."

    // The monitor, made at its first opening.
    TFMonitor *monitor();
    void btn_MonitorClick();

    const DataMap &map() const { return current; }
    const SignalMap &signalMap() const { return signalsNow; }
    // Writes the signal map as CSV, whole or not at all; false shows why.
    bool saveCsv(const QString &path);
    void btn_SaveCsvClick();
    // Opens "Export for PLC" (modal).
    void btn_ExportPlcClick();

private:
    Workspace &ws;
    DataMap current;
    SignalMap signalsNow;
    TFMonitor *FMonitor = nullptr;

    void fillSignals(ProjectDocuments &docs);
    void showSignalFrame(bool input, int row);
};
