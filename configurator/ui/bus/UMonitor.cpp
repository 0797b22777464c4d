#include "UMonitor.h"
#include "Controls.h"
#include "USimulate.h"
#include "J1939Id.h"
#include "CanConnection.h"
#include "CanInterfacePicker.h"
#include "Messages.h"
#include "PargenDoc.h"
#include "ScanRows.h"
#include "SignalPlot.h"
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
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// The signals of the snapshot as a table, with a tick column for the plot.
class MonitorSignalModel : public QAbstractTableModel
{
public:
    enum Column { ColPlot, ColRow, ColMnemonic, ColSignal, ColValue, ColUnit, ColRaw, ColValid, ColAge, ColumnCount };

    explicit MonitorSignalModel(QObject *parent) : QAbstractTableModel(parent) {}

    std::function<void(int, bool)> onTick;

    int rowCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : int(list.size()); }
    int columnCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : ColumnCount; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char *titles[] = {"Plot", "Row", "Mnemonic", "Signal", "Value", "Unit", "Raw", "Valid", "Age"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return QString::fromLatin1(titles[section]);
        return QVariant();
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == ColPlot)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QString text(int r, int column) const
    {
        const Monitor::Snapshot::Signal &s = list[r];
        switch (column) {
        case ColRow: return QStringLiteral("%1 %2").arg(s.input ? QStringLiteral("In") : QStringLiteral("Out")).arg(s.row);
        case ColMnemonic: return s.mnemonic;
        case ColSignal: return s.name;
        case ColValue: return s.seen ? QString::number(s.value, 'g', 10) : QString();
        case ColUnit: return s.unit;
        case ColRaw: return s.rawText;
        case ColValid: {
            if (!s.seen)
                return QStringLiteral("no data");
            const bool stale = s.frameRow >= 0 && s.frameRow < rows.size() && rows[s.frameRow].stale;
            if (stale)
                return QStringLiteral("stale");
            return s.validity == SignalCodec::Validity::Valid ? QStringLiteral("valid")
                                                              : QString::fromLatin1(SignalCodec::validityName(s.validity));
        }
        case ColAge:
            return s.lastUs < 0 ? QString() : QString::number(double(now - s.lastUs) / 1e6, 'f', 1) + QStringLiteral(" s");
        }
        return QString();
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= list.size())
            return QVariant();
        const int r = index.row(), c = index.column();
        if (c == ColPlot) {
            if (role == Qt::CheckStateRole)
                return ticked.value(r) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::AccessibleTextRole)
                return QStringLiteral("Plot %1").arg(list[r].name);
            return QVariant();
        }
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return text(r, c);
        if (role == Qt::ForegroundRole && !list[r].valid)
            return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        if (role == Qt::TextAlignmentRole && (c == ColValue || c == ColRaw || c == ColAge))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || index.column() != ColPlot || index.row() >= list.size())
            return false;
        const bool on = value.toInt() == Qt::Checked;
        setTicked(index.row(), on);
        if (onTick)
            onTick(index.row(), on);
        return true;
    }

    void setTicked(int r, bool on)
    {
        if (ticked.size() < list.size())
            ticked.resize(list.size());
        if (r < 0 || r >= ticked.size())
            return;
        ticked[r] = on;
        emit dataChanged(index(r, ColPlot), index(r, ColPlot), {Qt::CheckStateRole});
    }
    bool isTicked(int r) const { return ticked.value(r); }

    void update(const Monitor::Snapshot &s)
    {
        now = s.nowUs;
        rows = s.rows;
        if (s.signalList.size() != list.size()) {
            beginResetModel();
            list = s.signalList;
            ticked = QVector<bool>(list.size(), false);
            endResetModel();
            return;
        }
        list = s.signalList;
        if (!list.isEmpty())
            emit dataChanged(index(0, ColValue), index(list.size() - 1, ColAge));
    }

    const Monitor::Snapshot::Signal &at(int r) const { return list[r]; }

private:
    QVector<Monitor::Snapshot::Signal> list;
    QVector<Monitor::FrameRow> rows;
    QVector<bool> ticked;
    int64_t now = 0;
};

