/*
 * Reads the configuration image out of the device over the serial link and saves it to one file,
 * while a small window shows the progress. begin() arms a single shot that calls run() and then
 * finish(). run() opens the link, reads the region from its start in a few growing passes until
 * the image's length is known and held, and only then writes the output. Its waits are nested
 * event loops, so the window stays live and Stop() can break them through abortRequested. code
 * stays 1 until the file is committed; finish() stops the link, drops the scratch folder and emits
 * quitRequested with it.
 */
#include "ProjectRead.h"

#include "BootProtocol.h"
#include "ImageLayout.h"
#include "ImageStep.h"
#include "Unit1.h"
#include "WindowPlace.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QGridLayout>
#include <cstdio>

namespace ProjectRead {

// Looks at the first parameter only, so "--read-project COM3" without a file is still taken as
// this form and is then turned down by parse() with a reason.
bool wanted(const QStringList &params)
{
    return !params.isEmpty() && params.first() == QLatin1String(kOption);
}

// The option itself counts: {"--read-project", "COM3", "out.bin"} has size 3 and gives port "COM3"
// and output "out.bin". On failure only why is written, on success only port and output; none of
// the pointers may be null.
bool parse(const QStringList &params, QString *port, QString *output, QString *why)
{
    if (params.size() != 3 || params.at(1).isEmpty() || params.at(2).isEmpty()) {
        *why = QStringLiteral("%1 takes a port and an output file.").arg(QLatin1String(kOption));
        return false;
    }
    *port = params.at(1);
    *output = params.at(2);
    return true;
}

const char *usage() { return "usage: Ser_40918_Update --read-project PORT OUTPUT-FILE\n"; }

} // namespace ProjectRead

