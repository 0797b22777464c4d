/*
 * Shows what a gateway makes of CAN traffic, either from a capture played back on a worker thread
 * or from a live bus handled on the window's own thread. A running source sits in replay or in
 * liveView with liveCollector, and refreshTimer polls it through refresh(). Each poll yields a
 * snapshot that showSnapshot() stores in current and hands to the signal table, hex tables, plot
 * and trouble code table, while the network and frame trace tabs are fed separately.
 * stopEverything() is the common way down for Stop, closing and destruction, and it must run
 * before replay or liveView is destroyed.
 */
#include "UMonitor.h"
#include "NetworkPanel.h"
#include "ValueText.h"
#include "FrameTracePanel.h"
#include "Controls.h"
#include "USimulate.h"
#include "J1939Id.h"
#include "CanConnection.h"
#include "CanInterfacePicker.h"
#include "Messages.h"
#include "MonitorDmPage.h"
#include "MonitorPlotPage.h"
#include "MonitorSignalsPage.h"
#include "MonitorSourcePanel.h"
#include "PanelParts.h"
#include "WindowSize.h"
#include "MonitorModels.h"
#include "PargenDoc.h"
#include "ScanRows.h"
#include "SignalPlot.h"
#include "SignalMap.h"
#include "SpnCatalogue.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Microseconds as seconds with three decimals: 1234567 becomes "1.235 s".
QString secondsText(int64_t us)
{
    return QString::number(double(us) / 1e6, 'f', 3) + QStringLiteral(" s");
}

} // namespace

// Builds in dependency order: the source panel and the tabs first, then the bus connection and the
// timer, because connectControls() and updateControls() use them all without a null check.
TFMonitor::TFMonitor(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ws(w)
{
    setObjectName(QStringLiteral("TFMonitor"));
    setWindowTitle(QStringLiteral("Monitor"));

    // The panel owns its widgets; the members below are shortcuts to them, so they are valid as
    // long as the panel lives.
    Source = new MonitorSourcePanel(this);
    RB_File = Source->RB_File;
    RB_Live = Source->RB_Live;
    E_File = Source->E_File;
    BtnOpenCapture = Source->BtnOpenCapture;
    CB_Speed = Source->CB_Speed;
    SL_Time = Source->SL_Time;
    L_Time = Source->L_Time;
    Picker = Source->Picker;
    CB_Plugin = Picker->pluginList;
    CB_Interface = Picker->interfaceList;
    CB_BitRate = Picker->bitRateList;
    BtnStart = Source->BtnStart;
    BtnPause = Source->BtnPause;
    BtnStop = Source->BtnStop;
    L_Status = Source->L_Status;
    makeViews();

    BtnSimulate = makeButton(this, "BtnSimulate", QStringLiteral("Simulate &Engine..."));
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("&Close"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnSimulate);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Source);
    v->addWidget(Tabs, 1);
    v->addLayout(bottom);

    // Must exist before connectControls() and updateControls(), which both dereference it.
    liveBus = new CanConnection(QStringLiteral("The scan has stopped."), this);
    Network->setProject(ws.ProjectDir);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    connectControls();
    updateControls();
    WindowSize::manage(this, QSize(1000, 640));
}

