#include "USimulate.h"
#include "CanInterfacePicker.h"
#include "Controls.h"
#include "PanelParts.h"
#include "SimBusPanel.h"
#include "SimClaimsPage.h"
#include "SimCodesPage.h"
#include "SimMessagesPage.h"
#include "SimPlaybackPage.h"
#include "IntegerText.h"
#include "J1939Id.h"
#include "J1939Name.h"
#include "Messages.h"
#include "ProjectDocuments.h"
#include "ScanRows.h"
#include "SignalMap.h"
#include "SimRunner.h"
#include "WindowSize.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

QTableWidgetItem *fixedItem(const QString &text)
{
    auto *i = new QTableWidgetItem(text);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return i;
}

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

bool parseNumber(const QString &text, double *v)
{
    bool ok = false;
    *v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        *v = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(*v);
}

enum MessageColumn { MOn, MName, MPgn, MSource, MPriority, MLength, MCycle, MRate, MCount };
enum SignalColumn { SName, SValue, SWave, SUnit, SCount };

} // namespace

TFSimulate::TFSimulate(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ws(w)
{
    setObjectName(QStringLiteral("TFSimulate"));
    setWindowTitle(QStringLiteral("Simulate Engine"));
    sim = new SimRunner(this);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);
    connect(refreshTimer, &QTimer::timeout, this, &TFSimulate::refresh);

    Bus = new SimBusPanel(this);
    Tabs = named(new QTabWidget(this), "Tabs");
    Tabs->setAccessibleName(QStringLiteral("Simulation"));

    auto *messagesPage = new SimMessagesPage(Tabs);
    Tabs->addTab(messagesPage, QStringLiteral("&Messages"));
    auto *codesPage = new SimCodesPage(Tabs);
    Tabs->addTab(codesPage, QStringLiteral("&Trouble Codes"));
    auto *claimsPage = new SimClaimsPage(Tabs);
    Tabs->addTab(claimsPage, QStringLiteral("&Address Claim"));
    auto *playbackPage = new SimPlaybackPage(Tabs);
    Tabs->addTab(playbackPage, QStringLiteral("P&layback"));

    L_Load = named(new QLabel(this), "L_Load");
    L_Frames = named(new QLabel(QStringLiteral("Frames: 0"), this), "L_Frames");
    L_Status = named(new QLabel(this), "L_Status");
    L_Status->setWordWrap(true);
    L_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("Close"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(L_Load);
    bottom->addWidget(L_Frames);
    bottom->addStretch();
    bottom->addWidget(BtnClose);

    auto *v = new QVBoxLayout(this);
    v->addWidget(Bus);
    v->addWidget(Tabs, 1);
    v->addWidget(L_Status);
    v->addLayout(bottom);
    WindowSize::manage(this, QSize(820, 600));
    adoptPanels(messagesPage, codesPage, claimsPage, playbackPage);
    connectControls();
}

// The window's names for the panels' controls, as the tests and the
// handlers know them.
void TFSimulate::adoptPanels(SimMessagesPage *messagesPage, SimCodesPage *codesPage, SimClaimsPage *claimsPage,
                             SimPlaybackPage *playbackPage)
{
    Picker = Bus->Picker;
    CB_Plugin = Picker->pluginList;
    CB_Interface = Picker->interfaceList;
    CB_BitRate = Picker->bitRateList;
    BtnStart = Bus->BtnStart;
    BtnStop = Bus->BtnStop;
    TW_Messages = messagesPage->TW_Messages;
    TW_Signals = messagesPage->TW_Signals;
    CB_Wave = messagesPage->CB_Wave;
    E_Value = messagesPage->E_Value;
    S_Value = messagesPage->S_Value;
    E_Low = messagesPage->E_Low;
    E_High = messagesPage->E_High;
    SB_Period = messagesPage->SB_Period;
    SB_BamSpacing = messagesPage->SB_BamSpacing;
    CK_DbcOnly = messagesPage->CK_DbcOnly;
    CK_Dm1 = codesPage->CK_Dm1;
    SB_Dm1Source = codesPage->SB_Dm1Source;
    TW_Codes = codesPage->TW_Codes;
    E_Spn = codesPage->E_Spn;
    SB_Fmi = codesPage->SB_Fmi;
    SB_Oc = codesPage->SB_Oc;
    BtnAddCode = codesPage->BtnAddCode;
    BtnRemoveCode = codesPage->BtnRemoveCode;
    CB_Mil = codesPage->CB_Mil;
    CB_Rsl = codesPage->CB_Rsl;
    CB_Awl = codesPage->CB_Awl;
    CB_Pl = codesPage->CB_Pl;
    CK_Claim = claimsPage->CK_Claim;
    TW_Claims = claimsPage->TW_Claims;
    E_Capture = playbackPage->E_Capture;
    BtnBrowse = playbackPage->BtnBrowse;
    SB_Speed = playbackPage->SB_Speed;
    CK_Loop = playbackPage->CK_Loop;
    CK_Standard = playbackPage->CK_Standard;
    E_Channel = playbackPage->E_Channel;
    BtnPlay = playbackPage->BtnPlay;
    BtnPause = playbackPage->BtnPause;
    BtnStopPlay = playbackPage->BtnStopPlay;
    PB_Play = playbackPage->PB_Play;
}

void TFSimulate::connectControls()
{
    connect(Picker, &CanInterfacePicker::interfacesListed, this, &TFSimulate::pluginChosen);
    connect(CB_BitRate, &QComboBox::currentIndexChanged, this, &TFSimulate::updateControls);
    connect(BtnStart, &QPushButton::clicked, this, &TFSimulate::BtnStartClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFSimulate::BtnStopClick);
    connect(BtnPlay, &QPushButton::clicked, this, &TFSimulate::BtnPlayClick);
    connect(BtnPause, &QPushButton::clicked, this, &TFSimulate::BtnPauseClick);
    connect(BtnStopPlay, &QPushButton::clicked, this, &TFSimulate::BtnStopClick);
    connect(BtnAddCode, &QPushButton::clicked, this, &TFSimulate::BtnAddCodeClick);
    connect(BtnRemoveCode, &QPushButton::clicked, this, &TFSimulate::BtnRemoveCodeClick);
    connect(BtnClose, &QPushButton::clicked, this, &TFSimulate::close);
    connect(BtnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = chooseCaptureFile ? chooseCaptureFile(this)
                                               : QFileDialog::getOpenFileName(this, QStringLiteral("Open Capture"), QString(),
                                                                              QStringLiteral("CAN captures (*.log *.txt *.asc *.trc *.blf *.mf4 *.MF4 *.gz);;All files (*)"));
        if (!path.isEmpty())
            E_Capture->setText(path);
        updateControls();
    });
    connect(E_Capture, &QLineEdit::textChanged, this, &TFSimulate::updateControls);
    connect(TW_Messages, &QTableWidget::cellChanged, this, &TFSimulate::messageEdited);
    connect(TW_Messages, &QTableWidget::currentCellChanged, this, [this] { fillSignals(); });
    connect(TW_Signals, &QTableWidget::currentCellChanged, this, [this] { signalChosen(); });
    connect(CB_Wave, &QComboBox::currentIndexChanged, this, &TFSimulate::valueEdited);
    connect(E_Value, &QLineEdit::editingFinished, this, &TFSimulate::valueEdited);
    connect(E_Low, &QLineEdit::editingFinished, this, &TFSimulate::valueEdited);
    connect(E_High, &QLineEdit::editingFinished, this, &TFSimulate::valueEdited);
    connect(SB_Period, &QSpinBox::valueChanged, this, &TFSimulate::valueEdited);
    connect(S_Value, &QSlider::valueChanged, this, &TFSimulate::sliderMoved);
    connect(SB_BamSpacing, &QSpinBox::valueChanged, this, [this](int ms) {
        cfg.bamSpacingMs = ms;
        if (sim->engine())
            sim->engine()->setBamSpacing(ms);
    });
    connect(CK_DbcOnly, &QCheckBox::toggled, this, [this] { load(rowsGiven); });
    connect(CK_Dm1, &QCheckBox::toggled, this, [this](bool on) {
        cfg.dm1.enabled = on;
        fillClaims();
        updateControls();
    });
    connect(SB_Dm1Source, &QSpinBox::valueChanged, this, [this](int sa) {
        cfg.dm1.source = sa;
        fillClaims();
    });
    for (QComboBox *c : {CB_Mil, CB_Rsl, CB_Awl, CB_Pl})
        connect(c, &QComboBox::currentIndexChanged, this, &TFSimulate::codesChanged);
    connect(CK_Claim, &QCheckBox::toggled, this, [this](bool on) {
        cfg.claimAddresses = on;
        updateControls();
    });
    connect(TW_Claims, &QTableWidget::cellChanged, this, &TFSimulate::claimEdited);
    connect(sim, &SimRunner::stoppedByBus, this, &TFSimulate::endedByBus);
    connect(sim, &SimRunner::playbackFinished, this, &TFSimulate::playbackEnded);
    connect(sim, &SimRunner::notice, this, [this](const QString &n) { L_Status->setText(n); });
}

