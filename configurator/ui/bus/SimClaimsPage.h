#pragma once
#include <QWidget>

class QCheckBox;
class QTableWidget;

// "Address Claim" of Simulate Engine: the addresses claimed and their NAMEs.
class SimClaimsPage : public QWidget
{
public:
    explicit SimClaimsPage(QWidget *parent);

    QCheckBox *CK_Claim;        // "Claim the addresses"
    QTableWidget *TW_Claims;    // address and NAME (editable, hexadecimal)
};