// PROFIBUS bytes, 16 a line: bytes that changed in the last second are
// highlighted, bytes of a stale row (or of one that never came) greyed.
class MonitorHexModel : public QAbstractTableModel
{
public:
    MonitorHexModel(bool input, QObject *parent) : QAbstractTableModel(parent), input(input) {}

    int rowCount(const QModelIndex &p = QModelIndex()) const override
    {
        return p.isValid() ? 0 : int((bytes.size() + 15) / 16);
    }
    int columnCount(const QModelIndex &p = QModelIndex()) const override { return p.isValid() ? 0 : 16; }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QVariant();
        if (o == Qt::Horizontal)
            return QStringLiteral("+%1").arg(section, 2, 16, QLatin1Char('0')).toUpper();
        return QString::number(section * 16);
    }

    int rowOf(int offset) const
    {
        for (int i = 0; i < rows.size(); ++i) {
            const Monitor::FrameRow &r = rows[i];
            if (r.input == input && offset >= r.offset && offset < r.offset + r.length)
                return i;
        }
        return -1;
    }

    bool recentlyChanged(int at) const
    {
        return at < changed.size() && changed[at] >= 0 && now - changed[at] <= 1000000;
    }
    bool greyed(int at) const
    {
        const int r = rowOf(at);
        return r < 0 || rows[r].stale || rows[r].count == 0;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int at = index.row() * 16 + index.column();
        if (!index.isValid() || at >= bytes.size())
            return QVariant();
        switch (role) {
        case Qt::DisplayRole:
            return QStringLiteral("%1").arg(uint8_t(bytes[at]), 2, 16, QLatin1Char('0')).toUpper();
        case Qt::AccessibleTextRole: {
            QString t = QStringLiteral("Byte %1: %2").arg(at).arg(uint8_t(bytes[at]), 2, 16, QLatin1Char('0')).toUpper();
            if (recentlyChanged(at))
                t += QStringLiteral(", changed");
            if (greyed(at))
                t += QStringLiteral(", no fresh data");
            return t;
        }
        case Qt::BackgroundRole:
            if (recentlyChanged(at))
                return QColor(255, 226, 130);
            return QVariant();
        case Qt::ForegroundRole:
            if (greyed(at))
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return QVariant();
        case Qt::ToolTipRole: {
            const int r = rowOf(at);
            if (r < 0)
                return QStringLiteral("Byte %1").arg(at);
            const Monitor::FrameRow &fr = rows[r];
            QString text = QStringLiteral("Byte %1: %2 row %3 \"%4\" (%5)")
                               .arg(at)
                               .arg(fr.input ? QStringLiteral("receive") : QStringLiteral("send"))
                               .arg(fr.row)
                               .arg(fr.mnemonic, fr.identityText());
            if (fr.count == 0)
                text += QStringLiteral("\nNo frame yet.");
            else
                text += QStringLiteral("\n%1 updates, the last %2 s ago%3%4")
                            .arg(fr.count)
                            .arg(QString::number(double(now - fr.lastUs) / 1e6, 'f', 1))
                            .arg(fr.intervalUs >= 0
                                     ? QStringLiteral(", %1 ms after the one before")
                                           .arg(QString::number(double(fr.intervalUs) / 1e3, 'f', 1))
                                     : QString(),
                                 fr.stale ? QStringLiteral("; stale") : QString());
            if (!fr.timeoutRule.isEmpty())
                text += QStringLiteral("\nStale after ") + fr.timeoutRule + QLatin1Char('.');
            return text;
        }
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        }
        return QVariant();
    }

    void update(const Monitor::Snapshot &s)
    {
        const QByteArray &b = input ? s.input : s.output;
        now = s.nowUs;
        rows = s.rows;
        changed = input ? s.inputChangedUs : s.outputChangedUs;
        if ((b.size() + 15) / 16 != (bytes.size() + 15) / 16) {
            beginResetModel();
            bytes = b;
            endResetModel();
            return;
        }
        bytes = b;
        if (!bytes.isEmpty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, 15));
    }

    const QByteArray &data() const { return bytes; }

private:
    bool input;
    QByteArray bytes;
    QVector<int64_t> changed;
    QVector<Monitor::FrameRow> rows;
    int64_t now = 0;
};

