#pragma once
#include <QWidget>

class QLabel;
class QLineEdit;
class QTableView;

// "Signals" of the Monitor: every signal's value in the PROFIBUS data, a
// filter over them, and the tick that plots one.
class MonitorSignalsPage : public QWidget
{
public:
    explicit MonitorSignalsPage(QWidget *parent);

    QLineEdit *E_Filter;
    QTableView *TV_Signals;
    QLabel *L_NoDbc;        // why the table is empty: no DBC file in the project
};
