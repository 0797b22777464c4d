#pragma once
#include <QWidget>

class QAbstractItemModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;

// "Parameter groups on the bus" of Bus Scan: the groups found, one bus of
// a capture at a time, with their filter.
class ScanGroupsPage : public QWidget
{
public:
    // shown: the groups as the table sorts and filters them.
    ScanGroupsPage(QWidget *parent, QAbstractItemModel *shown);

    QComboBox *CB_Channel; // the bus of the capture whose groups are shown
    QLineEdit *E_Filter;
    QTableView *TV_Scan;
    QLabel *L_Other;       // "other groups: N", past the listed groups' cap
};
