#include "Unit1.h"

#include "BootProtocol.h"
#include "ImageStep.h"
#include "UpdaterMessages.h"
#include "WindowPlace.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
const QColor Black(0, 0, 0), Lime(0, 255, 0), Red(255, 0, 0), Gray(128, 128, 128), Green(0, 128, 0),
    Blue(0, 0, 255);

QColor initColour(int code)
{
    return code == TFUpdate::InitOk ? Lime : code == TFUpdate::InitDeviceNotFound ? Red : Black;
}

QColor imageColour(int code)
{
    switch (code) {
    case ImageStep::NotUsed: return Gray;
    case ImageStep::Written: return Lime;
    case ImageStep::Writing: return Green;
    case ImageStep::Reading: return Blue;
    case ImageStep::Failed:
    case ImageStep::DiffersAfterRead:
    case ImageStep::FileMissing: return Red;
    default: return Black;
    }
}

QLabel *label(QWidget *parent, const QString &text, int x, int y, bool bold = false)
{
    auto *l = new QLabel(text, parent);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    l->move(x, y);
    l->adjustSize();
    return l;
}

// Read as a dialog window by its caption; as a plain widget it would be a panel.
QAccessibleInterface *windowAccess(const QString &className, QObject *object)
{
    if (className == QLatin1String("TFUpdate") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
    return nullptr;
}

void setColour(QLabel *l, const QColor &c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}
} // namespace

