#pragma once
#include <QWidget>

class QPushButton;
class QSpinBox;
class SignalPlot;

// "Plot" of the Monitor: the ticked signals over time, with its zoom.
class MonitorPlotPage : public QWidget
{
public:
    explicit MonitorPlotPage(QWidget *parent);

    SignalPlot *Plot;
    QPushButton *BtnZoomIn;
    QPushButton *BtnZoomOut;
    QPushButton *BtnShowAll;
    QSpinBox *SB_PlotSpan; // seconds of a live bus in view
};
