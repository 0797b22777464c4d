#include "NetworkPanel.h"
#include "CaptureJob.h"
#include "Controls.h"
#include "GatewayView.h"
#include "J1939Id.h"
#include "PgnCatalogue.h"
#include "RequestDialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
enum Column { CBus, CAddress, CName, CFunction, CIndustry, CManufacturer, CIdentity, CInstances, CClaims, CFirst, CLast,
              CState, CRows, CCount };

QString seconds(int64_t us)
{
    return QString::number(double(us) / 1e6, 'f', 3);
}
} // namespace

NetworkPanel::NetworkPanel(QWidget *parent) : QWidget(parent), names(new Capture::NetworkNames)
{
    setObjectName(QStringLiteral("PageNetwork"));
    L_Listening = new QLabel(QStringLiteral("Listening only: nothing is sent on the bus unless you ask with Request..."), this);
    L_Listening->setObjectName(QStringLiteral("L_Listening"));
    BtnRequest = makeButton(this, "BtnRequestDialog", QStringLiteral("Re&quest..."));
    BtnRequest->setAccessibleDescription(QStringLiteral("Send a Request for a PGN and see the answers"));
    TW_Network = new QTableWidget(0, CCount, this);
    TW_Network->setObjectName(QStringLiteral("TW_Network"));
    TW_Network->setAccessibleName(QStringLiteral("Controllers on the bus"));
    TW_Network->setHorizontalHeaderLabels({QStringLiteral("Bus"), QStringLiteral("Address"), QStringLiteral("NAME"),
                                           QStringLiteral("Function"), QStringLiteral("Industry group"),
                                           QStringLiteral("Manufacturer"), QStringLiteral("Identity"),
                                           QStringLiteral("Instances (fn/ECU)"), QStringLiteral("Claims"),
                                           QStringLiteral("First (s)"), QStringLiteral("Last (s)"),
                                           QStringLiteral("State"), QStringLiteral("Receive rows")});
    TW_Network->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW_Network->setSelectionBehavior(QAbstractItemView::SelectRows);
    TW_Network->verticalHeader()->hide();
    TW_Network->horizontalHeader()->setStretchLastSection(true);
    L_Waiting = new QLabel(this);
    L_Waiting->setObjectName(QStringLiteral("L_Waiting"));
    L_Waiting->setWordWrap(true);
    PB_Read = new QProgressBar(this);
    PB_Read->setObjectName(QStringLiteral("PB_ReadNames"));
    PB_Read->setAccessibleName(QStringLiteral("Reading the claims"));
    PB_Read->hide();
    BtnStopRead = makeButton(this, "BtnStopNames", QStringLiteral("Stop Reading Claims"));
    BtnStopRead->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(L_Listening, 1);
    top->addWidget(BtnRequest);
    auto *read = new QHBoxLayout;
    read->addWidget(PB_Read, 1);
    read->addWidget(BtnStopRead);
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(TW_Network, 1);
    v->addWidget(L_Waiting);
    v->addLayout(read);

    connect(BtnRequest, &QPushButton::clicked, this, &NetworkPanel::openRequest);
    connect(BtnStopRead, &QPushButton::clicked, this, &NetworkPanel::stopReading);
    progressTimer = new QTimer(this);
    progressTimer->setInterval(100);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        if (job && job->bytesTotal() > 0)
            PB_Read->setValue(int(1000 * job->bytesDone() / job->bytesTotal()));
    });
    PB_Read->setRange(0, 1000);
    BtnRequest->setEnabled(false);
    refresh();
}

NetworkPanel::~NetworkPanel()
{
    stopReading();
}

void NetworkPanel::setProject(const QString &projectDir)
{
    receiveRows.clear();
    Monitor::GatewayView view;
    QString error;
    if (!projectDir.isEmpty() && view.load(projectDir, &error))
        for (const Monitor::FrameRow &r : view.rows())
            if (r.input && r.usable) {
                ReceiveRow row;
                const J1939::PgnInfo *info = J1939::findPgn(r.dataPage, r.pgn);
                row.label = !r.mnemonic.isEmpty() ? r.mnemonic : info ? info->acronym : J1939::pgnText(r.pgn);
                row.dataPage = r.dataPage;
                row.pgn = r.pgn;
                row.address = r.sourceAddress;
                receiveRows << row;
            }
    QVector<RequestDialog::Target> targets;
    for (const ReceiveRow &r : receiveRows)
        targets << RequestDialog::Target{QStringLiteral("%1 (%2) from %3")
                                             .arg(r.label, J1939::pgnText(r.pgn))
                                             .arg(r.address < 0 ? QStringLiteral("all") : QString::number(r.address)),
                                         r.pgn | (uint32_t(r.dataPage) << 16), r.address < 0 ? 255 : r.address};
    if (dialog)
        dialog->setTargets(targets);
    this->targets = targets;
    shownRevision = ~uint64_t(0);
    refresh();
}

void NetworkPanel::setChannelNames(const QStringList &n)
{
    channelNames = n;
    shownRevision = ~uint64_t(0);
}

void NetworkPanel::addFrame(const Capture::CanFrame &f)
{
    if (reading())
        return;
    names->addFrame(f);
    if (dialog)
        dialog->takeFrame(f);
}

void NetworkPanel::clear()
{
    stopReading();
    names->clear();
    shownRevision = ~uint64_t(0);
    refresh();
}

void NetworkPanel::setDevice(CanConnection *d)
{
    device = d;
    BtnRequest->setEnabled(d != nullptr);
    if (dialog)
        dialog->setDevice(d);
}