TFSimulate::~TFSimulate() = default;

void TFSimulate::openFromProject()
{
    load(std::nullopt);
    show();
    raise();
    activateWindow();
}

void TFSimulate::openWithRows(const EditorTable &rows)
{
    load(rows);
    open();
}

void TFSimulate::load(const std::optional<EditorTable> &given)
{
    const std::optional<EditorTable> rows = given; // given may be rowsGiven itself
    rowsGiven = rows;
    setWindowTitle(titleFor(QStringLiteral("Simulate Engine"), ws.ProjectName));
    Picker->fill();
    // What is being sent stays as it is while it runs.
    if (sim->running()) {
        updateControls();
        return;
    }
    QString note;
    Picker->setBitRate(BusScan::projectBitRate(ws.ParGenPath, &note));
    QString error;
    const Sim::Setup old = cfg;
    if (rows) {
        QVector<DbcSource> sources;
        if (!SignalMapping::readDbcFolder(SignalMapping::dbcDir(ws.ProjectDir), &sources, &error))
            note = error;
        Sim::fromRows(*rows, sources, &cfg, Sim::Setup::kDefaultCycleMs, CK_DbcOnly->isChecked());
    } else {
        ProjectDocuments docs(ws);
        if (!Sim::fromProject(docs, ws.ProjectDir, &cfg, &error, Sim::Setup::kDefaultCycleMs, CK_DbcOnly->isChecked())) {
            cfg = Sim::Setup();
            note = error;
        }
    }
    // The user's codes, claims and spacing are kept from one opening to the next.
    cfg.dm1.message = old.dm1.message;
    cfg.claimAddresses = old.claimAddresses;
    cfg.claims = old.claims;
    cfg.bamSpacingMs = old.bamSpacingMs;
    cfg.fillClaims();
    L_Status->setText(note);
    fillMessages();
    fillCodes();
    fillClaims();
    {
        const QSignalBlocker b1(SB_BamSpacing), b2(CK_Claim), b3(CK_Dm1), b4(SB_Dm1Source);
        SB_BamSpacing->setValue(cfg.bamSpacingMs);
        CK_Claim->setChecked(cfg.claimAddresses);
        CK_Dm1->setChecked(cfg.dm1.enabled);
        SB_Dm1Source->setValue(cfg.dm1.source);
    }
    updateControls();
    TW_Messages->setFocus();
}