namespace {

QTableView *makeTable(QWidget *parent, const char *name)
{
    auto *t = new QTableView(parent);
    t->setObjectName(QLatin1String(name));
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrows move inside; Tab goes on to the next control.
    t->setTabKeyNavigation(false);
    t->setWordWrap(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    return t;
}

QString secondsText(int64_t us)
{
    return QString::number(double(us) / 1e6, 'f', 3) + QStringLiteral(" s");
}

QString lampText(int state, int flash)
{
    static const char *states[] = {"off", "on", "error", "n/a"};
    QString t = QString::fromLatin1(states[state & 3]);
    if ((state & 3) == 1 && (flash & 3) <= 1)
        t += flash == 0 ? QStringLiteral(", slow flash") : QStringLiteral(", fast flash");
    return t;
}

} // namespace

TFMonitor::TFMonitor(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint),
      ws(w)
{
    setObjectName(QStringLiteral("TFMonitor"));
    setWindowTitle(QStringLiteral("Monitor"));

    // Source
    auto *source = new QGroupBox(QStringLiteral("Source"), this);
    source->setObjectName(QStringLiteral("GB_Source"));
    RB_File = new QRadioButton(QStringLiteral("Capture &file"), source);
    RB_File->setObjectName(QStringLiteral("RB_File"));
    RB_Live = new QRadioButton(QStringLiteral("&Live bus"), source);
    RB_Live->setObjectName(QStringLiteral("RB_Live"));
    RB_File->setChecked(true);
    auto *group = new QButtonGroup(this);
    group->addButton(RB_File);
    group->addButton(RB_Live);
    E_File = new QLineEdit(source);
    E_File->setObjectName(QStringLiteral("E_File"));
    E_File->setAccessibleName(QStringLiteral("Capture file name"));
    BtnOpenCapture = makeButton(source, "BtnOpenCapture", QStringLiteral("&Open Capture..."));
    CB_Speed = new QComboBox(source);
    CB_Speed->setObjectName(QStringLiteral("CB_Speed"));
    CB_Speed->addItem(QStringLiteral("As fast as possible"), 0.0);
    CB_Speed->addItem(QStringLiteral("Real time"), 1.0);
    CB_Speed->addItem(QStringLiteral("Real time x 2"), 2.0);
    CB_Speed->addItem(QStringLiteral("Real time x 10"), 10.0);
    CB_Speed->addItem(QStringLiteral("Real time x 0.5"), 0.5);
    auto *speedLabel = makeLabel(source, "L_Speed", QStringLiteral("Spee&d"), CB_Speed);
    SL_Time = new QSlider(Qt::Horizontal, source);
    SL_Time->setObjectName(QStringLiteral("SL_Time"));
    SL_Time->setRange(0, 0);
    auto *timeLabel = makeLabel(source, "L_TimeCaption", QStringLiteral("&Time"), SL_Time);
    L_Time = new QLabel(source);
    L_Time->setObjectName(QStringLiteral("L_Time"));
    L_Time->setAccessibleName(QStringLiteral("Capture time"));
    L_Time->setMinimumWidth(L_Time->fontMetrics().horizontalAdvance(QStringLiteral("0000.000 s of 0000.000 s")));

    Picker = new CanInterfacePicker(source, QStringLiteral("Plu&gin"));
    CB_Plugin = Picker->pluginList;
    CB_Interface = Picker->interfaceList;
    CB_BitRate = Picker->bitRateList;

    BtnStart = makeButton(source, "BtnStart", QStringLiteral("&Start"));
    BtnPause = makeButton(source, "BtnPause", QStringLiteral("Pa&use"));
    BtnStop = makeButton(source, "BtnStop", QStringLiteral("Sto&p"));
    L_Status = new QLabel(source);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setAccessibleName(QStringLiteral("Monitor status"));
    L_Status->setWordWrap(true);
    L_Status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *grid = new QGridLayout(source);
    grid->addWidget(RB_File, 0, 0);
    grid->addWidget(E_File, 0, 1, 1, 3);
    grid->addWidget(BtnOpenCapture, 0, 4);
    grid->addWidget(speedLabel, 0, 5);
    grid->addWidget(CB_Speed, 0, 6);
    grid->addWidget(timeLabel, 1, 0, Qt::AlignRight);
    grid->addWidget(SL_Time, 1, 1, 1, 5);
    grid->addWidget(L_Time, 1, 6);
    grid->addWidget(RB_Live, 2, 0);
    grid->addWidget(Picker, 2, 1, 1, 6);
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(BtnStart);
    controlRow->addWidget(BtnPause);
    controlRow->addWidget(BtnStop);
    controlRow->addWidget(L_Status, 1);
    grid->addLayout(controlRow, 3, 0, 1, 7);
    grid->setColumnStretch(1, 1);

    // Views
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    auto *signalPage = new QWidget(Tabs);
    E_Filter = new QLineEdit(signalPage);
    E_Filter->setObjectName(QStringLiteral("E_Filter"));
    E_Filter->setPlaceholderText(QStringLiteral("row, mnemonic or signal"));
    auto *filterLabel = makeLabel(signalPage, "L_Filter", QStringLiteral("Filte&r"), E_Filter);
    signalsModel = new MonitorSignalModel(this);
    signalsProxy = new QSortFilterProxyModel(this);
    signalsProxy->setSourceModel(signalsModel);
    signalsProxy->setFilterKeyColumn(-1);
    signalsProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    TV_Signals = makeTable(signalPage, "TV_Signals");
    TV_Signals->setAccessibleName(QStringLiteral("Signals"));
    TV_Signals->setModel(signalsProxy);
    TV_Signals->setSelectionBehavior(QAbstractItemView::SelectRows);
    TV_Signals->setAlternatingRowColors(true);
    TV_Signals->verticalHeader()->hide();
    TV_Signals->horizontalHeader()->setStretchLastSection(true);
    TV_Signals->installEventFilter(this);
    auto *filterRow = new QHBoxLayout;
    filterRow->addStretch();
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(E_Filter);
    auto *sv = new QVBoxLayout(signalPage);
    sv->addLayout(filterRow);
    sv->addWidget(TV_Signals, 1);
    Tabs->addTab(signalPage, QStringLiteral("Signals"));

    inputHex = new MonitorHexModel(true, this);
    outputHex = new MonitorHexModel(false, this);
    TV_Input = makeTable(Tabs, "TV_Input");
    TV_Input->setAccessibleName(QStringLiteral("Input data"));
    TV_Input->setModel(inputHex);
    TV_Output = makeTable(Tabs, "TV_Output");
    TV_Output->setAccessibleName(QStringLiteral("Output data"));
    TV_Output->setModel(outputHex);
    for (QTableView *t : {TV_Input, TV_Output})
        t->horizontalHeader()->setDefaultSectionSize(t->fontMetrics().horizontalAdvance(QStringLiteral("+0F")) + 14);
    Tabs->addTab(TV_Input, QStringLiteral("Input Data"));
    Tabs->addTab(TV_Output, QStringLiteral("Output Data"));

    auto *dmPage = new QWidget(Tabs);
    CB_SpnMethod = new QComboBox(dmPage);
    CB_SpnMethod->setObjectName(QStringLiteral("CB_SpnMethod"));
    CB_SpnMethod->addItem(QStringLiteral("Version 1"));
    CB_SpnMethod->addItem(QStringLiteral("Version 2"));
    CB_SpnMethod->addItem(QStringLiteral("Version 3"));
    auto *methodLabel =
        makeLabel(dmPage, "L_SpnMethod", QStringLiteral("SPN con&version of codes with the CM bit set"), CB_SpnMethod);
    TW_Dm = new QTableWidget(0, 13, dmPage);
    TW_Dm->setObjectName(QStringLiteral("TW_Dm"));
    TW_Dm->setAccessibleName(QStringLiteral("Diagnostic trouble codes"));
    TW_Dm->setHorizontalHeaderLabels({QStringLiteral("Message"), QStringLiteral("SA"), QStringLiteral("MIL"),
                                      QStringLiteral("Red Stop"), QStringLiteral("Amber Warning"),
                                      QStringLiteral("Protect"), QStringLiteral("SPN"), QStringLiteral("SPN Name"),
                                      QStringLiteral("FMI"), QStringLiteral("Failure Mode"), QStringLiteral("OC"),
                                      QStringLiteral("CM"), QStringLiteral("Age")});
    TW_Dm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TW_Dm->setTabKeyNavigation(false);
    TW_Dm->verticalHeader()->hide();
    // The short columns as wide as they need, the two names share the rest
    // and wrap, so that a code is read whole without scrolling sideways.
    TW_Dm->setWordWrap(true);
    TW_Dm->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TW_Dm->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    TW_Dm->horizontalHeader()->setSectionResizeMode(9, QHeaderView::Stretch);
    TW_Dm->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    TW_Dm->verticalHeader()->setMinimumSectionSize(TW_Dm->fontMetrics().height() + 6);
    auto *methodRow = new QHBoxLayout;
    methodRow->addWidget(methodLabel);
    methodRow->addWidget(CB_SpnMethod);
    methodRow->addStretch();
    auto *dv = new QVBoxLayout(dmPage);
    dv->addLayout(methodRow);
    dv->addWidget(TW_Dm, 1);
    Tabs->addTab(dmPage, QStringLiteral("DM1"));

    auto *plotPage = new QWidget(Tabs);
    Plot = new SignalPlot(plotPage);
    BtnZoomIn = makeButton(plotPage, "BtnZoomIn", QStringLiteral("&Zoom In"));
    BtnZoomOut = makeButton(plotPage, "BtnZoomOut", QStringLiteral("Zoo&m Out"));
    BtnShowAll = makeButton(plotPage, "BtnShowAll", QStringLiteral("Show &All"));
    auto *plotButtons = new QHBoxLayout;
    plotButtons->addWidget(BtnZoomIn);
    plotButtons->addWidget(BtnZoomOut);
    plotButtons->addWidget(BtnShowAll);
    plotButtons->addStretch();
    auto *pv = new QVBoxLayout(plotPage);
    pv->addWidget(Plot, 1);
    pv->addLayout(plotButtons);
    Tabs->addTab(plotPage, QStringLiteral("Plot"));

    BtnSimulate = makeButton(this, "BtnSimulate", QStringLiteral("Simulate &Engine..."));
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("&Close"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnSimulate);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(source);
    v->addWidget(Tabs, 1);
    v->addLayout(bottom);

    liveBus = new CanConnection(QStringLiteral("The scan has stopped."), this);
    refreshTimer = new QTimer(this);
    refreshTimer->setInterval(kRefreshMs);

    connect(RB_File, &QRadioButton::toggled, this, &TFMonitor::updateControls);
    connect(BtnOpenCapture, &QPushButton::clicked, this, &TFMonitor::BtnOpenCaptureClick);
    connect(BtnStart, &QPushButton::clicked, this, &TFMonitor::BtnStartClick);
    connect(E_File, &QLineEdit::returnPressed, this, &TFMonitor::BtnStartClick);
    connect(BtnPause, &QPushButton::clicked, this, &TFMonitor::BtnPauseClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFMonitor::BtnStopClick);
    connect(BtnSimulate, &QPushButton::clicked, this, [this] { simulate()->openFromProject(); });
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
    connect(liveBus, &CanConnection::lost, this, &TFMonitor::liveEnded);
    connect(liveBus, &CanConnection::opened, this, [this] {
        L_Status->setText(QStringLiteral("Listening."));
        updateControls();
    });
    connect(liveBus, &CanConnection::notice, this, [this](const QString &text) { L_Status->setText(text); });
    signalsModel->onTick = [this](int r, bool on) { setPlotted(r, on); };

    updateControls();
    resize(1000, 640);
}

TFMonitor::~TFMonitor()
{
    stopEverything();
}

bool TFMonitor::liveRunning() const
{
    return liveBus->isOpen();
}

bool TFMonitor::replayAtEnd() const
{
    return replay && replay->finished();
}

void TFMonitor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TFMonitor::FormShow()
{
    Picker->fill();
    if (!playing()) {
        Picker->setBitRate(BusScan::projectBitRate(ws.ParGenPath));
        if (ws.ProjectDir.isEmpty())
            L_Status->setText(QStringLiteral("No project is open: only the DM1 and DM2 messages are shown."));
    }
    updateControls();
    (RB_File->isChecked() ? static_cast<QWidget *>(BtnOpenCapture) : BtnStart)->setFocus();
}

void TFMonitor::pluginChosen(const QString &error)
{
    // Why the list is empty, or nothing left over from the plugin before.
    if (!playing())
        L_Status->setText(error.isEmpty() ? QString() : QStringLiteral("%1: %2").arg(CB_Plugin->currentText(), error));
}

void TFMonitor::updateControls()
{
    const bool file = RB_File->isChecked();
    const bool busy = playing();
    RB_File->setEnabled(!busy);
    RB_Live->setEnabled(!busy);
    E_File->setEnabled(file && !busy);
    BtnOpenCapture->setEnabled(file && !busy);
    CB_Speed->setEnabled(file);
    SL_Time->setEnabled(file && replayThread);
    Picker->setEnabled(!file && !busy);
    // Start on an empty file name asks for the file.
    BtnStart->setEnabled(!busy && (file || Picker->hasPlugins()));
    BtnPause->setEnabled(replayThread != nullptr);
    BtnPause->setText(paused ? QStringLiteral("Res&ume") : QStringLiteral("Pa&use"));
    BtnStop->setEnabled(busy);
}

double TFMonitor::speedFactor() const
{
    return CB_Speed->currentData().toDouble();
}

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
                                            QStringLiteral("CAN captures (*.log *.txt *.asc *.trc);;All files (*)"));
    if (path.isEmpty())
        return;
    E_File->setText(QDir::toNativeSeparators(path));
    playCapture(path);
}