namespace {
// Read as a dialog window by its caption, as the update's window is.
QAccessibleInterface *windowAccess(const QString &className, QObject *object)
{
    // Null leaves the object to the other accessibility factories. The widget test is what makes
    // the static_cast valid.
    if (className == QLatin1String("TReadProject") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
    return nullptr;
}
} // namespace

TReadProject::TReadProject(const QString &port, const QString &output, QWidget *parent,
                           Tarm_SER::PortFactory portFactory)
    : QWidget(parent, Qt::Dialog), portName(port), outputFile(output), factory(std::move(portFactory))
{
    // A static initialiser runs once per process, so a second window does not install the factory
    // again.
    static const bool accessInstalled = (QAccessible::installFactory(windowAccess), true);
    Q_UNUSED(accessInstalled);
    setObjectName(QStringLiteral("FReadProject"));
    setWindowTitle(QStringLiteral("DI40926 Serial Update - Read Project"));
    auto *grid = new QGridLayout;
    // The member pointer lets one loop build both rows and still store each status label in its
    // own field.
    const struct {
        const char *caption;
        QLabel *TReadProject::*field;
        const char *name;
    } lines[] = {{"INIT :", &TReadProject::LInit, "LInit"}, {"PROJECT :", &TReadProject::LProj, "LProj"}};
    int row = 0;
    for (const auto &line : lines) {
        auto *caption = new QLabel(QString::fromLatin1(line.caption), this);
        auto *status = new QLabel(TFUpdate::initText(0), this);
        status->setObjectName(QString::fromLatin1(line.name));
        QFont bold = status->font();
        bold.setBold(true);
        status->setFont(bold);
        status->setAccessibleName(caption->text());
        status->setAccessibleDescription(status->text());
        caption->setBuddy(status);
        grid->addWidget(caption, row, 0);
        grid->addWidget(status, row, 1);
        this->*line.field = status;
        ++row;
    }
    GPB = new QProgressBar(this);
    GPB->setObjectName(QStringLiteral("GPB"));
    GPB->setRange(0, 100);
    GPB->setValue(0);
    GPB->setTextVisible(false);
    GPB->setAccessibleName(QStringLiteral("Progress"));
    BStop = new QPushButton(QStringLiteral("Stop"), this);
    BStop->setObjectName(QStringLiteral("BStop"));
    connect(BStop, &QPushButton::clicked, this, &TReadProject::Stop);
    auto *box = new QVBoxLayout(this);
    box->addLayout(grid);
    box->addWidget(GPB);
    box->addWidget(BStop, 0, Qt::AlignRight);
    setMinimumWidth(360);

    poller = new QTimer(this);
    poller->setInterval(100);
    connect(poller, &QTimer::timeout, this, &TReadProject::poll);
    WindowPlace::centreWhenShown(this);
}

TReadProject::~TReadProject()
{
    // The link may still be writing into the scratch folder, so it stops first. Left to the
    // members' own destruction the folder would go before the link, as it is declared after it.
    if (link)
        link->Stop();
    scratch.reset();
}

void TReadProject::begin()
{
    // With this as context the shot is dropped if the window is destroyed first. finish() follows
    // each way out of run(), so run() can simply return.
    QTimer::singleShot(300, this, [this] {
        run();
        finish();
    });
}

// printed holds the code last written to stdout for each row and starts at -1, so the first call
// prints both rows. showStatus(0, 1) followed by showStatus(2, 1) prints only the INIT row the
// second time.
void TReadProject::showStatus(int init, int proj)
{
    initCode = init;
    projCode = proj;
    const struct {
        QLabel *label;
        int code;
        QString text;
        const char *name;
    } lines[] = {{LInit, init, TFUpdate::initText(init), "INIT"},
                 {LProj, proj, TFUpdate::imageText(proj, true), "PROJECT"}};
    int i = 0;
    for (const auto &line : lines) {
        line.label->setText(line.text);
        if (line.label->accessibleDescription() != line.text)
            line.label->setAccessibleDescription(line.text);
        if (printed[i] != line.code) {
            printed[i] = line.code;
            std::printf("%s: %s\n", line.name, qPrintable(line.text));
            // Output sent to a pipe or file is buffered; without the flush a reader would see the
            // status late.
            std::fflush(stdout);
        }
        ++i;
    }
}

// Returns false in every case, so a caller can record the reason and leave in one statement.
// finish() prints the reason.
bool TReadProject::fail(const QString &text)
{
    why = text;
    return false;
}

// True when the time has passed, false when the read was stopped. The window keeps handling events
// meanwhile.
bool TReadProject::waitMs(int ms)
{
    // An abort raised before the loop is connected would not wake it, so the flag is asked first.
    if (aborting)
        return false;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    connect(this, &TReadProject::abortRequested, &loop, &QEventLoop::quit);
    loop.exec();
    return !aborting;
}

// The caller starts poller before calling this; the loop ends when poll() sees the link idle or
// when Stop() is called.
bool TReadProject::waitTransfer()
{
    if (aborting)
        return false;
    QEventLoop loop;
    connect(this, &TReadProject::transferWaitEnded, &loop, &QEventLoop::quit);
    connect(this, &TReadProject::abortRequested, &loop, &QEventLoop::quit);
    // A stopped poller means the transfer has already ended and its signal has been sent; waiting
    // for it now would not end.
    if (poller->isActive())
        loop.exec();
    return !aborting;
}

// Reached from the 100 ms timer and from the link's TransferEnded. Whichever comes first after the
// transfer stops the poller, and the guard makes the other do nothing.
void TReadProject::poll()
{
    if (!link || !poller->isActive())
        return;
    GPB->setValue(ImageStep::progress(link->CurAddr.load(std::memory_order_relaxed),
                                      link->StartAddr.load(std::memory_order_relaxed),
                                      link->EndAddr.load(std::memory_order_relaxed)));
    // Acquire keeps the later reads of the transfer's result from moving ahead of this one; the
    // relaxed addresses above only feed the progress bar.
    if (link->State.load(std::memory_order_acquire) == Tarm_SER::Idle) {
        poller->stop();
        emit transferWaitEnded();
    }
}

// The region from its start, as the read-back reads it, into a scratch file.
bool TReadProject::readFromStart(int length, QByteArray *data)
{
    // Only the region is used from this, so no folder is given.
    const ImageStep::Image image = ImageStep::project(QString());
    // One folder and one file name serve all passes of a read.
    if (!scratch)
        scratch = std::make_unique<QTemporaryDir>();
    if (!scratch->isValid())
        return fail(QStringLiteral("No folder for the read can be made: %1").arg(scratch->errorString()));
    link->FileName = scratch->filePath(QStringLiteral("region.b79"));
    GPB->setValue(0);
    if (link->StartRead(image.region, length) != 1)
        return fail(QStringLiteral("The read cannot start."));
    poller->start();
    if (!waitTransfer())
        return false;
    if (link->LastTransferFailed())
        return fail(QStringLiteral("The device did not answer the reads of its configuration region."));
    QFile f(link->FileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The read cannot be kept: %1").arg(f.errorString()));
    *data = f.readAll();
    // A short file is a failure; a longer one is accepted, because run() cuts the image to its
    // length.
    if (data->size() < length)
        return fail(QStringLiteral("The device gave %1 bytes of %2.").arg(data->size()).arg(length));
    return true;
}

// Each early return leaves code at 1. active stays set until finish(), so a stop or a close in
// between takes the abort path.
void TReadProject::run()
{
    active = true;
    code = 1;
    showStatus(0, 1);
    link = std::make_unique<Tarm_SER>(factory);
    link->DeviceName = portName;
    link->timings = timings;
    // Queued, so poll() runs from the window's event loop, where it may touch the widgets.
    connect(link.get(), &Tarm_SER::TransferEnded, this, &TReadProject::poll, Qt::QueuedConnection);
    link->start();
    // Gives the link's thread time to open the port before PortOpen is read.
    if (!waitMs(1200))
        return;
    if (link->PortOpen.load() != 1) {
        showStatus(2, projCode);
        fail(QStringLiteral("The device is not found on \"%1\".").arg(portName));
        return;
    }
    showStatus(1, ImageStep::Reading);

    // The header, then the parameter block tell how long the image is: read
    // no more than that.
    const int regionSize = int(BootProtocol::region(1).size());
    QByteArray data;
    int length = -1;
    QString error;
    // Each pass reads from the region's start again and replaces data. With 900 bytes held and a
    // length of 5000 told, want becomes 5000 and the next pass reads that much; the pass after it
    // finds 5000 <= 5000 and leaves with the length set. The bound of four keeps inconsistent
    // answers from looping on.
    for (int pass = 0; pass < 4; ++pass) {
        const int needed = ImageLayout::bytesToTellLength(data);
        if (needed < 0) {
            ImageLayout::imageLength(data, &error); // the header's fault
            break;
        }
        int want = needed;
        if (needed <= data.size()) {
            length = ImageLayout::imageLength(data, &error);
            if (length < 0 || length <= data.size())
                break;
            want = length;
            // Unknown again until the bytes are held, so running out of passes here counts as a
            // failure.
            length = -1;
        }
        // At least one block and at most the region, whatever length the header claims.
        if (!readFromStart(qMin(regionSize, qMax(want, BootProtocol::BlockSize)), &data)) {
            // A stop is no device error, so the row then keeps its last status.
            showStatus(initCode, aborting ? projCode : int(ImageStep::Failed));
            return;
        }
    }
    if (length < 0 || length > data.size()) {
        showStatus(initCode, ImageStep::Failed);
        // Erased memory reads as all ones: no project was ever written.
        if (data.left(ImageLayout::kHeaderSize) == QByteArray(ImageLayout::kHeaderSize, '\xFF'))
            fail(QStringLiteral("The device holds no configuration image: its configuration region is erased."));
        else
            fail(QStringLiteral("The device holds no configuration image: %1").arg(error));
        return;
    }

    // Whole or not at all, and only as a regular file.
    const QFileInfo target(outputFile);
    // The link is asked about separately because exists() and isFile() follow it: a dangling link
    // would pass for a new file.
    if (target.isSymLink() || (target.exists() && !target.isFile())) {
        showStatus(initCode, ImageStep::Failed);
        fail(QStringLiteral("\"%1\" is not a regular file; nothing is written.").arg(outputFile));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(); any earlier way
    // out leaves an existing file as it was.
    QSaveFile out(outputFile);
    const QByteArray image = data.left(length);
    if (!out.open(QIODevice::WriteOnly) || out.write(image) != image.size() || !out.commit()) {
        showStatus(initCode, ImageStep::Failed);
        fail(QStringLiteral("\"%1\" cannot be written: %2").arg(outputFile, out.errorString()));
        return;
    }
    // No event loop runs between the last read and this line, so a click on Stop cannot fall
    // between the commit and the success code.
    code = 0;
    showStatus(initCode, ImageStep::Written);
}

void TReadProject::finish()
{
    // Cleared first, so from here Stop() no longer tries to abort a read that is over.
    active = false;
    poller->stop();
    if (link)
        link->Stop();
    scratch.reset();
    // A stopped wait records no reason of its own; a reason already recorded by a failure is kept.
    if (aborting && why.isEmpty())
        why = QStringLiteral("Stopped; nothing is written.");
    if (code != 0 && !why.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(why));
    // Set before the signal, so a later Stop() does not ask to quit a second time.
    quitting = true;
    emit quitRequested(code);
}

// During a read this only sets the flag and wakes the waiting loop; run() then unwinds and
// finish() emits quitRequested. With no read active it emits the signal itself, once.
void TReadProject::Stop()
{
    if (active) {
        aborting = true;
        code = 1;
        emit abortRequested();
        return;
    }
    if (!quitting) {
        quitting = true;
        emit quitRequested(code);
    }
}

// The close is refused during a read because run() is still on the stack inside a nested loop and
// uses this window.
void TReadProject::closeEvent(QCloseEvent *event)
{
    if (active) {
        // Unwinds the read; finish() ends the program.
        event->ignore();
        Stop();
        return;
    }
    event->accept();
}
