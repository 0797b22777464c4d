/*
 * Builds the group box that controls a live scan: interface picker, buttons, frame counter,
 * request fields and status line. The constructor creates the widgets and then calls layOut, which
 * places them, so a widget must exist before that call to be laid out. No signals are connected
 * and no typed text is checked here; both are left to the user of the public pointers.
 */
#include "ScanLivePanel.h"
#include "CanInterfacePicker.h"
#include "Controls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ScanLivePanel::ScanLivePanel(QWidget *parent) : QGroupBox(QStringLiteral("Live Bus"), parent)
{
    setObjectName(QStringLiteral("GB_Live"));
    Picker = new CanInterfacePicker(this);
    BtnStart = makeButton(this, "BtnStart", QStringLiteral("Start"));
    BtnStop = makeButton(this, "BtnStop", QStringLiteral("Stop"));
    // The capture panel has a button that also reads "Stop"; the accessible name tells the two
    // apart.
    BtnStop->setAccessibleName(QStringLiteral("Stop scan"));
    BtnStop->setAccessibleDescription(QStringLiteral("Stops the live scan"));
    BtnClear = makeButton(this, "BtnClear", QStringLiteral("Clear"));
    L_Frames = new QLabel(this);
    L_Frames->setObjectName(QStringLiteral("L_Frames"));
    L_Frames->setAccessibleDescription(QStringLiteral("Frame counter"));
    E_ReqPgn = new QLineEdit(this);
    E_ReqPgn->setObjectName(QStringLiteral("E_ReqPgn"));
    E_ReqPgn->setPlaceholderText(QStringLiteral("0xFEEC"));
    E_ReqPgn->setMaximumWidth(110);
    // This field starts with real text, while the PGN field has only a placeholder and reads as
    // empty until something is typed.
    E_ReqSa = new QLineEdit(QStringLiteral("0xF9"), this);
    E_ReqSa->setObjectName(QStringLiteral("E_ReqSa"));
    E_ReqSa->setMaximumWidth(70);
    reqLabel = makeLabel(this, "L_ReqPgn", QStringLiteral("PGN to re&quest"), E_ReqPgn);
    saLabel = makeLabel(this, "L_ReqSa", QStringLiteral("Fro&m address"), E_ReqSa);
    BtnRequest = makeButton(this, "BtnRequest", QStringLiteral("Request PGN"));
    BtnRequest->setAccessibleDescription(
        QStringLiteral("Sends one request for the PGN to every node: the only frame the scan writes to the bus"));
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setAccessibleDescription(QStringLiteral("Live scan status"));
    // Lets the user select a status message and copy it.
    L_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Status->setWordWrap(true);
    layOut();
}

// The grid has seven columns: the picker spans 0 to 5, the buttons sit in 6, and the two rows
// below span all seven.
void ScanLivePanel::layOut()
{
    auto *liveGrid = new QGridLayout(this);
    liveGrid->addWidget(Picker, 0, 0, 1, 6);
    auto *liveButtons = new QHBoxLayout;
    liveButtons->addWidget(BtnStart);
    liveButtons->addWidget(BtnStop);
    liveButtons->addWidget(BtnClear);
    liveButtons->addWidget(L_Frames, 1);
    liveGrid->addLayout(liveButtons, 0, 6);
    auto *reqRow = new QHBoxLayout;
    reqRow->addWidget(reqLabel);
    reqRow->addWidget(E_ReqPgn);
    reqRow->addWidget(saLabel);
    reqRow->addWidget(E_ReqSa);
    reqRow->addWidget(BtnRequest);
    reqRow->addStretch();
    liveGrid->addLayout(reqRow, 1, 0, 1, 7);
    liveGrid->addWidget(L_Status, 2, 0, 1, 7);
    // Spare width goes to the buttons' column, where the frame counter's stretch takes it up.
    liveGrid->setColumnStretch(6, 1);
}
