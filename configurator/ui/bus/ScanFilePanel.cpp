#include "ScanFilePanel.h"
#include "Controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

ScanFilePanel::ScanFilePanel(QWidget *parent) : QGroupBox(QStringLiteral("Capture File"), parent)
{
    setObjectName(QStringLiteral("GB_Capture"));
    BtnOpenCapture = makeButton(this, "BtnOpenCapture", QStringLiteral("Open Capture..."));
    PB_Read = new QProgressBar(this);
    PB_Read->setObjectName(QStringLiteral("PB_Read"));
    PB_Read->setAccessibleName(QStringLiteral("Reading the capture file"));
    PB_Read->setRange(0, 1000);
    PB_Read->setValue(0);
    PB_Read->setTextVisible(false);
    // Shown only while a file is read: idle it looks like a field to fill.
    PB_Read->setVisible(false);
    BtnStopRead = makeButton(this, "BtnStopRead", QStringLiteral("Stop"));
    // Two buttons read "Stop": each is named by what it stops.
    BtnStopRead->setAccessibleName(QStringLiteral("Stop reading"));
    BtnStopRead->setAccessibleDescription(QStringLiteral("Stops reading the capture file"));
    L_Summary = new QLabel(this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    // Read by its text, as every label without a name of its own.
    L_Summary->setAccessibleDescription(QStringLiteral("Capture file summary"));
    L_Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Summary->setWordWrap(true);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(BtnOpenCapture);
    BtnFrames = makeButton(this, "BtnFrames", QStringLiteral("Frame &Trace..."));
    BtnFrames->setEnabled(false);
    fileRow->addWidget(BtnFrames);
    fileRow->addWidget(PB_Read, 1);
    fileRow->addStretch();
    fileRow->addWidget(BtnStopRead);
    auto *fileLayout = new QVBoxLayout(this);
    fileLayout->addLayout(fileRow);
    fileLayout->addWidget(L_Summary);
}