// The tabs the window shows; a new view is a tab here.
void TFMonitor::makeViews()
{
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    auto *signalsPage = new MonitorSignalsPage(Tabs);
    Tabs->addTab(signalsPage, QStringLiteral("Signals"));
    signalsModel = new MonitorSignalModel(this);
    signalsProxy = new QSortFilterProxyModel(this);
    signalsProxy->setSourceModel(signalsModel);
    // Key column -1 makes the filter text match in any column, not just the first.
    signalsProxy->setFilterKeyColumn(-1);
    signalsProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    E_Filter = signalsPage->E_Filter;
    L_NoDbc = signalsPage->L_NoDbc;
    TV_Signals = signalsPage->TV_Signals;
    TV_Signals->setModel(signalsProxy);
    // Lets eventFilter() see key presses before the table handles them, for ticking with the space
    // bar.
    TV_Signals->installEventFilter(this);

    inputHex = new MonitorHexModel(true, this);
    outputHex = new MonitorHexModel(false, this);
    TV_Input = makeTableView(Tabs, "TV_Input");
    TV_Input->setAccessibleName(QStringLiteral("Input data"));
    TV_Input->setModel(inputHex);
    TV_Output = makeTableView(Tabs, "TV_Output");
    TV_Output->setAccessibleName(QStringLiteral("Output data"));
    TV_Output->setModel(outputHex);
    // The hex cells get a fixed width, that of the text "+0F" in the table's font plus 14 pixels,
    // so it follows the font size.
    for (QTableView *t : {TV_Input, TV_Output})
        t->horizontalHeader()->setDefaultSectionSize(t->fontMetrics().horizontalAdvance(QStringLiteral("+0F")) + 14);
    Tabs->addTab(TV_Input, QStringLiteral("Input Data"));
    Tabs->addTab(TV_Output, QStringLiteral("Output Data"));

    auto *dmPage = new MonitorDmPage(Tabs);
    Tabs->addTab(dmPage, QStringLiteral("DM1"));
    CB_SpnMethod = dmPage->CB_SpnMethod;
    TW_Dm = dmPage->TW_Dm;
    auto *plotPage = new MonitorPlotPage(Tabs);
    Tabs->addTab(plotPage, QStringLiteral("Plot"));
    Network = new NetworkPanel(Tabs);
    Tabs->addTab(Network, QStringLiteral("Network"));
    // Every frame of the capture played, after the views of the gateway.
    Trace = new FrameTracePanel(Tabs);
    Tabs->addTab(Trace, QStringLiteral("Frames"));
    Plot = plotPage->Plot;
    BtnZoomIn = plotPage->BtnZoomIn;
    BtnZoomOut = plotPage->BtnZoomOut;
    BtnShowAll = plotPage->BtnShowAll;
    SB_PlotSpan = plotPage->SB_PlotSpan;
}

// Called once, after all widgets, models, the timer and liveBus exist. A second call would double
// the connections, and a click on Pause would then pause and resume at once.
void TFMonitor::connectControls()
{
    // toggled fires on checking and on unchecking, so this one button covers a switch in either
    // direction.
    connect(RB_File, &QRadioButton::toggled, this, &TFMonitor::updateControls);
    connect(BtnOpenCapture, &QPushButton::clicked, this, &TFMonitor::BtnOpenCaptureClick);
    connect(BtnStart, &QPushButton::clicked, this, &TFMonitor::BtnStartClick);
    connect(E_File, &QLineEdit::returnPressed, this, &TFMonitor::BtnStartClick);
    connect(BtnPause, &QPushButton::clicked, this, &TFMonitor::BtnPauseClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFMonitor::BtnStopClick);
    connect(BtnSimulate, &QPushButton::clicked, this, [this] { simulate()->openFromProject(); });
    // reject() ends in done(), which stops a running source before the dialog hides.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(Picker, &CanInterfacePicker::interfacesListed, this, &TFMonitor::pluginChosen);
    connect(CB_Speed, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFMonitor::speedChosen);
    connect(CB_SpnMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFMonitor::methodChosen);
    connect(SL_Time, &QSlider::valueChanged, this, &TFMonitor::timeMoved);
    connect(E_Filter, &QLineEdit::textChanged, signalsProxy, &QSortFilterProxyModel::setFilterFixedString);
    connect(refreshTimer, &QTimer::timeout, this, &TFMonitor::refresh);
    connect(BtnZoomIn, &QPushButton::clicked, this, [this] { Plot->zoom(0.5); });
    connect(BtnZoomOut, &QPushButton::clicked, this, [this] { Plot->zoom(2); });
    connect(BtnShowAll, &QPushButton::clicked, this, [this] { Plot->fitAll(); });
    // Taking the present width as plotSpan makes followClock() see an untouched plot, so the newly
    // entered span applies even after the user has zoomed.
    connect(SB_PlotSpan, &QSpinBox::valueChanged, this, [this] {
        plotSpan = Plot->right() - Plot->left();
        followClock();
    });
    connect(liveBus, &CanConnection::lost, this, &TFMonitor::liveEnded);
    connect(liveBus, &CanConnection::opened, this, [this] {
        L_Status->setText(QStringLiteral("Listening."));
        updateControls();
    });
    connect(liveBus, &CanConnection::notice, this, [this](const QString &text) { L_Status->setText(text); });
    // The model reports a ticked box by its own row number, not the sorted or filtered one, and
    // setPlotted() uses that number as the index into signalList and as the series id.
    signalsModel->onTick = [this](int r, bool on) { setPlotted(r, on); };
}