void NetworkPanel::openRequest()
{
    if (!dialog) {
        dialog = new RequestDialog(this);
        dialog->setTargets(targets);
    }
    dialog->setDevice(device);
    dialog->setClaims(&names->claims());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void NetworkPanel::refresh()
{
    const J1939::AddressClaims &c = names->claims();
    if (c.revision() == shownRevision)
        return;
    shownRevision = c.revision();
    const QVector<J1939::AddressClaims::Entry> entries = c.entries();
    TW_Network->setRowCount(int(entries.size()));
    QStringList fought;
    for (int i = 0; i < entries.size(); ++i) {
        const J1939::AddressClaims::Entry &e = entries.at(i);
        const J1939::Name n = J1939::Name::decode(e.name);
        QStringList rows;
        for (const ReceiveRow &r : receiveRows)
            if (r.address == e.sourceAddress && e.state == J1939::AddressClaims::State::Claimed)
                rows << r.label;
        QString state = J1939::AddressClaims::stateText(e);
        if (e.commandedAddress >= 0)
            state += QStringLiteral("; commanded to %1 by %2").arg(e.commandedAddress).arg(e.commandedBy);
        const QString function = J1939::functionName(n.function, n.industryGroup, n.vehicleSystem);
        const QStringList cells{channelNames.value(e.channel, e.channel < 0 ? QString() : QString::number(e.channel)),
                                QString::number(e.sourceAddress),
                                J1939::nameText(e.name),
                                function.isEmpty() ? QString::number(n.function)
                                                   : QStringLiteral("%1 (%2)").arg(function).arg(n.function),
                                QStringLiteral("%1 (%2)").arg(J1939::industryGroupName(n.industryGroup)).arg(n.industryGroup),
                                QString::number(n.manufacturerCode),
                                QString::number(n.identityNumber),
                                QStringLiteral("%1/%2").arg(n.functionInstance).arg(n.ecuInstance),
                                QString::number(e.claims),
                                seconds(e.firstUs - names->firstUs()),
                                seconds(e.lastUs - names->firstUs()),
                                state,
                                rows.join(QLatin1String(", "))};
        for (int col = 0; col < CCount; ++col) {
            auto *item = new QTableWidgetItem(cells.at(col));
            if (e.state != J1939::AddressClaims::State::Claimed)
                item->setForeground(QColor(0xB0, 0x00, 0x00));
            item->setToolTip(J1939::AddressClaims::stateText(e));
            TW_Network->setItem(i, col, item);
        }
        if (e.state == J1939::AddressClaims::State::Lost)
            fought << QStringLiteral("%1 at %2").arg(J1939::nameText(e.name)).arg(e.sourceAddress);
    }
    // Receive rows waiting for an address no controller holds.
    QStringList waiting;
    if (!entries.isEmpty())
        for (const ReceiveRow &r : receiveRows) {
            if (r.address < 0)
                continue;
            bool held = false;
            for (const J1939::AddressClaims::Entry &e : entries)
                held = held || (e.sourceAddress == r.address && e.state == J1939::AddressClaims::State::Claimed);
            if (!held)
                waiting << QStringLiteral("%1 (address %2)").arg(r.label).arg(r.address);
        }
    QString text;
    if (entries.isEmpty())
        text = QStringLiteral("No address claims seen yet.");
    else
        text = QStringLiteral("%1 NAMEs.").arg(entries.size());
    if (!fought.isEmpty())
        text += QStringLiteral(" Lost to a lower NAME: %1.").arg(fought.join(QLatin1String(", ")));
    if (!waiting.isEmpty())
        text += QStringLiteral(" Receive rows waiting for an address no controller claims: %1.")
                    .arg(waiting.join(QLatin1String(", ")));
    L_Waiting->setText(text);
    TW_Network->resizeColumnsToContents();
}

void NetworkPanel::readCapture(const QString &path)
{
    stopReading();
    auto j = std::make_unique<Capture::CaptureJob>(path);
    if (!j->open()) {
        L_Waiting->setText(j->errorText());
        return;
    }
    job = std::move(j);
    readNames = std::make_unique<Capture::NetworkNames>();
    Capture::CaptureJob *running = job.get();
    Capture::NetworkNames *into = readNames.get();
    readThread = QThread::create([running, into] {
        running->run([into](const Capture::CanFrame &f) { into->addFrame(f); });
    });
    readThread->setObjectName(QStringLiteral("NamesRead"));
    connect(readThread, &QThread::finished, this, &NetworkPanel::readDone);
    PB_Read->setValue(0);
    PB_Read->show();
    BtnStopRead->show();
    progressTimer->start();
    L_Waiting->setText(QStringLiteral("Reading the claims of %1 ...").arg(QDir::toNativeSeparators(path)));
    readThread->start();
}

void NetworkPanel::stopReading()
{
    if (!readThread)
        return;
    job->stop();
    readThread->wait();
    readDone();
}

void NetworkPanel::readDone()
{
    if (!readThread)
        return;
    readThread->wait();
    readThread->deleteLater();
    readThread = nullptr;
    progressTimer->stop();
    PB_Read->hide();
    BtnStopRead->hide();
    using Outcome = Capture::CaptureJob::Outcome;
    const bool ok = job->outcome() == Outcome::Done || job->outcome() == Outcome::Stopped;
    if (ok) {
        channelNames = job->channelNames();
        names = std::move(readNames);
    }
    const QString error = ok ? QString() : job->errorText();
    job.reset();
    readNames.reset();
    shownRevision = ~uint64_t(0);
    refresh();
    if (!error.isEmpty())
        L_Waiting->setText(error);
}