void TFSimulate::pluginChosen(const QString &error)
{
    if (!error.isEmpty())
        L_Status->setText(QStringLiteral("%1: %2").arg(CB_Plugin->currentText(), error));
}

int TFSimulate::bitRate() const
{
    return Picker->bitRate();
}

void TFSimulate::fillMessages()
{
    filling = true;
    TW_Messages->setRowCount(int(cfg.messages.size()));
    for (int r = 0; r < cfg.messages.size(); ++r) {
        const Sim::Message &m = cfg.messages.at(r);
        auto *on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        on->setCheckState(m.enabled ? Qt::Checked : Qt::Unchecked);
        on->setData(Qt::AccessibleTextRole, m.enabled ? QStringLiteral("on") : QStringLiteral("off"));
        TW_Messages->setItem(r, MOn, on);
        TW_Messages->setItem(r, MName, fixedItem(m.label));
        TW_Messages->setItem(r, MPgn, fixedItem(J1939::pgnText(m.pgn)));
        TW_Messages->setItem(r, MSource, fixedItem(QString::number(m.source)));
        TW_Messages->setItem(r, MPriority, fixedItem(QString::number(m.priority)));
        TW_Messages->setItem(r, MLength, fixedItem(QString::number(m.length)));
        auto *cycle = new QTableWidgetItem(m.onRequest ? QString() : QString::number(m.cycleMs));
        cycle->setFlags(m.onRequest ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable)
                                    : (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable));
        TW_Messages->setItem(r, MCycle, cycle);
        TW_Messages->setItem(r, MRate, fixedItem(m.rateSource));
    }
    TW_Messages->resizeColumnsToContents();
    growColumns(TW_Messages);
    filling = false;
    if (!cfg.messages.isEmpty())
        TW_Messages->setCurrentCell(0, MName);
    fillSignals();
}