// The replay thread works on the object held by replay, so it has to be ended before the members
// go. The child widgets that stopEverything() updates are still alive here, as Qt deletes them
// later, in the base class destructor.
TFMonitor::~TFMonitor()
{
    stopEverything();
}

bool TFMonitor::liveRunning() const
{
    return liveBus->isOpen();
}

// False when no capture is loaded, so callers need not test replay first.
bool TFMonitor::replayAtEnd() const
{
    return replay && replay->finished();
}

void TFMonitor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window; they must not refill the lists or move the focus.
    if (!e->spontaneous())
        FormShow();
}

void TFMonitor::FormShow()
{
    setWindowTitle(titleFor(QStringLiteral("Monitor"), ws.ProjectName));
    Picker->fill();
    // While something plays, the bit rate and the status line belong to it and stay as they are.
    if (!playing()) {
        Picker->setBitRate(BusScan::projectBitRate(ws.ParGenPath));
        if (ws.ProjectDir.isEmpty())
            L_Status->setText(QStringLiteral("No project is open: only the DM1 and DM2 messages are shown."));
    }
    // A project without a DBC file has no signals to show: say why.
    L_NoDbc->setVisible(!ws.ProjectDir.isEmpty() && !SignalMapping::hasDbcFiles(SignalMapping::dbcDir(ws.ProjectDir)));
    updateControls();
    (RB_File->isChecked() ? static_cast<QWidget *>(BtnOpenCapture) : BtnStart)->setFocus();
}

void TFMonitor::pluginChosen(const QString &error)
{
    // Why the list is empty, or nothing left over from the plugin before.
    if (!playing())
        L_Status->setText(error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(CB_Plugin->currentText(), error));
}

// Derives the enabled state of the controls afresh from the source chosen and what is running.
// Call it after any change to replayThread, paused or the connection; refresh() also relies on it
// to disable Pause at the end of a capture.
void TFMonitor::updateControls()
{
    Network->setDevice(liveBus->connected() ? liveBus : nullptr);
    const bool file = RB_File->isChecked();
    const bool busy = playing();
    RB_File->setEnabled(!busy);
    RB_Live->setEnabled(!busy);
    E_File->setEnabled(file && !busy);
    BtnOpenCapture->setEnabled(file && !busy);
    // Not tied to busy: the speed may be changed during playback, and speedChosen() passes it on
    // to the running replay.
    CB_Speed->setEnabled(file);
    SL_Time->setEnabled(file && replayThread);
    Picker->setEnabled(!file && !busy);
    // Start on an empty file name asks for the file.
    BtnStart->setEnabled(!busy && (file || Picker->hasPlugins()));
    // Nothing to pause once the capture has ended.
    BtnPause->setEnabled(replayThread != nullptr && !replayAtEnd());
    BtnPause->setText(paused ? QStringLiteral("Res&ume") : QStringLiteral("Pa&use"));
    BtnStop->setEnabled(busy);
}

// The factor is stored as the item's data, so the list texts can change freely. With no current
// item the result is 0.
double TFMonitor::speedFactor() const
{
    return CB_Speed->currentData().toDouble();
}

// Maps by position in the list, so the order of the items in CB_SpnMethod matters. Index 0, and -1
// for no choice, give Version1.
Dm1::SpnMethod TFMonitor::method() const
{
    switch (CB_SpnMethod->currentIndex()) {
    case 1: return Dm1::SpnMethod::Version2;
    case 2: return Dm1::SpnMethod::Version3;
    default: return Dm1::SpnMethod::Version1;
    }
}

void TFMonitor::BtnOpenCaptureClick()
{
    QString path;
    if (chooseCaptureFile)
        path = chooseCaptureFile(this);
    else
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Capture"), QString(),
                                            QStringLiteral("CAN captures (*.log *.txt *.asc *.trc *.blf *.mf4 *.MF4 *.gz);;All files (*)"));
    // A cancelled dialog leaves the file name and the view untouched.
    if (path.isEmpty())
        return;
    E_File->setText(QDir::toNativeSeparators(path));
    playCapture(path);
}

