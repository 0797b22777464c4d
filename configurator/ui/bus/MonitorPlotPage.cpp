/*
 * Builds the plot page: the plot with its zoom buttons and the live span below it. Nothing is
 * connected here; the public members are for the page's user to wire.
 */
#include "MonitorPlotPage.h"
#include "Controls.h"
#include "SignalPlot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

MonitorPlotPage::MonitorPlotPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PagePlot"));
    Plot = new SignalPlot(this);
    BtnZoomIn = makeButton(this, "BtnZoomIn", QStringLiteral("&Zoom In"));
    BtnZoomOut = makeButton(this, "BtnZoomOut", QStringLiteral("Zoo&m Out"));
    BtnShowAll = makeButton(this, "BtnShowAll", QStringLiteral("Show &All"));
    SB_PlotSpan = new QSpinBox(this);
    SB_PlotSpan->setObjectName(QStringLiteral("SB_PlotSpan"));
    // From one second to one hour; the range is set before the value, which would otherwise be
    // held to the default limit of 99.
    SB_PlotSpan->setRange(1, 3600);
    SB_PlotSpan->setValue(60);
    SB_PlotSpan->setSuffix(QStringLiteral(" s"));
    SB_PlotSpan->setToolTip(QStringLiteral("How many of the last seconds of a live bus the plot shows"));
    auto *spanLabel = makeLabel(this, "L_PlotSpan", QStringLiteral("Live vie&w"), SB_PlotSpan);
    auto *plotButtons = new QHBoxLayout;
    plotButtons->addWidget(BtnZoomIn);
    plotButtons->addWidget(BtnZoomOut);
    plotButtons->addWidget(BtnShowAll);
    plotButtons->addStretch();
    plotButtons->addWidget(spanLabel);
    plotButtons->addWidget(SB_PlotSpan);
    auto *pv = new QVBoxLayout(this);
    // The plot alone has a stretch factor, so it takes the spare height.
    pv->addWidget(Plot, 1);
    pv->addLayout(plotButtons);
}
