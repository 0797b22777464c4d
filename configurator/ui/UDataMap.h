#pragma once
#include "DataMap.h"
#include "Workspace.h"
#include <QDialog>

class QLabel;
class QPushButton;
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
    QPushButton *bitbtn1;

    const DataMap &map() const { return current; }

private:
    Workspace &ws;
    DataMap current;
};
