#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "Trouble Codes" of Simulate Engine: the trouble codes the DM1 carries and its lamps.
class SimCodesPage : public QWidget
{
public:
    explicit SimCodesPage(QWidget *parent);

    QCheckBox *CK_Dm1;          // "Send DM1"
    QSpinBox *SB_Dm1Source;
    QTableWidget *TW_Codes;
    QLineEdit *E_Spn;
    QSpinBox *SB_Fmi;
    QSpinBox *SB_Oc;
    QPushButton *BtnAddCode;    // "Add Code"
    QPushButton *BtnRemoveCode; // "Remove Code"
    QComboBox *CB_Mil;
    QComboBox *CB_Rsl;
    QComboBox *CB_Awl;
    QComboBox *CB_Pl;
};
