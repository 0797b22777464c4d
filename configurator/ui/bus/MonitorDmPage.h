#pragma once
#include <QWidget>

class QComboBox;
class QTableWidget;

// "DM1" of the Monitor: the trouble codes of the DM1 and DM2 messages heard,
// with their lamps, and how a code with the CM bit set is read.
class MonitorDmPage : public QWidget
{
public:
    explicit MonitorDmPage(QWidget *parent);

    QComboBox *CB_SpnMethod;
    QTableWidget *TW_Dm;
};
