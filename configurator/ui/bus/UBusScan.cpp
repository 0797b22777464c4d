#include "UBusScan.h"
#include "NetworkPanel.h"
#include "CaptureJob.h"
#include "CanInterfacePicker.h"
#include "Controls.h"
#include "LiveScan.h"
#include "Messages.h"
#include "ScanFilePanel.h"
#include "ScanGroupsPage.h"
#include "ScanLivePanel.h"
#include "WindowSize.h"
#include "PargenDoc.h"
#include "ScanRows.h"
#include "FrameTracePanel.h"
#include "ScanTableModel.h"
#include "J1939Id.h"
#include "UMonitor.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString captureFileFilter()
{
    return QStringLiteral("CAN captures (*.log *.txt *.asc *.trc *.blf *.mf4 *.MF4 *.gz);;All files (*)");
}

} // namespace

TFBusScan::TFBusScan(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ws(w)
{
    setObjectName(QStringLiteral("FBusScan"));
    setWindowTitle(QStringLiteral("Bus Scan"));

    auto *fileBox = new ScanFilePanel(this);
    auto *liveBox = new ScanLivePanel(this);
    adoptPanels(fileBox, liveBox);

    makeViews();

    BtnTickAll = makeButton(this, "BtnTickAll", QStringLiteral("Tick &All"));
    BtnTickNone = makeButton(this, "BtnTickNone", QStringLiteral("Tick &None"));
    L_Ticked = new QLabel(this);
    L_Ticked->setObjectName(QStringLiteral("L_Ticked"));
    BtnAdd = makeButton(this, "BtnAdd", QStringLiteral("Add to Receive Frames"));
    BtnMonitor = makeButton(this, "BtnMonitor", QStringLiteral("Monitor..."));
    BtnMonitor->setAccessibleDescription(
        QStringLiteral("Plays a capture or the live bus through the project and shows what the PLC gets"));
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("Close"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnTickAll);
    bottom->addWidget(BtnTickNone);
    bottom->addWidget(L_Ticked, 1);
    bottom->addWidget(BtnAdd);
    bottom->addWidget(BtnMonitor);
    bottom->addWidget(BtnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(fileBox);
    v->addWidget(liveBox);
    v->addWidget(Tabs, 1);
    v->addLayout(bottom);

    liveScan = new LiveScan(this);
    liveScan->onFrame = [this](const Capture::CanFrame &f) { Network->addFrame(f); };
    Network->setProject(ws.ProjectDir);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    progressTimer = new QTimer(this);
    progressTimer->setInterval(100);
    connectControls();
    updateTicked();
    updateControls();
    WindowSize::manage(this, QSize(1120, 640));
}

// The window's names for the panels' controls, as the tests and the
// handlers know them.
void TFBusScan::adoptPanels(ScanFilePanel *fileBox, ScanLivePanel *liveBox)
{
    BtnOpenCapture = fileBox->BtnOpenCapture;
    PB_Read = fileBox->PB_Read;
    BtnStopRead = fileBox->BtnStopRead;
    L_Summary = fileBox->L_Summary;
    BtnFrames = fileBox->BtnFrames;
    Picker = liveBox->Picker;
    CB_Plugin = Picker->pluginList;
    CB_Interface = Picker->interfaceList;
    CB_BitRate = Picker->bitRateList;
    BtnStart = liveBox->BtnStart;
    BtnStop = liveBox->BtnStop;
    BtnClear = liveBox->BtnClear;
    L_Frames = liveBox->L_Frames;
    E_ReqPgn = liveBox->E_ReqPgn;
    E_ReqSa = liveBox->E_ReqSa;
    BtnRequest = liveBox->BtnRequest;
    L_Status = liveBox->L_Status;
}

// The results, a tab each: a new view is a tab here (the bar shows once
// there are two).
void TFBusScan::makeViews()
{
    table = new ScanTableModel(this);
    sorted = new QSortFilterProxyModel(this);
    table->showThrough(sorted);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setTabBarAutoHide(true);
    auto *groups = new ScanGroupsPage(Tabs, sorted);
    Tabs->addTab(groups, QStringLiteral("Parameter Groups"));
    // Who is on the bus, beside the groups.
    Network = new NetworkPanel(Tabs);
    Tabs->addTab(Network, QStringLiteral("Network"));
    CB_Channel = groups->CB_Channel;
    E_Filter = groups->E_Filter;
    TV_Scan = groups->TV_Scan;
    L_Other = groups->L_Other;
}

void TFBusScan::connectControls()
{
    connect(Picker, &CanInterfacePicker::interfacesListed, this, &TFBusScan::pluginChosen);
    connect(CB_Channel, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        showChannel();
        updateTicked();
    });
    connect(BtnOpenCapture, &QPushButton::clicked, this, &TFBusScan::BtnOpenCaptureClick);
    connect(BtnFrames, &QPushButton::clicked, this, [this] {
        if (!traceWindow) {
            traceWindow = new QDialog(this);
            traceWindow->setObjectName(QStringLiteral("FFrameTrace"));
            traceWindow->setWindowTitle(QStringLiteral("Frame Trace"));
            trace = new FrameTracePanel(traceWindow);
            (new QVBoxLayout(traceWindow))->addWidget(trace);
            traceWindow->resize(900, 500);
        }
        const QString capture = BtnFrames->property("capture").toString();
        traceWindow->setWindowTitle(titleFor(QStringLiteral("Frame Trace"), ws.ProjectName, capture));
        trace->loadCapture(capture, ws.ProjectDir);
        traceWindow->show();
    });
    connect(BtnStopRead, &QPushButton::clicked, this, &TFBusScan::BtnStopReadClick);
    connect(BtnStart, &QPushButton::clicked, this, &TFBusScan::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFBusScan::BtnStopClick);
    connect(BtnClear, &QPushButton::clicked, this, &TFBusScan::BtnClearClick);
    connect(BtnRequest, &QPushButton::clicked, this, &TFBusScan::BtnRequestClick);
    connect(E_ReqPgn, &QLineEdit::returnPressed, this, &TFBusScan::BtnRequestClick);
    connect(BtnAdd, &QPushButton::clicked, this, &TFBusScan::BtnAddClick);
    connect(BtnMonitor, &QPushButton::clicked, this, &TFBusScan::BtnMonitorClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnTickAll, &QPushButton::clicked, this, [this] {
        QVector<int> shown;
        for (int r = 0; r < sorted->rowCount(); ++r)
            shown << sorted->mapToSource(sorted->index(r, 0)).row();
        table->setTicked(shown, true);
    });
    connect(BtnTickNone, &QPushButton::clicked, table, &ScanTableModel::untickAll);
    connect(E_Filter, &QLineEdit::textChanged, sorted, &QSortFilterProxyModel::setFilterFixedString);
    connect(table, &ScanTableModel::tickedChanged, this, &TFBusScan::updateTicked);
    connect(refreshTimer, &QTimer::timeout, this, &TFBusScan::refreshLive);
    connect(progressTimer, &QTimer::timeout, this, &TFBusScan::showProgress);
    connect(liveScan, &LiveScan::listening, this, [this] {
        L_Status->setText(QStringLiteral("Listening."));
        updateControls();
    });
    connect(liveScan, &LiveScan::stoppedByBus, this, &TFBusScan::liveEnded);
    connect(liveScan, &LiveScan::notice, this, [this](const QString &text) { L_Status->setText(text); });
}

TFBusScan::~TFBusScan()
{
    stopEverything();
}

void TFBusScan::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFBusScan::FormShow()
{
    setWindowTitle(titleFor(QStringLiteral("Bus Scan"), ws.ProjectName));
    Picker->fill();
    // The results stay from one opening to the next; the bit rate follows
    // the project's communication settings.
    if (!liveScan->running()) {
        QString note;
        const int rate = BusScan::projectBitRate(ws.ParGenPath, &note);
        Picker->setBitRate(rate);
        L_Status->setText(note);
    }
    updateControls();
    BtnOpenCapture->setFocus();
}

void TFBusScan::pluginChosen(const QString &error)
{
    if (!error.isEmpty())
        L_Status->setText(QStringLiteral("%1: %2").arg(CB_Plugin->currentText(), error));
}

void TFBusScan::updateControls()
{
    const bool live = liveScan->running();
    const bool busy = reading();
    BtnOpenCapture->setEnabled(!busy && !live);
    BtnStopRead->setEnabled(busy);
    Picker->setEnabled(!live && !busy);
    BtnStart->setEnabled(!live && !busy && Picker->hasPlugins());
    BtnStop->setEnabled(live);
    BtnClear->setEnabled(!busy);
    BtnRequest->setEnabled(live && liveScan->connected());
    Network->setDevice(live && liveScan->connected() ? liveScan->connection() : nullptr);
    L_Frames->setText(QStringLiteral("Frames: %1").arg(liveScan->framesReceived()));
}

void TFBusScan::updateTicked()
{
    const int n = table->tickedCount();
    L_Ticked->setText(QStringLiteral("%1 of %2 parameter groups ticked").arg(n).arg(table->rowCount()));
    BtnAdd->setEnabled(n > 0 && !reading());
    BtnTickAll->setEnabled(table->rowCount() > 0);
    BtnTickNone->setEnabled(n > 0);
}

// Capture file

void TFBusScan::BtnOpenCaptureClick()
{
    QString path;
    if (chooseCaptureFile)
        path = chooseCaptureFile(this);
    else
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Capture"), QString(), captureFileFilter());
    if (!path.isEmpty())
        openCapture(path);
}

void TFBusScan::openCapture(const QString &path)
{
    if (reading() || liveScan->running())
        return;
    auto j = std::make_unique<Capture::CaptureJob>(path);
    if (!j->open()) {
        Messages::error(this, j->errorText());
        return;
    }
    job = std::move(j);
    Network->readCapture(path);
    BtnFrames->setProperty("capture", path);
    BtnFrames->setEnabled(true);
    L_Summary->setText(QStringLiteral("Reading %1 ...").arg(QDir::toNativeSeparators(path)));
    PB_Read->setValue(0);
    Capture::CaptureJob *running = job.get();
    readThread = QThread::create([running] { running->run(); });
    readThread->setObjectName(QStringLiteral("CaptureRead"));
    // The end of a reading that closing the window broke off may still be
    // queued when the window is closed: only the current reading's counts.
    const quint64 generation = ++readGeneration;
    connect(readThread, &QThread::finished, this, [this, generation] {
        if (generation == readGeneration && readThread)
            readFinished();
    });
    readThread->start();
    PB_Read->setVisible(true);
    progressTimer->start();
    updateControls();
    updateTicked();
}

void TFBusScan::showProgress()
{
    if (!job)
        return;
    const int64_t total = job->bytesTotal();
    if (total > 0)
        PB_Read->setValue(int(qBound(int64_t(0), job->bytesDone() * 1000 / total, int64_t(1000))));
}

void TFBusScan::BtnStopReadClick()
{
    if (job)
        job->stop();
}

void TFBusScan::clearCapture()
{
    captureRows.clear();
    const QSignalBlocker quiet(CB_Channel);
    CB_Channel->clear();
    CB_Channel->setEnabled(false);
    table->setChannelNames(QStringList());
}

void TFBusScan::showChannel()
{
    QVector<Capture::ScanRow> shown;
    const int channel = CB_Channel->currentIndex(); // -1: the capture names no bus
    for (const Capture::ScanRow &r : captureRows)
        if (channel < 0 || r.channel == channel)
            shown << r;
    table->clear();
    table->update(shown);
}

void TFBusScan::readFinished()
{
    progressTimer->stop();
    PB_Read->setVisible(false);
    readThread->wait();
    readThread->deleteLater();
    readThread = nullptr;
    std::unique_ptr<Capture::CaptureJob> done = std::move(job);
    const QString name = QFileInfo(done->path()).fileName();
    switch (done->outcome()) {
    case Capture::CaptureJob::Outcome::CannotOpen:
    case Capture::CaptureJob::Outcome::UnknownFormat:
    case Capture::CaptureJob::Outcome::ReadError:
        PB_Read->setValue(0);
        L_Summary->setText(done->errorText());
        Messages::error(this, done->errorText());
        break;
    case Capture::CaptureJob::Outcome::Stopped:
    case Capture::CaptureJob::Outcome::Done: {
        const bool stopped = done->outcome() == Capture::CaptureJob::Outcome::Stopped;
        showsCapture = true;
        liveScan->clear();
        captureRows = done->rows();
        table->setChannelNames(done->channelNames());
        {
            // One bus at a time: a group of two buses is two rows to choose from.
            const QSignalBlocker quiet(CB_Channel);
            CB_Channel->clear();
            CB_Channel->addItems(done->channelNames());
            CB_Channel->setEnabled(CB_Channel->count() > 1);
        }
        showChannel();
        showOther(done->otherGroupMessages());
        fitColumns();
        if (table->rowCount() > 0)
            TV_Scan->setFocus();
        QString summary = BusScan::readSummary(name, done->format(), done->stats()) + QLatin1Char('\n')
                          + BusScan::transportSummary(done->unannouncedPackets(), done->droppedSessions(), done->rows())
                                .trimmed();
        if (stopped)
            summary = QStringLiteral("Stopped after %1 of %2 bytes: what was read so far is shown.\n")
                          .arg(done->bytesDone())
                          .arg(done->bytesTotal())
                      + summary;
        else
            PB_Read->setValue(PB_Read->maximum());
        L_Summary->setText(summary);
        break;
    }
    }
    updateControls();
    updateTicked();
}

// Live bus

void TFBusScan::BtnStartClick()
{
    if (liveScan->running() || reading())
        return;
    if (showsCapture) {
        // The table shows one bus at a time.
        table->clear();
        clearCapture();
        liveScan->clear();
        L_Summary->clear();
        PB_Read->setValue(0);
        showsCapture = false;
        Network->clear();
    }
    const QString plugin = Picker->plugin();
    const QString name = Picker->interfaceName();
    const int rate = Picker->bitRate();
    QString error;
    if (!liveScan->start(plugin, name, rate, &error)) {
        L_Status->setText(error);
        Messages::error(this, error);
        updateControls();
        return;
    }
    if (!liveScan->connected())
        L_Status->setText(QStringLiteral("Opening %1/%2 ...").arg(plugin, name));
    refreshTimer->start();
    updateControls();
}

void TFBusScan::BtnStopClick()
{
    if (!liveScan->running())
        return;
    liveScan->stop();
    refreshTimer->stop();
    refreshLive();
    L_Status->setText(QStringLiteral("Stopped."));
    updateControls();
}

void TFBusScan::liveEnded(const QString &reason)
{
    refreshTimer->stop();
    refreshLive();
    L_Status->setText(reason);
    updateControls();
    Messages::error(this, reason);
}

void TFBusScan::refreshLive()
{
    const int before = table->rowCount();
    table->update(liveScan->changedResults());
    Network->refresh();
    showOther(liveScan->analysis().otherGroupMessages());
    // New groups may need wider columns; the user's own widths stay otherwise.
    if (table->rowCount() != before)
        fitColumns();
    L_Frames->setText(QStringLiteral("Frames: %1").arg(liveScan->framesReceived()));
    updateTicked();
}

void TFBusScan::BtnClearClick()
{
    if (reading())
        return;
    liveScan->clear();
    table->clear();
    clearCapture();
    requests.clear();
    showOther(0);
    L_Summary->clear();
    PB_Read->setValue(0);
    showsCapture = false;
    updateControls();
    updateTicked();
}

void TFBusScan::BtnRequestClick()
{
    BusScan::Request request;
    QString message;
    if (!BusScan::buildRequest(E_ReqPgn->text(), E_ReqSa->text(), &request, &message)
        || !liveScan->sendRequest(request, &message)) {
        Messages::error(this, message);
        return;
    }
    const uint32_t pgn = request.pgn;
    const int sa = request.sourceAddress;
    ++requests[J1939::normalisePgn(pgn & 0xFFFF) | (pgn & 0x10000)];
    L_Status->setText(QStringLiteral("Request for PGN 0x%1 sent to all nodes from address 0x%2 (%3).")
                          .arg(QString::number(pgn, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                               QString::number(sa, 16).toUpper().rightJustified(2, QLatin1Char('0')))
                          .arg(sa));
}

// Results

void TFBusScan::BtnAddClick()
{
    const QVector<Capture::ScanRow> chosen = table->ticked();
    if (chosen.isEmpty())
        return;
    QVector<AddRows::ReceiveRow> rows;
    QString message;
    if (!BusScan::receiveRows(chosen, &rows, &message)) {
        Messages::information(this, message);
        return;
    }
    BusScan::markOnRequest(&rows, chosen, requests);
    int first = 0, n = 0;
    if (!onAdd || !onAdd(rows, &message, &first, &n)) {
        Messages::information(this, message);
        return;
    }
    table->untickAll();
    QString text = n == 1 ? QStringLiteral("1 row added to Receive Frames (row %1).").arg(first)
                          : QStringLiteral("%1 rows added to Receive Frames (rows %2 to %3).")
                                .arg(n)
                                .arg(first)
                                .arg(first + n - 1);
    if (!message.isEmpty())
        text += QLatin1Char(' ') + message;
    L_Ticked->setText(text);
    if (!message.isEmpty())
        Messages::information(this, text);
}

void TFBusScan::fitColumns()
{
    TV_Scan->resizeColumnsToContents();
    // The window grows to show every column, as far as the screen allows.
    int width = 2 * TV_Scan->frameWidth() + TV_Scan->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < ScanTableModel::ColName; ++c)
        width += TV_Scan->columnWidth(c);
    // The name is the stretching last column: its own text's width counts.
    int name = TV_Scan->horizontalHeader()->sectionSizeHint(ScanTableModel::ColName);
    for (int r = 0; r < qMin(table->rowCount(), 500); ++r)
        name = qMax(name, TV_Scan->fontMetrics().horizontalAdvance(
                              table->index(r, ScanTableModel::ColName).data().toString()) + 16);
    width += name;
    const int extra = this->width() - TV_Scan->width();
    int wanted = width + extra;
    if (QScreen *s = screen())
        wanted = qMin(wanted, int(s->availableGeometry().width() * 0.95));
    if (wanted > this->width())
        resize(wanted, height());
}

void TFBusScan::showOther(int64_t messages)
{
    L_Other->setText(QStringLiteral("other groups: %1").arg(messages));
    L_Other->setToolTip(QStringLiteral("Messages of parameter groups beyond the first %1 listed")
                            .arg(Capture::BusAnalysis::kMaxGroups));
    L_Other->setVisible(messages > 0);
}

void TFBusScan::stopEverything()
{
    refreshTimer->stop();
    if (liveScan->running()) {
        liveScan->stop();
        refreshLive();
        L_Status->setText(QStringLiteral("Stopped."));
    }
    if (readThread) {
        job->stop();
        readThread->wait();
        // The results of a read cut off by closing are not wanted.
        ++readGeneration;
        disconnect(readThread, nullptr, this, nullptr);
        delete readThread;
        readThread = nullptr;
        job.reset();
        progressTimer->stop();
        PB_Read->setValue(0);
        PB_Read->setVisible(false);
        L_Summary->clear();
    }
    updateControls();
    updateTicked();
}

void TFBusScan::done(int result)
{
    // Nothing listens or reads behind a closed window.
    stopEverything();
    QDialog::done(result);
}

void TFBusScan::closeEvent(QCloseEvent *e)
{
    stopEverything();
    QDialog::closeEvent(e);
}

TFMonitor *TFBusScan::monitor()
{
    if (!FMonitor)
        FMonitor = new TFMonitor(ws, this);
    return FMonitor;
}

void TFBusScan::BtnMonitorClick()
{
    monitor()->exec();
}
