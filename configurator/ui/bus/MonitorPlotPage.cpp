#include "MonitorPlotPage.h"
#include "Controls.h"
#include "SignalPlot.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

MonitorPlotPage::MonitorPlotPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PagePlot"));
    Plot = new SignalPlot(this);
    BtnZoomIn = makeButton(this, "BtnZoomIn", QStringLiteral("&Zoom In"));
    BtnZoomOut = makeButton(this, "BtnZoomOut", QStringLiteral("Zoo&m Out"));
    BtnShowAll = makeButton(this, "BtnShowAll", QStringLiteral("Show &All"));
    auto *plotButtons = new QHBoxLayout;
    plotButtons->addWidget(BtnZoomIn);
    plotButtons->addWidget(BtnZoomOut);
    plotButtons->addWidget(BtnShowAll);
    plotButtons->addStretch();
    auto *pv = new QVBoxLayout(this);
    pv->addWidget(Plot, 1);
    pv->addLayout(plotButtons);
}