// Serves the button and the Enter key in the file name field. For a capture it hands over to
// playCapture(); for a live bus it builds the view, hooks up the frames, opens the connection and
// starts the timer, in that order.
void TFMonitor::BtnStartClick()
{
    if (playing())
        return;
    if (RB_File->isChecked()) {
        const QString path = QDir::fromNativeSeparators(E_File->text().trimmed());
        if (path.isEmpty()) {
            // This plays the chosen file itself, so there is nothing left to do here afterwards.
            BtnOpenCaptureClick();
            return;
        }
        playCapture(path);
        return;
    }
    // Live bus: the gateway view on this thread, fed by the bus connection.
    auto view = std::make_unique<Monitor::GatewayView>();
    QString error;
    if (ws.ProjectDir.isEmpty())
        view->loadNothing();
    else if (!view->load(ws.ProjectDir, &error)) {
        // The view is still a local here, so a failed load leaves the members and any earlier view
        // unchanged.
        Messages::error(this, error);
        return;
    }
    view->setOlderSpnMethod(method());
    liveView = std::move(view);
    liveCollector = std::make_unique<Monitor::PointCollector>();
    // The collector is attached to this particular view, so the two are made and dropped as a
    // pair.
    liveCollector->attach(liveView.get());
    liveBus->restart();
    Network->clear();
    // One clock for the live bus, the time since it was opened: the frames,
    // the ages and the plot all read it.
    liveView->startAt(0);
    const QString plugin = Picker->plugin();
    const QString name = Picker->interfaceName();
    Trace->startLive(name, ws.ProjectDir);
    // Set before open(), so that frames arriving from the first moment have a receiver. The lambda
    // uses liveView unchecked: clear onFrame before resetting liveView.
    liveBus->onFrame = [this](const Capture::CanFrame &f) {
        Capture::CanFrame atNow = f;
        // The frame is copied to replace its own timestamp with the time since opening, the same
        // clock that refresh() passes to advanceTo().
        atNow.timestampUs = liveBus->sinceOpenUs();
        liveView->addFrame(atNow);
        Network->addFrame(atNow);
        Trace->addLiveFrame(atNow);
    };
    if (!liveBus->open(plugin, name, Picker->bitRate(), &error)) {
        // Undoes the preparations above, with the frame callback cleared before the view it uses.
        // The timer has not been started yet.
        liveBus->onFrame = nullptr;
        Trace->stopLive();
        liveView.reset();
        liveCollector.reset();
        L_Status->setText(error);
        Messages::error(this, error);
        updateControls();
        return;
    }
    Plot->clearPoints();
    // Forgets a zoom from an earlier run: followClock() now finds the width unchanged and may set
    // the live span.
    plotSpan = Plot->right() - Plot->left();
    // Makes the first snapshot count as a new run in showSnapshot().
    shownGeneration = -1;
    // The bus has no end: nothing of a capture played before stays in view.
    SL_Time->setRange(0, 0);
    L_Time->clear();
    if (!liveBus->connected())
        L_Status->setText(QStringLiteral("Opening %1/%2 ...").arg(plugin, name));
    refreshTimer->start();
    // Read before updateControls() disables Start, because Qt takes the focus away from a widget
    // that gets disabled.
    const bool focusOnStart = BtnStart->hasFocus();
    updateControls();
    if (focusOnStart)
        BtnStop->setFocus();
}

// Opens the capture on this thread, so that errors show at once, then plays it on a worker thread.
// The results come back through refresh().
void TFMonitor::playCapture(const QString &path)
{
    if (playing())
        return;
    setWindowTitle(titleFor(QStringLiteral("Monitor"), ws.ProjectName, path));
    auto r = std::make_unique<Monitor::CaptureReplay>();
    QString error;
    // Opened through a local pointer; replay is replaced only after success.
    if (!r->open(path, ws.ProjectDir, &error)) {
        L_Status->setText(error);
        Messages::error(this, error);
        return;
    }
    // Speed and method are set before the thread starts, so the first frames are already handled
    // with them.
    r->setSpeed(speedFactor());
    r->setOlderSpnMethod(method());
    replay = std::move(r);
    Network->readCapture(path);
    paused = false;
    Trace->loadCapture(path, ws.ProjectDir);
    // The thread gets a bare pointer and owns nothing. replay must therefore outlive it, which
    // stopEverything() ensures by waiting for the thread before the reset.
    Monitor::CaptureReplay *running = replay.get();
    replayThread = QThread::create([running] { running->run(); });
    replayThread->setObjectName(QStringLiteral("MonitorReplay"));
    replayThread->start();
    shownGeneration = -1;
    L_Status->setText(QStringLiteral("Playing %1 ...").arg(QDir::toNativeSeparators(path)));
    refreshTimer->start();
    // The keyboard stays on the controls of what now plays.
    const bool focusOnStart = BtnStart->hasFocus() || E_File->hasFocus() || BtnOpenCapture->hasFocus();
    updateControls();
    if (focusOnStart)
        BtnPause->setFocus();
}