void TFMonitor::BtnStartClick()
{
    if (playing())
        return;
    if (RB_File->isChecked()) {
        const QString path = QDir::fromNativeSeparators(E_File->text().trimmed());
        if (path.isEmpty()) {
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
        Messages::error(this, error);
        return;
    }
    view->setOlderSpnMethod(method());
    liveView = std::move(view);
    liveCollector = std::make_unique<Monitor::PointCollector>();
    liveCollector->attach(liveView.get());
    liveBus->restart();
    liveBus->onFrame = [this](const Capture::CanFrame &f) {
        liveView->addFrame(f);
        sinceLiveFrame.start();
    };
    const QString plugin = Picker->plugin();
    const QString name = Picker->interfaceName();
    if (!liveBus->open(plugin, name, Picker->bitRate(), &error)) {
        liveBus->onFrame = nullptr;
        liveView.reset();
        liveCollector.reset();
        L_Status->setText(error);
        Messages::error(this, error);
        updateControls();
        return;
    }
    Plot->clearPoints();
    shownGeneration = -1;
    // The bus has no end: nothing of a capture played before stays in view.
    SL_Time->setRange(0, 0);
    L_Time->clear();
    if (!liveBus->connected())
        L_Status->setText(QStringLiteral("Opening %1/%2 ...").arg(plugin, name));
    refreshTimer->start();
    const bool focusOnStart = BtnStart->hasFocus();
    updateControls();
    if (focusOnStart)
        BtnStop->setFocus();
}

void TFMonitor::playCapture(const QString &path)
{
    if (playing())
        return;
    auto r = std::make_unique<Monitor::CaptureReplay>();
    QString error;
    if (!r->open(path, ws.ProjectDir, &error)) {
        L_Status->setText(error);
        Messages::error(this, error);
        return;
    }
    r->setSpeed(speedFactor());
    r->setOlderSpnMethod(method());
    replay = std::move(r);
    paused = false;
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
    L_Status->setText(QStringLiteral("Stopped."));
}

void TFMonitor::speedChosen()
{
    if (replay)
        replay->setSpeed(speedFactor());
}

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
    replay->seek(int64_t(value) * 1000);
}

