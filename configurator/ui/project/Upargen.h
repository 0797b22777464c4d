#pragma once
#include "PargenDoc.h"
#include "Workspace.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "SET COMMUNICATION": the J1939 and PROFIBUS parameters (pargen.xml).
class TFpargen : public QDialog
{
    Q_OBJECT
public:
    TFpargen(Workspace &ws, QWidget *parent = nullptr);

    QComboBox *ComboBox2;
    QRadioButton *RB_CT_A;
    QRadioButton *RB_CT_B;
    QRadioButton *RB_Sen_Cha;
    QRadioButton *RB_Sen_Eve;
    QRadioButton *RB_Sen_DEF;
    QLineEdit *Edit2;
    QLineEdit *E_TOD_CAN;
    QCheckBox *CB_Peer_Peer;
    QCheckBox *CB_FilterF;
    QLineEdit *E_TO_FECA;
    QLineEdit *E_Pro_ID;
    QComboBox *CB_Pro_Baud;
    QCheckBox *CB_Pro_Module;
    QCheckBox *CB_Send_J1939_PROFI;
    QPushButton *bitbtn1;
    QPushButton *bitbtn2;

    // What the controls show, and setting them.
    PargenSettings settings() const;
    void showSettings(const PargenSettings &s);

    void FormShow();

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    Workspace &ws;
};