TFUpdate::TFUpdate(const CommandLine::Arguments &args, QWidget *parent, Tarm_SER::PortFactory portFactory)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), factory(std::move(portFactory))
{
    static const bool accessInstalled = (QAccessible::installFactory(windowAccess), true);
    Q_UNUSED(accessInstalled);
    setObjectName(QStringLiteral("FUpdate"));
    setWindowTitle(QStringLiteral("DI40926 Serial Update"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(11);
    setFont(f);

    Panel_Auto = new QFrame(this);
    Panel_Auto->setObjectName(QStringLiteral("Panel_Auto"));
    Panel_Auto->setGeometry(0, 0, 401, 161);
    const struct {
        const char *caption;
        int y;
        int statusX;
        QLabel *TFUpdate::*field;
        const char *name;
    } lines[] = {
        {"INIT :", 16, 56, &TFUpdate::LInit, "LInit"},
        {"FIRMWARE :", 48, 96, &TFUpdate::LFirm, "LFirm"},
        {"PROJECT :", 80, 88, &TFUpdate::LProj, "LProj"},
    };
    for (const auto &line : lines) {
        QLabel *caption = label(Panel_Auto, QString::fromLatin1(line.caption), 16, line.y);
        QLabel *status = label(Panel_Auto, QStringLiteral("Waiting..."), line.statusX, line.y, true);
        status->setObjectName(QString::fromLatin1(line.name));
        status->resize(390 - line.statusX, status->height());
        // Read as "INIT :" with its status ("OK", "Error", ...) as description.
        status->setAccessibleName(caption->text());
        status->setAccessibleDescription(status->text());
        caption->setBuddy(status);
        this->*line.field = status;
    }
    GPB = new QProgressBar(Panel_Auto);
    GPB->setObjectName(QStringLiteral("GPB"));
    GPB->setGeometry(16, 120, 369, 16);
    GPB->setRange(0, 100);
    GPB->setValue(0);
    GPB->setTextVisible(false);
    GPB->setAccessibleName(QStringLiteral("Progress"));
    label(Panel_Auto, QStringLiteral("Ver. 1.100"), 336, 8);
    LFault = new QLabel(Panel_Auto);
    LFault->setObjectName(QStringLiteral("LFault"));
    LFault->setWordWrap(true);
    LFault->setGeometry(16, 142, 369, 16);
    LFault->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LFault->setAccessibleName(QStringLiteral("Failure"));
    setColour(LFault, Red);
    LFault->hide();

    Panel_Button = new QFrame(this);
    Panel_Button->setObjectName(QStringLiteral("Panel_Button"));
    Panel_Button->setGeometry(0, 8, 441, 225);
    Panel_Button->setAutoFillBackground(true);
    QPalette yellow = Panel_Button->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    Panel_Button->setPalette(yellow);
    // Started on its own the window would be empty: it says how it is used.
    LHowTo = new QLabel(Panel_Button);
    LHowTo->setObjectName(QStringLiteral("LHowTo"));
    LHowTo->setWordWrap(true);
    LHowTo->setGeometry(16, 16, 409, 193);
    LHowTo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LHowTo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LHowTo->setText(howToText());
    LHowTo->setAccessibleName(QStringLiteral("How to start the update"));

    T_Avvio_Auto = new QTimer(this);
    T_Avvio_Auto->setObjectName(QStringLiteral("T_Avvio_Auto"));
    T_Avvio_Auto->setInterval(300);
    connect(T_Avvio_Auto, &QTimer::timeout, this, &TFUpdate::T_Avvio_AutoTimer);
    T_Auto = new QTimer(this);
    T_Auto->setObjectName(QStringLiteral("T_Auto"));
    T_Auto->setInterval(100);
    connect(T_Auto, &QTimer::timeout, this, &TFUpdate::T_AutoTimer);

    FormCreate(args);
}

TFUpdate::~TFUpdate()
{
    stopLink();
}

void TFUpdate::FormCreate(const CommandLine::Arguments &args)
{
    FirmWrite = args.FirmWrite;
    FirmRead = args.FirmRead;
    ProjWrite = args.ProjWrite;
    ProjRead = args.ProjRead;
    PortName = args.PortName;
    FirmFile = args.FirmFile;
    BinDir = args.BinDir;
    exitWhenDone = args.exitWhenDone;
    ProgramDir = QCoreApplication::applicationDirPath();
    Mode = args.mode();
    switch (Mode) {
    case CommandLine::Mode::NoParameters: {
        Panel_Button->show();
        Panel_Auto->hide();
        // With larger fonts than the window was made for, it grows to show
        // the whole text.
        const int need = LHowTo->heightForWidth(LHowTo->width());
        if (need > LHowTo->height()) {
            LHowTo->setFixedHeight(need);
            Panel_Button->resize(Panel_Button->width(), LHowTo->y() + need + 16);
        }
        setFixedSize(442, std::max(237, Panel_Button->y() + Panel_Button->height() + 4));
        break;
    }
    case CommandLine::Mode::Automatic:
        Panel_Button->hide();
        Panel_Auto->show();
        setFixedSize(402, 162);
        GPB->setValue(0);
        T_Avvio_Auto->start();
        break;
    case CommandLine::Mode::NothingToDo: {
        const QString text = QStringLiteral("Error!!! No update must do into device.");
        std::fprintf(stderr, "%s\n", qPrintable(text));
        // A batch run must not stop at a box nobody will close.
        if (!exitWhenDone)
            UpdaterMessages::error(this, text);
        break;
    }
    }
    WindowPlace::centreWhenShown(this);
}

QString TFUpdate::howToText()
{
    return QStringLiteral(
        "This program writes the firmware and the project into the gateway. It is started by the "
        "configurator: open the project, choose \"Update Device\", pick the serial port and press "
        "\"Execute update firmware\".\n\n"
        "From a command line:\n"
        "Ser_40918_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE-FILE BIN-FOLDER%1 [--exit-when-done]\n\n"
        "for example: Ser_40918_Update COM1 FW FR PW PR MASTER%1sim40918.sim \"PROJECTS%1Plant 1%1bin%1\"")
        .arg(QDir::separator());
}

QString TFUpdate::initText(int code)
{
    switch (code) {
    case InitOk: return QStringLiteral("OK");
    case InitDeviceNotFound: return QStringLiteral("Device Not Found");
    default: return QStringLiteral("Waiting...");
    }
}

QString TFUpdate::imageText(int code, bool project)
{
    switch (code) {
    case ImageStep::NotUsed: return QStringLiteral("Not Used");
    case ImageStep::Written: return QStringLiteral("OK");
    case ImageStep::Writing: return QStringLiteral("Write in Progress...");
    case ImageStep::Reading: return QStringLiteral("Read in Progress...");
    case ImageStep::Failed: return QStringLiteral("Error");
    case ImageStep::DiffersAfterRead: return QStringLiteral("Error After Read");
    case ImageStep::FileMissing: return project ? QStringLiteral("File Project not found") : QStringLiteral("File Firmware not found");
    default: return QStringLiteral("Waiting...");
    }
}

void TFUpdate::ShowStatus(int init, int firm, int proj)
{
    initCode = init;
    firmCode = firm;
    projCode = proj;
    const struct {
        QLabel *label;
        int code;
        QString text;
        QColor colour;
        const char *name;
    } lines[] = {
        {LInit, init, initText(init), initColour(init), "INIT"},
        {LFirm, firm, imageText(firm, false), imageColour(firm), "FIRMWARE"},
        {LProj, proj, imageText(proj, true), imageColour(proj), "PROJECT"},
    };
    int i = 0;
    for (const auto &line : lines) {
        line.label->setText(line.text);
        // Tells a screen reader of the change, once per new text.
        if (line.label->accessibleDescription() != line.text)
            line.label->setAccessibleDescription(line.text);
        setColour(line.label, line.colour);
        line.label->repaint();
        if (printed[i] != line.code) {
            printed[i] = line.code;
            std::printf("%s: %s\n", line.name, qPrintable(line.text));
            std::fflush(stdout);
        }
        ++i;
    }
}

int TFUpdate::outcome() const
{
    if (Mode != CommandLine::Mode::Automatic)
        return Mode == CommandLine::Mode::NoParameters ? 0 : 1;
    const bool ok = initCode == InitOk && (!FirmWrite || firmCode == ImageStep::Written)
        && (!ProjWrite || projCode == ImageStep::Written) && !aborting;
    return ok ? 0 : 1;
}

bool TFUpdate::waitMs(int ms)
{
    if (aborting)
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    connect(this, &TFUpdate::abortRequested, &loop, &QEventLoop::quit);
    loop.exec();
    return !aborting;
}

bool TFUpdate::waitTransfer()
{
    if (aborting)
        return false;
    QEventLoop loop;
    connect(this, &TFUpdate::transferWaitEnded, &loop, &QEventLoop::quit);
    connect(this, &TFUpdate::abortRequested, &loop, &QEventLoop::quit);
    if (T_Auto->isActive())
        loop.exec();
    return !aborting;
}

void TFUpdate::T_AutoTimer()
{
    if (!link || !T_Auto->isActive())
        return;
    GPB->setValue(ImageStep::progress(link->CurAddr.load(std::memory_order_relaxed),
                                      link->StartAddr.load(std::memory_order_relaxed),
                                      link->EndAddr.load(std::memory_order_relaxed)));
    if (link->State.load(std::memory_order_acquire) == Tarm_SER::Idle) {
        T_Auto->stop();
        emit transferWaitEnded();
    }
}

void TFUpdate::T_Avvio_AutoTimer()
{
    T_Avvio_Auto->stop();
    RunSequence();
    finishSequence();
}

int TFUpdate::RunImageStep(bool project, bool readBack)
{
    const ImageStep::Image image = project ? ImageStep::project(BinDir) : ImageStep::findFirmware(FirmFile, ProgramDir);
    int &code = project ? projCode : firmCode;
    auto show = [&](int c) {
        code = c;
        ShowStatus(initCode, firmCode, projCode);
        return c;
    };
    if (project)
        GPB->setValue(0);
    if (image.source.isEmpty() || !QFileInfo(image.source).isFile()) {
        if (project)
            showFault(QStringLiteral("Project image not found: %1")
                          .arg(QDir::toNativeSeparators(QFileInfo(image.source).absoluteFilePath())));
        else
            showFault(ImageStep::firmwareNotFound(FirmFile, ProgramDir));
        return show(ImageStep::FileMissing);
    }

    link->FileName = image.source;
    qint64 size = 0;
    if (link->StartWrite(image.region, size) != Tarm_SER::Started) {
        showFault(QStringLiteral("%1: %2 cannot be written: it cannot be read, is empty or is longer than %3 bytes")
                      .arg(project ? QStringLiteral("Project") : QStringLiteral("Firmware"),
                           QDir::toNativeSeparators(image.source))
                      .arg(BootProtocol::region(image.region).size()));
        return show(ImageStep::Failed);
    }
    show(ImageStep::Writing);
    T_Auto->start();
    if (!waitTransfer())
        return code;
    if (link->LastTransferFailed()) {
        showTransferFault(project, false);
        return show(ImageStep::Failed);
    }
    if (!waitMs(500))
        return code;
    if (!readBack)
        return show(ImageStep::Written);

    GPB->setValue(0);
    const QString back = ImageStep::readBackName(image.folder, image.prefix, QDateTime::currentDateTime());
    link->FileName = back;
    if (link->StartRead(image.region, size) != Tarm_SER::Started)
        return show(ImageStep::Failed);
    scratchFile = back;
    show(ImageStep::Reading);
    T_Auto->start();
    if (!waitTransfer())
        return code; // the scratch file goes once the link has stopped
    if (link->LastTransferFailed()) {
        QFile::remove(back);
        scratchFile.clear();
        showTransferFault(project, true);
        return show(ImageStep::Failed);
    }
    const bool equal = ImageStep::CompareFiles(image.source, back);
    scratchFile.clear();
    return show(equal ? ImageStep::Written : ImageStep::DiffersAfterRead);
}

void TFUpdate::showFault(const QString &text)
{
    std::fprintf(stderr, "Ser_40918_Update: %s\n", qPrintable(text));
    std::fflush(stderr);
    LFault->setText(text);
    LFault->setAccessibleDescription(text);
    LFault->setFixedHeight(LFault->heightForWidth(LFault->width()));
    LFault->show();
    // The window grows to show the whole text below the progress bar.
    if (Mode == CommandLine::Mode::Automatic)
        setFixedSize(402, std::max(162, LFault->geometry().bottom() + 8));
}

void TFUpdate::showTransferFault(bool project, bool reading)
{
    const Tarm_SER::Failure f = link->LastFailure();
    const uint32_t start = link->StartAddr.load(std::memory_order_relaxed);
    const uint32_t end = link->EndAddr.load(std::memory_order_relaxed);
    const uint32_t block = (f.address - start) / BootProtocol::BlockSize + 1;
    const uint32_t blocks = (end - start) / BootProtocol::BlockSize + 1;
    const QString what = project ? (reading ? QStringLiteral("Project read-back") : QStringLiteral("Project write"))
                                 : (reading ? QStringLiteral("Firmware read-back") : QStringLiteral("Firmware write"));
    QString text = QStringLiteral("%1: block %2 of %3 (address 0x%4)")
                       .arg(what)
                       .arg(block)
                       .arg(blocks)
                       .arg(f.address, 6, 16, QLatin1Char('0'));
    if (f.tries > 1)
        text += QStringLiteral(" failed %1 times").arg(f.tries);
    else
        text += QStringLiteral(" failed");
    text += QStringLiteral(": ") + Tarm_SER::faultText(f.fault, link->timings);
    showFault(text);
}

void TFUpdate::RunSequence()
{
    running = true;
    ShowStatus(InitWaiting, FirmWrite ? ImageStep::Waiting : ImageStep::NotUsed,
               ProjWrite ? ImageStep::Waiting : ImageStep::NotUsed);
    link = std::make_unique<Tarm_SER>(factory);
    link->DeviceName = PortName;
    connect(link.get(), &Tarm_SER::TransferEnded, this, &TFUpdate::T_AutoTimer, Qt::QueuedConnection);
    link->start();
    if (!waitMs(1200)) {
        running = false;
        return;
    }
    if (link->PortOpen.load() != 1) {
        ShowStatus(InitDeviceNotFound, firmCode, projCode);
        running = false;
        return;
    }
    ShowStatus(InitOk, firmCode, projCode);
    bool go = waitMs(500);
    if (go && FirmWrite)
        RunImageStep(false, FirmRead);
    go = go && !aborting && waitMs(500);
    // A firmware that is missing, failed or differs leaves the project alone.
    if (go && (firmCode == ImageStep::NotUsed || firmCode == ImageStep::Written) && ProjWrite)
        RunImageStep(true, ProjRead);
    running = false;
}

void TFUpdate::stopLink()
{
    if (link)
        link->Stop();
    // The link has closed its file: a read-back cut short goes now.
    if (!scratchFile.isEmpty()) {
        QFile::remove(scratchFile);
        scratchFile.clear();
    }
}

void TFUpdate::finishSequence()
{
    T_Auto->stop();
    emit sequenceEnded();
    if (aborting || exitWhenDone) {
        stopLink();
        quitting = true;
        emit quitRequested(outcome());
        if (aborting)
            hide();
    }
}

void TFUpdate::StopAndQuit()
{
    T_Avvio_Auto->stop();
    // A question still open would hold the sequence up: answer it "no".
    if (QWidget *box = QApplication::activeModalWidget())
        box->close();
    if (running) {
        // Unwinds the sequence; finishSequence() ends the program.
        aborting = true;
        emit abortRequested();
        return;
    }
    stopLink();
    quitting = true;
    emit quitRequested(outcome());
    hide();
}

void TFUpdate::closeEvent(QCloseEvent *event)
{
    if (quitting) {
        event->accept();
        return;
    }
    if (running) {
        event->ignore();
        if (aborting)
            return;
        if (UpdaterMessages::question(this, QStringLiteral("An update is in progress. Stop it?")))
            StopAndQuit();
        return;
    }
    event->accept();
    StopAndQuit();
}
