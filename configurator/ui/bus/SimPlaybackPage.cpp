#include "SimPlaybackPage.h"
#include "Controls.h"
#include "PanelParts.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

SimPlaybackPage::SimPlaybackPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PagePlayback"));
    E_Capture = named(new QLineEdit(this), "E_Capture");
    BtnBrowse = makeButton(this, "BtnBrowse", QStringLiteral("Open Capture..."));
    SB_Speed = named(new QDoubleSpinBox(this), "SB_Speed");
    SB_Speed->setRange(0.01, 1000);
    SB_Speed->setValue(1);
    SB_Speed->setDecimals(2);
    CK_Loop = named(new QCheckBox(QStringLiteral("Loop"), this), "CK_Loop");
    CK_Standard = named(new QCheckBox(QStringLiteral("Send 11-bit frames too"), this), "CK_Standard");
    E_Channel = named(new QLineEdit(this), "E_Channel");
    E_Channel->setPlaceholderText(QStringLiteral("every bus of the file"));
    BtnPlay = makeButton(this, "BtnPlay", QStringLiteral("Play"));
    BtnPause = makeButton(this, "BtnPause", QStringLiteral("Pause"));
    BtnStopPlay = makeButton(this, "BtnStopPlay", QStringLiteral("Stop Playback"));
    PB_Play = named(new QProgressBar(this), "PB_Play");
    PB_Play->setRange(0, 1000);
    PB_Play->setValue(0);
    PB_Play->setAccessibleName(QStringLiteral("Playback"));
    auto *playGrid = new QGridLayout(this);
    playGrid->addWidget(makeLabel(this, "L_Capture", QStringLiteral("&Capture file"), E_Capture), 0, 0);
    playGrid->addWidget(E_Capture, 0, 1, 1, 3);
    playGrid->addWidget(BtnBrowse, 0, 4);
    playGrid->addWidget(makeLabel(this, "L_Speed", QStringLiteral("Sp&eed"), SB_Speed), 1, 0);
    playGrid->addWidget(SB_Speed, 1, 1);
    playGrid->addWidget(CK_Loop, 1, 2);
    playGrid->addWidget(CK_Standard, 1, 3);
    playGrid->addWidget(makeLabel(this, "L_Channel", QStringLiteral("Only the b&us"), E_Channel), 2, 0);
    playGrid->addWidget(E_Channel, 2, 1, 1, 3);
    playGrid->addWidget(BtnPlay, 3, 0);
    playGrid->addWidget(BtnPause, 3, 1);
    playGrid->addWidget(BtnStopPlay, 3, 2);
    playGrid->addWidget(PB_Play, 4, 0, 1, 5);
    playGrid->setRowStretch(5, 1);
}