void TFSimulate::messageEdited(int row, int column)
{
    if (filling || row < 0 || row >= cfg.messages.size())
        return;
    Sim::Message &m = cfg.messages[row];
    QTableWidgetItem *item = TW_Messages->item(row, column);
    if (column == MOn) {
        m.enabled = item->checkState() == Qt::Checked;
        item->setData(Qt::AccessibleTextRole, m.enabled ? QStringLiteral("on") : QStringLiteral("off"));
        if (sim->engine()) {
            sim->engine()->setEnabled(row, m.enabled, sim->nowUs());
            sim->kick();
        }
    } else if (column == MCycle) {
        const int ms = IntegerText::toIntDef(item->text(), -1);
        if (!Sim::cycleInRange(ms)) {
            L_Status->setText(QStringLiteral("A cycle time is %1 to %2 ms.").arg(Sim::kMinCycleMs).arg(Sim::kMaxCycleMs));
            const QSignalBlocker b(TW_Messages);
            item->setText(QString::number(m.cycleMs));
            return;
        }
        m.cycleMs = ms;
        m.rateSource = QStringLiteral("set");
        const QSignalBlocker b(TW_Messages);
        TW_Messages->item(row, MRate)->setText(m.rateSource);
        if (sim->engine()) {
            sim->engine()->setCycle(row, ms, sim->nowUs());
            sim->kick();
        }
    }
    updateControls();
}

