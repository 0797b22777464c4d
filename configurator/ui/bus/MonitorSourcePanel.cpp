/*
 * Builds the box in which the source of the frames is chosen: a capture file with speed and time,
 * or a live bus with its interface picker, and below them the start, pause and stop buttons with a
 * status line. The constructor makes the widgets and layOut() places them. Nothing is connected,
 * enabled or disabled here; that is left to the panel's user.
 */
#include "MonitorSourcePanel.h"
#include "CanInterfacePicker.h"
#include "Controls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

MonitorSourcePanel::MonitorSourcePanel(QWidget *parent) : QGroupBox(QStringLiteral("Source"), parent)
{
    setObjectName(QStringLiteral("GB_Source"));
    RB_File = new QRadioButton(QStringLiteral("Capture &file"), this);
    RB_File->setObjectName(QStringLiteral("RB_File"));
    RB_Live = new QRadioButton(QStringLiteral("&Live bus"), this);
    RB_Live->setObjectName(QStringLiteral("RB_Live"));
    RB_File->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(RB_File);
    group->addButton(RB_Live);
    E_File = new QLineEdit(this);
    E_File->setObjectName(QStringLiteral("E_File"));
    E_File->setAccessibleName(QStringLiteral("Capture file name"));
    BtnOpenCapture = makeButton(this, "BtnOpenCapture", QStringLiteral("&Open Capture..."));
    CB_Speed = new QComboBox(this);
    CB_Speed->setObjectName(QStringLiteral("CB_Speed"));
    // The item's data is the factor to real time, so the texts can change freely; 0.0 stands for
    // no pacing at all.
    CB_Speed->addItem(QStringLiteral("As fast as possible"), 0.0);
    CB_Speed->addItem(QStringLiteral("Real time"), 1.0);
    CB_Speed->addItem(QStringLiteral("Real time x 2"), 2.0);
    CB_Speed->addItem(QStringLiteral("Real time x 10"), 10.0);
    CB_Speed->addItem(QStringLiteral("Real time x 0.5"), 0.5);
    speedLabel = makeLabel(this, "L_Speed", QStringLiteral("Spee&d"), CB_Speed);
    SL_Time = new QSlider(Qt::Horizontal, this);
    SL_Time->setObjectName(QStringLiteral("SL_Time"));
    // An empty range: the slider cannot move until a range is set for a capture.
    SL_Time->setRange(0, 0);
    timeLabel = makeLabel(this, "L_TimeCaption", QStringLiteral("&Time"), SL_Time);
    L_Time = new QLabel(this);
    L_Time->setObjectName(QStringLiteral("L_Time"));
    // Read by its text, as every label without a name of its own.
    L_Time->setAccessibleDescription(QStringLiteral("Capture time"));
    // Room for the longest usual text, so the grid does not shift while the digits run. A longer
    // time still fits, as this is only the minimum.
    L_Time->setMinimumWidth(L_Time->fontMetrics().horizontalAdvance(QStringLiteral("0000.000 s of 0000.000 s")));

    // The access key is handed in because it must differ from those of the other controls in this
    // box, here F, L, O, D, T, S, U and P.
    Picker = new CanInterfacePicker(this, QStringLiteral("Plu&gin"));

    BtnStart = makeButton(this, "BtnStart", QStringLiteral("&Start"));
    BtnPause = makeButton(this, "BtnPause", QStringLiteral("Pa&use"));
    BtnStop = makeButton(this, "BtnStop", QStringLiteral("Sto&p"));
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setAccessibleDescription(QStringLiteral("Monitor status"));
    L_Status->setWordWrap(true);
    // The status can be marked with the mouse and copied.
    L_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Comes last, as it places widgets that must all exist by now.
    layOut();
}

void MonitorSourcePanel::layOut()
{
    // Seven columns, 0 to 6. The file name spans columns 1 to 3, the slider 1 to 5 and the picker
    // 1 to 6; a new column means adjusting these spans and that of the button row.
    auto *grid = new QGridLayout(this);
    grid->addWidget(RB_File, 0, 0);
    grid->addWidget(E_File, 0, 1, 1, 3);
    grid->addWidget(BtnOpenCapture, 0, 4);
    grid->addWidget(speedLabel, 0, 5);
    grid->addWidget(CB_Speed, 0, 6);
    grid->addWidget(timeLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(SL_Time, 1, 1, 1, 5);
    grid->addWidget(L_Time, 1, 6);
    grid->addWidget(RB_Live, 2, 0);
    grid->addWidget(Picker, 2, 1, 1, 6);
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(BtnStart);
    controlRow->addWidget(BtnPause);
    controlRow->addWidget(BtnStop);
    controlRow->addWidget(L_Status, 1);
    grid->addLayout(controlRow, 3, 0, 1, 7);
    // Column 1 takes the spare width; file name, slider and picker all cover it and so grow
    // together.
    grid->setColumnStretch(1, 1);
}