void TFMonitor::BtnPauseClick()
{
    if (!replay)
        return;
    paused = !paused;
    replay->setPaused(paused);
    updateControls();
}

void TFMonitor::BtnStopClick()
{
    stopEverything();
    // Written after the stop, since the last refresh of a live bus writes to the status line too.
    L_Status->setText(QStringLiteral("Stopped."));
}

void TFMonitor::speedChosen()
{
    if (replay)
        replay->setSpeed(speedFactor());
}

// A live view is redrawn at once, also when the bus has already ended and the timer is off. A
// replay shows the change with the next tick of the timer.
void TFMonitor::methodChosen()
{
    if (replay)
        replay->setOlderSpnMethod(method());
    if (liveView) {
        liveView->setOlderSpnMethod(method());
        refresh();
    }
}

void TFMonitor::timeMoved(int value)
{
    // Only the user's moves jump; refresh() moves the slider too.
    if (sliderByUs || !replay)
        return;
    // The slider counts milliseconds and the replay microseconds: 1500 seeks to 1500000. Widening
    // to 64 bits before multiplying avoids an overflow beyond about 35 minutes.
    replay->seek(int64_t(value) * 1000);
}

// The connection was lost. The last state is drawn first, and the reason is written after it
// because refresh() sets the status line as well. liveView is kept, so the values received stay
// and methodChosen() can still redraw them.
void TFMonitor::liveEnded(const QString &reason)
{
    refresh();
    refreshTimer->stop();
    liveBus->onFrame = nullptr;
    Trace->stopLive();
    L_Status->setText(reason);
    updateControls();
    Messages::error(this, reason);
}

// Adds signal i of current to the plot or removes it, keeping the tick box in step. An index
// outside the list is ignored, for example before the first snapshot. A held value that is not
// valid is plotted as NaN, which is no number to draw.
void TFMonitor::setPlotted(int i, bool on)
{
    if (i < 0 || i >= current.signalList.size())
        return;
    // Changed only when it differs, as the call may itself come from a tick in the model.
    if (signalsModel->isTicked(i) != on)
        signalsModel->setTicked(i, on);
    if (!on) {
        Plot->removeSeries(i);
        return;
    }
    const Monitor::Snapshot::Signal &s = current.signalList[i];
    Plot->setSeries(i, QStringLiteral("%1 (%2 %3)").arg(s.name, s.input ? QStringLiteral("In") : QStringLiteral("Out"))
                           .arg(s.row),
                    s.unit);
    // From now on; the value it holds now starts the line.
    if (s.seen)
        Plot->append(i, {QPointF(double(current.nowUs) / 1e6, s.valid ? s.value : qQNaN())});
}