void TFMonitor::liveEnded(const QString &reason)
{
    refresh();
    refreshTimer->stop();
    liveBus->onFrame = nullptr;
    L_Status->setText(reason);
    updateControls();
    Messages::error(this, reason);
}

void TFMonitor::setPlotted(int i, bool on)
{
    if (i < 0 || i >= current.signalList.size())
        return;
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

void TFMonitor::refresh()
{
    Monitor::Snapshot s;
    if (replay) {
        s = replay->take();
        const QString error = replay->errorText();
        if (!error.isEmpty()) {
            stopEverything();
            L_Status->setText(error);
            Messages::error(this, error);
            return;
        }
    } else if (liveView) {
        // A quiet bus still ages its rows.
        if (liveView->started() && sinceLiveFrame.isValid())
            liveView->advanceTo(liveView->nowUs() + sinceLiveFrame.nsecsElapsed() / 1000);
        s = Monitor::snapshotOf(*liveView);
        s.points = liveCollector->take();
        L_Status->setText(liveBus->connected()
                              ? QStringLiteral("Listening: %1 frames.").arg(liveBus->framesReceived())
                              : L_Status->text());
    } else {
        return;
    }
    showSnapshot(std::move(s));
    if (replay) {
        const int64_t end = replay->durationUs();
        const QSignalBlocker block(SL_Time);
        sliderByUs = true;
        SL_Time->setRange(0, int(std::min<int64_t>(end / 1000, INT32_MAX)));
        if (!SL_Time->isSliderDown())
            SL_Time->setValue(int(std::min<int64_t>(current.nowUs / 1000, INT32_MAX)));
        sliderByUs = false;
        L_Time->setText(QStringLiteral("%1 of %2%3")
                            .arg(secondsText(current.nowUs), replay->durationKnown() ? QString() : QStringLiteral("about "),
                                 secondsText(end)));
        if (replay->finished())
            L_Status->setText(QStringLiteral("End of the capture: %1 frames.").arg(current.frames));
        else if (!paused)
            L_Status->setText(QStringLiteral("Playing: %1 frames.").arg(current.frames));
    }
}

void TFMonitor::showSnapshot(Monitor::Snapshot s)
{
    if (s.generation != shownGeneration) {
        // The replay started again from the beginning: the plot with it.
        Plot->clearPoints();
        shownGeneration = s.generation;
    }
    const bool firstFill = current.signalList.size() != s.signalList.size();
    for (int i = 0; i < s.points.size(); ++i)
        if (Plot->hasSeries(i))
            Plot->append(i, s.points[i]);
    s.points.clear();
    current = std::move(s);
    signalsModel->update(current);
    inputHex->update(current);
    outputHex->update(current);
    if (firstFill)
        TV_Signals->resizeColumnsToContents();
    fillDm();
}

void TFMonitor::fillDm()
{
    int lines = 0;
    for (const Monitor::DmState &d : current.dms)
        lines += std::max<int>(1, int(d.message.codes.size()));
    TW_Dm->setRowCount(lines);
    int r = 0;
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
        for (int k = 0; k < n; ++k, ++r) {
            set(0, d.dm2 ? QStringLiteral("DM2") : QStringLiteral("DM1"));
            set(1, QString::number(d.sourceAddress));
            set(2, lampText(l.mil, l.milFlash));
            set(3, lampText(l.rsl, l.rslFlash));
            set(4, lampText(l.awl, l.awlFlash));
            set(5, lampText(l.pl, l.plFlash));
            if (d.message.codes.isEmpty()) {
                set(6, QString());
                set(7, d.dm2 ? QStringLiteral("no previously active faults") : QStringLiteral("no active faults"));
                set(8, QString());
                set(9, QString());
                set(10, QString());
                set(11, QString());
            } else {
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

void TFMonitor::stopEverything()
{
    refreshTimer->stop();
    if (replayThread) {
        replay->stop();
        replayThread->wait();
        delete replayThread;
        replayThread = nullptr;
        // What was reached stays in view.
        showSnapshot(replay->take());
        replay.reset();
    }
    if (liveBus->isOpen()) {
        liveBus->takeWaiting();
        liveBus->close();
        refresh();
    }
    liveBus->onFrame = nullptr;
    liveView.reset();
    liveCollector.reset();
    paused = false;
    updateControls();
}

void TFMonitor::done(int result)
{
    stopEverything();
    QDialog::done(result);
}

bool TFMonitor::eventFilter(QObject *watched, QEvent *e)
{
    // The space bar ticks the signal of the row, whichever cell of it has
    // the cursor: the whole row is shown selected.
    if (watched == TV_Signals && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const QModelIndex at = TV_Signals->currentIndex();
        if (k->key() == Qt::Key_Space && !(k->modifiers() & ~Qt::KeypadModifier) && at.isValid()) {
            const QModelIndex box = signalsProxy->index(at.row(), MonitorSignalModel::ColPlot);
            const bool on = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            signalsProxy->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFMonitor::closeEvent(QCloseEvent *e)
{
    stopEverything();
    QDialog::closeEvent(e);
}

TFSimulate *TFMonitor::simulate()
{
    if (!FSimulate)
        FSimulate = new TFSimulate(ws, this);
    return FSimulate;
}
