#include "SimBusPanel.h"
#include "CanInterfacePicker.h"
#include "Controls.h"

#include <QGridLayout>
#include <QPushButton>

SimBusPanel::SimBusPanel(QWidget *parent) : QGroupBox(QStringLiteral("CAN interface"), parent)
{
    setObjectName(QStringLiteral("GB_Bus"));
    Picker = new CanInterfacePicker(this);
    BtnStart = makeButton(this, "BtnStart", QStringLiteral("Start"));
    BtnStop = makeButton(this, "BtnStop", QStringLiteral("Stop"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(Picker, 0, 0, 1, 6);
    grid->addWidget(BtnStart, 0, 6);
    grid->addWidget(BtnStop, 0, 7);
    grid->setColumnStretch(3, 1);
}