// One poll of the running source, from the timer and once more at a stop. A replay is asked before
// a live view, so a view left over from a lost bus does not show during playback.
void TFMonitor::refresh()
{
    Network->setDevice(liveBus->connected() ? liveBus : nullptr);
    Network->refresh();
    Monitor::Snapshot s;
    if (replay) {
        s = replay->take();
        // Copied before stopEverything() destroys the replay, then shown. The return is needed
        // because the snapshot taken above is out of date by then.
        const QString error = replay->errorText();
        if (!error.isEmpty()) {
            stopEverything();
            L_Status->setText(error);
            Messages::error(this, error);
            return;
        }
    } else if (liveView) {
        // A quiet bus still ages its rows.
        liveView->advanceTo(liveBus->sinceOpenUs());
        s = Monitor::snapshotOf(*liveView);
        // The snapshot carries the present values; the plot's points since the last poll come from
        // the collector.
        s.points = liveCollector->take();
        L_Status->setText(liveBus->connected()
                              ? QStringLiteral("Listening: %1 frames.").arg(liveBus->framesReceived())
                              : L_Status->text());
    } else {
        return;
    }
    showSnapshot(std::move(s));
    followClock();
    if (replay) {
        const int64_t end = replay->durationUs();
        // Moving the slider from here must not reach timeMoved(), or each refresh would seek the
        // replay to where it already is.
        const QSignalBlocker block(SL_Time);
        sliderByUs = true;
        // In milliseconds and capped at what an int holds, 2147483647, which is nearly 25 days.
        SL_Time->setRange(0, int(std::min<int64_t>(end / 1000, INT32_MAX)));
        // While the user drags the handle it is left alone; otherwise it would jump back at each
        // tick.
        if (!SL_Time->isSliderDown())
            SL_Time->setValue(int(std::min<int64_t>(current.nowUs / 1000, INT32_MAX)));
        sliderByUs = false;
        // Reads for example "12.500 s of 60.000 s", or "of about 60.000 s" while the length is not
        // yet known.
        L_Time->setText(QStringLiteral("%1 of %2%3")
                            .arg(secondsText(current.nowUs), replay->durationKnown() ? QString() : QStringLiteral("about "),
                                 secondsText(end)));
        // The finished replay is kept, with its thread object, until a stop, so the window still
        // counts it as the capture in view.
        if (replay->finished()) {
            QString text = QStringLiteral("End of the capture: %1 frames.").arg(current.frames);
            const QVector<int> due = Monitor::dueToGoStale(current.rows);
            if (!due.isEmpty())
                text += QStringLiteral(" Still due to go stale after its last frame: %1.")
                            .arg(Monitor::rowList(current.rows, due));
            L_Status->setText(text);
            // Pause still being enabled marks the first poll after the end. updateControls()
            // disables it, so later ticks skip this.
            if (BtnPause->isEnabled())
                updateControls();
        } else if (!paused)
            L_Status->setText(QStringLiteral("Playing: %1 frames.").arg(current.frames));
    }
}

void TFMonitor::followClock()
{
    // A capture shows whole, a live bus its last seconds; a width the user
    // zoomed to stays.
    const double span = replay ? double(replay->durationUs()) / 1e6 : double(SB_PlotSpan->value());
    // plotSpan is the width last set from here. Say it is 30: if the plot is still 30 wide, a new
    // span is applied; if the user zoomed to 15, the difference exceeds the tolerance and the
    // width stays. A span of 0, from a capture of no length, is never applied.
    if (span > 0 && span != plotSpan && std::abs((Plot->right() - Plot->left()) - plotSpan) < 1e-9) {
        Plot->setSpan(span);
        plotSpan = span;
    }
    Plot->followTo(double(current.nowUs) / 1e6);
}

// Takes the snapshot by value and moves it into current, which setPlotted(), fillDm() and
// followClock() read afterwards.
void TFMonitor::showSnapshot(Monitor::Snapshot s)
{
    if (s.generation != shownGeneration) {
        // The replay started again from the beginning: the plot with it.
        Plot->clearPoints();
        // A zoom made during the previous run no longer counts, so followClock() can fit the new
        // one.
        plotSpan = Plot->right() - Plot->left();
        shownGeneration = s.generation;
    }
    // Must be compared before current is replaced below.
    const bool firstFill = current.signalList.size() != s.signalList.size();
    // The position in points is the signal's index and also its series id. Points of signals that
    // are not ticked are dropped.
    for (int i = 0; i < s.points.size(); ++i)
        if (Plot->hasSeries(i))
            Plot->append(i, s.points[i]);
    // The plot has its points now; keeping them in current would only hold memory.
    s.points.clear();
    current = std::move(s);
    signalsModel->update(current);
    inputHex->update(current);
    outputHex->update(current);
    if (firstFill)
        TV_Signals->resizeColumnsToContents();
    // Values come later than their rows: the columns follow what is shown.
    growColumns(TV_Signals);
    fillDm();
}