void TFSimulate::fillSignals()
{
    filling = true;
    const int r = TW_Messages->currentRow();
    const QVector<Sim::SignalValue> none;
    const QVector<Sim::SignalValue> &values = r >= 0 && r < cfg.messages.size() ? cfg.messages.at(r).values : none;
    TW_Signals->setRowCount(int(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        const Sim::SignalValue &v = values.at(i);
        TW_Signals->setItem(i, SName, fixedItem(v.signal.name));
        const QString value = v.wave == Sim::Wave::NotAvailable ? QStringLiteral("not available")
                              : v.wave == Sim::Wave::Constant ? number(v.value)
                                                              : QStringLiteral("%1 to %2").arg(number(v.low), number(v.high));
        TW_Signals->setItem(i, SValue, fixedItem(value));
        TW_Signals->setItem(i, SWave, fixedItem(CB_Wave->itemText(int(v.wave))));
        TW_Signals->setItem(i, SUnit, fixedItem(v.signal.unit));
    }
    growColumns(TW_Signals);
    filling = false;
    if (!values.isEmpty())
        TW_Signals->setCurrentCell(0, SName);
    signalChosen();
}

Sim::SignalValue *TFSimulate::currentValue(int *message, int *signal)
{
    const int r = TW_Messages->currentRow();
    const int s = TW_Signals->currentRow();
    if (r < 0 || r >= cfg.messages.size() || s < 0 || s >= cfg.messages.at(r).values.size())
        return nullptr;
    if (message)
        *message = r;
    if (signal)
        *signal = s;
    return &cfg.messages[r].values[s];
}

void TFSimulate::signalChosen()
{
    if (filling)
        return;
    filling = true;
    const Sim::SignalValue *v = currentValue();
    for (QWidget *w : std::initializer_list<QWidget *>{CB_Wave, E_Value, S_Value, E_Low, E_High, SB_Period})
        w->setEnabled(v != nullptr);
    if (v) {
        CB_Wave->setCurrentIndex(int(v->wave));
        E_Value->setText(number(v->value));
        E_Low->setText(number(v->low));
        E_High->setText(number(v->high));
        SB_Period->setValue(v->periodMs);
        const double span = v->high - v->low;
        S_Value->setValue(span > 0 ? int(std::lround((v->value - v->low) / span * SimMessagesPage::kSliderSteps)) : 0);
        const bool wave = v->wave != Sim::Wave::Constant && v->wave != Sim::Wave::NotAvailable;
        E_Value->setEnabled(v->wave == Sim::Wave::Constant);
        S_Value->setEnabled(v->wave == Sim::Wave::Constant && span > 0);
        SB_Period->setEnabled(wave);
    }
    filling = false;
}

void TFSimulate::pushValue(int message, int signal)
{
    if (sim->engine())
        sim->engine()->setValue(message, signal, cfg.messages.at(message).values.at(signal));
    const Sim::SignalValue &v = cfg.messages.at(message).values.at(signal);
    const QSignalBlocker b(TW_Signals);
    TW_Signals->item(signal, SValue)->setText(v.wave == Sim::Wave::NotAvailable ? QStringLiteral("not available")
                                              : v.wave == Sim::Wave::Constant
                                                  ? number(v.value)
                                                  : QStringLiteral("%1 to %2").arg(number(v.low), number(v.high)));
    TW_Signals->item(signal, SWave)->setText(CB_Wave->itemText(int(v.wave)));
}

void TFSimulate::valueEdited()
{
    if (filling)
        return;
    int m = 0, s = 0;
    Sim::SignalValue *v = currentValue(&m, &s);
    if (!v)
        return;
    double value = 0, low = 0, high = 0;
    if (!parseNumber(E_Value->text(), &value) || !parseNumber(E_Low->text(), &low)
        || !parseNumber(E_High->text(), &high)) {
        L_Status->setText(QStringLiteral("A value is a number, as 1500 or 87.5."));
        return;
    }
    v->wave = Sim::Wave(CB_Wave->currentIndex());
    // What goes out is shown, and why it is not what was typed.
    const QString note = v->wave == Sim::Wave::Constant ? Sim::rangeNote(v->signal, value, &value)
                         : v->wave == Sim::Wave::NotAvailable ? QString()
                                                              : Sim::rangeNote(v->signal, low, high, &low, &high);
    if (!note.isEmpty())
        L_Status->setText(note);
    v->value = value;
    v->low = low;
    v->high = high;
    v->periodMs = SB_Period->value();
    pushValue(m, s);
    signalChosen();
}

void TFSimulate::sliderMoved(int position)
{
    if (filling)
        return;
    int m = 0, s = 0;
    Sim::SignalValue *v = currentValue(&m, &s);
    if (!v || v->wave != Sim::Wave::Constant)
        return;
    v->value = v->low + (v->high - v->low) * position / SimMessagesPage::kSliderSteps;
    filling = true;
    E_Value->setText(number(v->value));
    filling = false;
    pushValue(m, s);
}

void TFSimulate::fillCodes()
{
    const Dm1::Message &d = cfg.dm1.message;
    TW_Codes->setRowCount(int(d.codes.size()));
    for (int i = 0; i < d.codes.size(); ++i) {
        const Dm1::TroubleCode &c = d.codes.at(i);
        TW_Codes->setItem(i, 0, fixedItem(QString::number(c.spn)));
        TW_Codes->setItem(i, 1, fixedItem(QString::number(c.fmi)));
        TW_Codes->setItem(i, 2, fixedItem(QString::number(c.oc)));
        TW_Codes->setItem(i, 3, fixedItem(Dm1::fmiText(c.fmi)));
    }
    const QSignalBlocker b1(CB_Mil), b2(CB_Rsl), b3(CB_Awl), b4(CB_Pl);
    CB_Mil->setCurrentIndex(d.lamps.mil);
    CB_Rsl->setCurrentIndex(d.lamps.rsl);
    CB_Awl->setCurrentIndex(d.lamps.awl);
    CB_Pl->setCurrentIndex(d.lamps.pl);
}

void TFSimulate::codesChanged()
{
    Dm1::Lamps &l = cfg.dm1.message.lamps;
    l.mil = CB_Mil->currentIndex();
    l.rsl = CB_Rsl->currentIndex();
    l.awl = CB_Awl->currentIndex();
    l.pl = CB_Pl->currentIndex();
    if (sim->engine()) {
        sim->engine()->setTroubleCodes(cfg.dm1.message, cfg.dm1.method, sim->nowUs());
        sim->kick();
    }
    updateControls();
}

void TFSimulate::BtnAddCodeClick()
{
    const int spn = IntegerText::toIntDef(E_Spn->text(), -1);
    if (spn < 0 || uint32_t(spn) > Dm1::kMaxSpn) {
        L_Status->setText(QStringLiteral("An SPN is 0 to %1.").arg(Dm1::kMaxSpn));
        E_Spn->setFocus();
        return;
    }
    Dm1::TroubleCode c;
    c.spn = uint32_t(spn);
    c.fmi = SB_Fmi->value();
    c.oc = SB_Oc->value();
    cfg.dm1.message.codes.append(c);
    fillCodes();
    L_Status->clear();
    codesChanged();
}

void TFSimulate::BtnRemoveCodeClick()
{
    const int r = TW_Codes->currentRow();
    if (r < 0 || r >= cfg.dm1.message.codes.size())
        return;
    cfg.dm1.message.codes.removeAt(r);
    fillCodes();
    codesChanged();
}

void TFSimulate::fillClaims()
{
    cfg.fillClaims();
    // Only the simulated addresses are claimed.
    const QVector<int> sources = cfg.sources();
    filling = true;
    TW_Claims->setRowCount(int(sources.size()));
    for (int i = 0; i < sources.size(); ++i) {
        TW_Claims->setItem(i, 0, fixedItem(QString::number(sources.at(i))));
        uint64_t name = 0;
        for (const Sim::AddressClaim &c : cfg.claims)
            if (c.source == sources.at(i))
                name = c.name;
        TW_Claims->setItem(i, 1, new QTableWidgetItem(J1939::nameText(name)));
    }
    filling = false;
}

void TFSimulate::claimEdited(int row, int column)
{
    if (filling || column != 1)
        return;
    const int sa = TW_Claims->item(row, 0)->text().toInt();
    uint64_t name = 0;
    if (!J1939::nameOfText(TW_Claims->item(row, 1)->text(), &name)) {
        L_Status->setText(QStringLiteral("A NAME is 16 hexadecimal digits, as 0x8000000000001000."));
        fillClaims();
        return;
    }
    for (Sim::AddressClaim &c : cfg.claims)
        if (c.source == sa)
            c.name = name;
    L_Status->clear();
}

void TFSimulate::updateControls()
{
    const bool running = sim->running();
    const bool engine = sim->engine() != nullptr;
    const bool playing = sim->playback() != nullptr;
    Picker->setEnabled(!running);
    BtnStart->setEnabled(!running && Picker->hasPlugins());
    BtnStop->setEnabled(engine);
    BtnPlay->setEnabled(!running && Picker->hasPlugins() && !E_Capture->text().trimmed().isEmpty());
    BtnPause->setEnabled(playing);
    BtnStopPlay->setEnabled(playing);
    BtnPause->setText(playing && sim->playback()->paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // The address list and the claim's NAMEs go with a start.
    CK_Claim->setEnabled(!running);
    CK_DbcOnly->setEnabled(!running);
    TW_Claims->setEnabled(!running);
    CK_Dm1->setEnabled(!running);
    SB_Dm1Source->setEnabled(!running);
    if (bitRate() > 0) {
        const double load = Sim::busLoadPercent(cfg, bitRate());
        L_Load->setText(QStringLiteral("Bus load: %1 % at %2").arg(load, 0, 'f', 1).arg(BusScan::bitRateText(bitRate())));
    } else {
        L_Load->setText(QStringLiteral("Bus load: not known at the interface's own bit rate"));
    }
    L_Frames->setText(QStringLiteral("Frames: %1").arg(sim->framesSent()));
}

bool TFSimulate::openBus()
{
    QString error;
    if (!sim->open(Picker->plugin(), Picker->interfaceName(), bitRate(), &error)) {
        showError(error);
        return false;
    }
    return true;
}

void TFSimulate::BtnStartClick()
{
    if (sim->running())
        return;
    const double load = Sim::busLoadPercent(cfg, bitRate());
    if (load > 100) {
        showError(QStringLiteral("The schedule needs %1 % of the bus at %2: more than the bus carries. "
                                 "Switch messages off or lengthen their cycles.")
                      .arg(load, 0, 'f', 1)
                      .arg(BusScan::bitRateText(bitRate())));
        return;
    }
    if (cfg.messages.isEmpty() && !cfg.dm1.enabled) {
        showError(QStringLiteral("There is nothing to send: the receive table has no frames."));
        return;
    }
    if (!openBus())
        return;
    sim->runEngine(cfg);
    L_Status->setText(QStringLiteral("Sending on %1.").arg(sim->busName()));
    refreshTimer->start();
    updateControls();
}

void TFSimulate::BtnStopClick()
{
    const bool was = sim->running();
    sim->stop();
    refreshTimer->stop();
    if (was)
        L_Status->setText(QStringLiteral("Stopped after %1 frames.").arg(sim->framesSent()));
    PB_Play->setValue(0);
    updateControls();
}

void TFSimulate::BtnPlayClick()
{
    if (sim->running())
        return;
    if (!openBus())
        return;
    Sim::Playback::Options o;
    o.speed = SB_Speed->value();
    o.loop = CK_Loop->isChecked();
    o.standardFrames = CK_Standard->isChecked();
    o.channel = E_Channel->text().trimmed();
    QString error;
    if (!sim->runPlayback(E_Capture->text().trimmed(), o, &error)) {
        sim->stop();
        updateControls();
        showError(error);
        return;
    }
    L_Status->setText(QStringLiteral("Playing back on %1.").arg(sim->busName()));
    refreshTimer->start();
    updateControls();
}

void TFSimulate::BtnPauseClick()
{
    if (!sim->playback())
        return;
    sim->pausePlayback(!sim->playback()->paused());
    updateControls();
}

void TFSimulate::refresh()
{
    if (sim->playback()) {
        PB_Play->setValue(int(sim->playback()->progress() * 1000));
        if (sim->playback()->pass() > 1)
            PB_Play->setFormat(QStringLiteral("pass %1: %p%").arg(sim->playback()->pass()));
        else
            PB_Play->setFormat(QStringLiteral("%p%"));
    }
    L_Frames->setText(QStringLiteral("Frames: %1").arg(sim->framesSent()));
}

void TFSimulate::endedByBus(const QString &reason)
{
    refreshTimer->stop();
    updateControls();
    showError(reason);
}

void TFSimulate::showError(const QString &text)
{
    // On the error line and in a box, as the bus scan does.
    L_Status->setText(text);
    Messages::error(this, text);
}

void TFSimulate::playbackEnded(const QString &error)
{
    const int64_t frames = sim->framesSent();
    sim->stop();
    refreshTimer->stop();
    PB_Play->setValue(error.isEmpty() ? PB_Play->maximum() : PB_Play->value());
    L_Status->setText(error.isEmpty() ? QStringLiteral("Playback done: %1 frames sent.").arg(frames) : error);
    L_Frames->setText(QStringLiteral("Frames: %1").arg(frames));
    updateControls();
    if (!error.isEmpty())
        Messages::error(this, error);
}

void TFSimulate::closeEvent(QCloseEvent *e)
{
    // Closing stops the sending: nothing goes on without a window to stop it.
    BtnStopClick();
    QDialog::closeEvent(e);
}

void TFSimulate::reject()
{
    BtnStopClick();
    QDialog::reject();
}