// Fills the trouble code table with one line per code, and one line for a message without codes:
// two messages with 3 and 0 codes take 4 lines.
void TFMonitor::fillDm()
{
    int lines = 0;
    for (const Monitor::DmState &d : current.dms)
        lines += std::max<int>(1, int(d.message.codes.size()));
    TW_Dm->setRowCount(lines);
    int r = 0;
    // Writes to row r, captured by reference, so it follows the loop below. Cells are reused and
    // changed only when the text differs, which spares repaints and keeps the selection.
    auto set = [&](int column, const QString &text) {
        QTableWidgetItem *item = TW_Dm->item(r, column);
        if (!item) {
            item = new QTableWidgetItem;
            TW_Dm->setItem(r, column, item);
        }
        if (item->text() != text)
            item->setText(text);
    };
    for (const Monitor::DmState &d : current.dms) {
        const Dm1::Lamps &l = d.message.lamps;
        const int n = std::max<int>(1, int(d.message.codes.size()));
        // The type, address and lamps are repeated on each line of a message, so a line can be
        // read by itself. r runs on across messages while k restarts.
        for (int k = 0; k < n; ++k, ++r) {
            set(0, d.dm2 ? QStringLiteral("DM2") : QStringLiteral("DM1"));
            set(1, QString::number(d.sourceAddress));
            set(2, Dm1::lampText(l.mil, l.milFlash));
            set(3, Dm1::lampText(l.rsl, l.rslFlash));
            set(4, Dm1::lampText(l.awl, l.awlFlash));
            set(5, Dm1::lampText(l.pl, l.plFlash));
            // There is no code to read at k = 0 here. The cells are emptied explicitly, as a
            // reused row may still hold an earlier code.
            if (d.message.codes.isEmpty()) {
                set(6, QString());
                set(7, d.dm2 ? QStringLiteral("no previously active faults") : QStringLiteral("no active faults"));
                set(8, QString());
                set(9, QString());
                set(10, QString());
                set(11, QString());
            } else {
                // An occurrence count of 127 is J1939's value for "not available", hence the "n/a"
                // below.
                const Dm1::TroubleCode &c = d.message.codes[k];
                set(6, QString::number(c.spn));
                set(7, J1939::spnName(c.spn));
                set(8, QString::number(c.fmi));
                set(9, Dm1::fmiText(c.fmi));
                set(10, c.oc == 127 ? QStringLiteral("n/a") : QString::number(c.oc));
                set(11, QString::number(c.cm));
            }
            set(12, QString::number(double(current.nowUs - d.lastUs) / 1e6, 'f', 1) + QStringLiteral(" s"));
        }
    }
}

// Ends whichever source runs and does no harm when none does, so done(), closeEvent() and the
// destructor may call it one after another.
void TFMonitor::stopEverything()
{
    refreshTimer->stop();
    if (replayThread) {
        // The thread must be told to stop before wait(), which blocks this thread until run()
        // returns. Only then may the thread object be deleted and the replay be reset.
        replay->stop();
        replayThread->wait();
        delete replayThread;
        replayThread = nullptr;
        // What was reached stays in view.
        showSnapshot(replay->take());
        replay.reset();
    }
    if (liveBus->isOpen()) {
        // Frames still waiting are taken in while onFrame and liveView are in place; the refresh()
        // after closing then draws them.
        liveBus->takeWaiting();
        liveBus->close();
        refresh();
    }
    // Cleared before liveView, which the callback dereferences.
    liveBus->onFrame = nullptr;
    Trace->stopLive();
    liveView.reset();
    liveCollector.reset();
    paused = false;
    updateControls();
}

// Reached by the Close button and by Escape, both through reject(), neither of which needs a close
// event.
void TFMonitor::done(int result)
{
    stopEverything();
    QDialog::done(result);
}

// Installed on TV_Signals only. The key is accepted with no modifier other than the keypad's, so
// combinations such as Ctrl+Space keep their usual meaning.
bool TFMonitor::eventFilter(QObject *watched, QEvent *e)
{
    // The space bar ticks the signal of the row, whichever cell of it has
    // the cursor: the whole row is shown selected.
    if (watched == TV_Signals && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QModelIndex at = TV_Signals->currentIndex();
        if (k->key() == Qt::Key_Space && !(k->modifiers() & ~Qt::KeypadModifier) && at.isValid()) {
            // Row and box are taken from the proxy, so the tick lands on the visible row under any
            // sorting or filter; the proxy passes it on to the model.
            const QModelIndex box = signalsProxy->index(at.row(), MonitorSignalModel::ColPlot);
            const bool on = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            signalsProxy->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            // The key is used up here; otherwise the table would handle it as well and might
            // toggle the box back.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// QDialog's handler usually goes on to reject() and so to done(), where the second stop finds
// nothing running.
void TFMonitor::closeEvent(QCloseEvent *e)
{
    stopEverything();
    QDialog::closeEvent(e);
}

// Made at its first use and then kept. The monitor is its parent and deletes it.
TFSimulate *TFMonitor::simulate()
{
    if (!FSimulate)
        FSimulate = new TFSimulate(ws, this);
    return FSimulate;
}
