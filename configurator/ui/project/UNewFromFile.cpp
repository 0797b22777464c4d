/*
 * Turns a DBC file or a CAN capture into a new project and leads on to its GSD file, PLC export
 * and monitor. openFile judges the kind by the file's first bytes and reads it on a worker thread;
 * finishReading takes the result over on the window's thread, lists it and ticks a first choice.
 * BtnCreateClick turns the ticked rows into receive rows and has the project made from them. Two
 * flags steer the controls: listed says that a result is shown, made that a project came of it.
 * One view serves both kinds by switching between scanModel and dbcModel.
 */
#include "UNewFromFile.h"
#include "Accessibility.h"
#include "Controls.h"
#include "DbcMessageModel.h"
#include "GatewayPicks.h"
#include "GsdFile.h"
#include "Messages.h"
#include "ProjectOutputs.h"
#include "ProjectSize.h"
#include "ScanRows.h"
#include "ScanTableModel.h"
#include "TextInput.h"
#include "UExportPlc.h"
#include "UMonitor.h"
#include "WindowPlace.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

// The hand-over between the worker thread and the window. Both hold it by shared_ptr, so a dropped
// thread can go on writing into its own Reading after the window has let go. The results of a DBC
// reading are looked at only once the thread has ended; during a capture the window uses the job's
// progress and stop calls.
struct TFNewFromFile::Reading {
    NewFromFile::Kind kind = NewFromFile::Kind::Capture;
    // Null for a DBC file; the code tells the two kinds of reading apart by this pointer.
    std::unique_ptr<Capture::CaptureJob> job; // a capture
    bool ok = false;                          // a DBC file read
    Dbc::File file;
    // The file as it was read, kept beside the parsed form because BtnCreateClick hands both on
    // for the new project.
    QByteArray bytes;
    QString error;
};

TFNewFromFile::TFNewFromFile(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ws(w)
{
    Accessibility::install();
    setObjectName(QStringLiteral("FNewFromFile"));
    setWindowTitle(QStringLiteral("New Project from File"));

    E_File = new QLineEdit(this);
    E_File->setObjectName(QStringLiteral("E_File"));
    E_File->setPlaceholderText(QStringLiteral("A DBC file or a CAN capture"));
    TextInput::guard(E_File);
    QLabel *fileLabel = makeLabel(this, "L_File", QStringLiteral("&File:"), E_File);
    BtnBrowse = makeButton(this, "BtnBrowse", QStringLiteral("&Browse..."));
    PB_Read = new QProgressBar(this);
    PB_Read->setObjectName(QStringLiteral("PB_Read"));
    PB_Read->setAccessibleName(QStringLiteral("Reading the file"));
    // Thousandths of the file, which is the scale showProgress computes.
    PB_Read->setRange(0, 1000);
    PB_Read->setVisible(false);
    BtnStop = makeButton(this, "BtnStop", QStringLiteral("Stop"));
    BtnStop->setVisible(false);
    L_Summary = new QLabel(QStringLiteral("No file read"), this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    L_Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Summary->setWordWrap(true);

    LV_Groups = new QTableView(this);
    LV_Groups->setObjectName(QStringLiteral("LV_Groups"));
    QLabel *groupsLabel = makeLabel(this, "L_Groups", QStringLiteral("&Groups of the file:"), LV_Groups);
    LV_Groups->verticalHeader()->setVisible(false);
    LV_Groups->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_Groups->horizontalHeader()->setStretchLastSection(true);
    LV_Groups->horizontalHeader()->setResizeContentsPrecision(200);
    LV_Groups->setWordWrap(false);
    LV_Groups->setTabKeyNavigation(false);
    scanModel = new ScanTableModel(this);
    dbcModel = new DbcMessageModel(DbcImport::Table::Receive, this);
    dbcModel->disabledText = palette().color(QPalette::Disabled, QPalette::Text);
    // The view starts on the capture model; finishReading switches it to dbcModel for a DBC file
    // and listNothing switches it back.
    LV_Groups->setModel(scanModel);

    BtnTickAll = makeButton(this, "BtnTickAll", QStringLiteral("Tick A&ll"));
    BtnTickNone = makeButton(this, "BtnTickNone", QStringLiteral("Tick &None"));
    L_Count = new QLabel(this);
    L_Count->setObjectName(QStringLiteral("L_Count"));

    E_Name = new QLineEdit(this);
    E_Name->setObjectName(QStringLiteral("E_Name"));
    // The name becomes a folder and a line of the settings file.
    TextInput::guard(E_Name);
    QLabel *nameLabel = makeLabel(this, "L_Name", QStringLiteral("Project &name:"), E_Name);
    BtnCreate = makeButton(this, "BtnCreate", QStringLiteral("&Create Project"));
    L_Check = new QLabel(this);
    L_Check->setObjectName(QStringLiteral("L_Check"));
    L_Check->setWordWrap(true);
    L_Check->setTextInteractionFlags(Qt::TextSelectableByMouse);

    BtnGsd = makeButton(this, "BtnGsd", QStringLiteral("GSD &File"));
    BtnGsd->setToolTip(QStringLiteral("Write the GSD file into the project folder"));
    BtnPlc = makeButton(this, "BtnPlc", QStringLiteral("Export for &PLC..."));
    E_Capture = new QLineEdit(this);
    E_Capture->setObjectName(QStringLiteral("E_Capture"));
    TextInput::guard(E_Capture);
    QLabel *captureLabel = makeLabel(this, "L_Capture", QStringLiteral("Capture to &replay:"), E_Capture);
    BtnMonitor = makeButton(this, "BtnMonitor", QStringLiteral("&Monitor..."));
    L_Output = new QLabel(this);
    L_Output->setObjectName(QStringLiteral("L_Output"));
    L_Output->setWordWrap(true);
    L_Output->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BtnClose = makeButton(this, "BtnClose", QStringLiteral("Close"));

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(E_File, 1);
    fileRow->addWidget(BtnBrowse);
    fileRow->addWidget(PB_Read);
    fileRow->addWidget(BtnStop);
    auto *tickRow = new QHBoxLayout;
    tickRow->addWidget(BtnTickAll);
    tickRow->addWidget(BtnTickNone);
    tickRow->addWidget(L_Count, 1);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(E_Name, 1);
    nameRow->addWidget(BtnCreate);
    auto *thenRow = new QHBoxLayout;
    thenRow->addWidget(BtnGsd);
    thenRow->addWidget(BtnPlc);
    thenRow->addSpacing(16);
    thenRow->addWidget(captureLabel);
    thenRow->addWidget(E_Capture, 1);
    thenRow->addWidget(BtnMonitor);
    auto *foot = new QHBoxLayout;
    foot->addWidget(L_Output, 1);
    foot->addWidget(BtnClose);
    auto *v = new QVBoxLayout(this);
    v->addLayout(fileRow);
    v->addWidget(L_Summary);
    v->addWidget(groupsLabel);
    v->addWidget(LV_Groups, 1);
    v->addLayout(tickRow);
    v->addLayout(nameRow);
    v->addWidget(L_Check);
    v->addLayout(thenRow);
    v->addLayout(foot);
    resize(900, 560);
    WindowPlace::centreWhenShown(this);

    // Tab follows the window from top to bottom.
    setTabOrder(E_File, BtnBrowse);
    setTabOrder(BtnBrowse, BtnStop);
    setTabOrder(BtnStop, LV_Groups);
    setTabOrder(LV_Groups, BtnTickAll);
    setTabOrder(BtnTickAll, BtnTickNone);
    setTabOrder(BtnTickNone, E_Name);
    setTabOrder(E_Name, BtnCreate);
    setTabOrder(BtnCreate, BtnGsd);
    setTabOrder(BtnGsd, BtnPlc);
    setTabOrder(BtnPlc, E_Capture);
    setTabOrder(E_Capture, BtnMonitor);
    setTabOrder(BtnMonitor, BtnClose);

    progressTimer = new QTimer(this);
    progressTimer->setInterval(100);
    connect(progressTimer, &QTimer::timeout, this, &TFNewFromFile::showProgress);
    // Enter in this field starts the reading itself, because keyPressEvent keeps the key away from
    // the dialog's buttons. A blank field does nothing.
    connect(E_File, &QLineEdit::returnPressed, this, [this] {
        if (!E_File->text().trimmed().isEmpty())
            openFile(E_File->text().trimmed());
    });
    connect(BtnBrowse, &QPushButton::clicked, this, &TFNewFromFile::BtnBrowseClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFNewFromFile::BtnStopClick);
    connect(BtnTickAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(BtnTickNone, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(E_Name, &QLineEdit::returnPressed, this, &TFNewFromFile::BtnCreateClick);
    connect(BtnCreate, &QPushButton::clicked, this, &TFNewFromFile::BtnCreateClick);
    connect(BtnGsd, &QPushButton::clicked, this, &TFNewFromFile::BtnGsdClick);
    connect(BtnPlc, &QPushButton::clicked, this, &TFNewFromFile::BtnPlcClick);
    connect(E_Capture, &QLineEdit::returnPressed, this, &TFNewFromFile::BtnMonitorClick);
    connect(BtnMonitor, &QPushButton::clicked, this, &TFNewFromFile::BtnMonitorClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Both models report to the same slot, which asks whichever one belongs to the kind of file
    // listed.
    connect(scanModel, &ScanTableModel::tickedChanged, this, &TFNewFromFile::updateControls);
    connect(dbcModel, &DbcMessageModel::ticksChanged, this, &TFNewFromFile::updateControls);
    // Gives the buttons their starting state, since nothing is listed or made yet.
    updateControls();
}

// A QThread must not be destroyed while it runs, so this waits for the current reading and for
// those dropped earlier. Closing the program during a long DBC reading can therefore take until
// that reading ends.
TFNewFromFile::~TFNewFromFile()
{
    stopReading(true);
    // A DBC reading cannot be broken off; it holds nothing of the window.
    for (QThread *t : dropped) {
        t->wait();
        delete t;
    }
}

void TFNewFromFile::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (e->spontaneous())
        return;
    // Every opening starts afresh: nothing is made twice from ticks left over.
    stopReading(true);
    // stopReading may have put "Reading stopped" into the summary, so the texts are reset after
    // it, not before.
    listNothing();
    E_File->clear();
    E_Name->clear();
    E_Capture->clear();
    L_Summary->setText(QStringLiteral("No file read"));
    L_Check->clear();
    L_Output->clear();
    made = false;
    updateControls();
    E_File->setFocus();
}

// Accept, reject and Escape all pass through here, which makes it the one place to end a reading.
void TFNewFromFile::done(int result)
{
    // Nothing reads behind a closed window.
    stopReading(true);
    QDialog::done(result);
}

void TFNewFromFile::keyPressEvent(QKeyEvent *e)
{
    // Enter belongs to the field that has it (read, create, replay): it
    // never goes on to a button, here or in the export window in front.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // Other keys keep their usual meaning; Escape, for one, still closes the dialog.
    QDialog::keyPressEvent(e);
}

void TFNewFromFile::BtnBrowseClick()
{
    QString chosen;
    if (chooseFile)
        chosen = chooseFile(this);
    else
        chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open DBC File or Capture"), QFileInfo(path).absolutePath(),
            QStringLiteral("DBC files and CAN captures (*.dbc *.DBC *.log *.txt *.asc *.trc *.blf *.gz);;"
                           "All files (*)"));
    if (chosen.isEmpty())
        return;
    E_File->setText(QDir::toNativeSeparators(chosen));
    openFile(chosen);
}

// Takes back what finishReading put in place. kind keeps its old value, so code that chooses a
// model by kind has to test listed first, as listedCount and tickedCount do.
void TFNewFromFile::listNothing()
{
    listed = false;
    scanRows.clear();
    scanModel->clear();
    // The model was given the address of dbc, so it lets go of it before dbc is replaced.
    dbcModel->setFile(nullptr);
    dbc = Dbc::File();
    dbcBytes.clear();
    LV_Groups->setModel(scanModel);
}

// Ends with fileRead(false) at once if the file cannot be opened; otherwise the thread is started
// and finishReading emits the signal later. What was listed before is dropped first, so a failed
// file leaves an empty list and not the previous one.
void TFNewFromFile::openFile(const QString &chosen)
{
    stopReading(true);
    listNothing();
    made = false;
    L_Check->clear();
    L_Output->clear();
    // Set even if the file then fails, so the next Browse starts in the same folder.
    path = chosen;
    QByteArray head;
    QString error;
    if (!NewFromFile::readHead(path, &head, &error)) {
        L_Summary->setText(error);
        Messages::error(this, error);
        updateControls();
        emit fileRead(false);
        return;
    }
    reading = std::make_shared<Reading>();
    // The content decides, not the suffix: a DBC file and a capture may both be called ".txt".
    reading->kind = NewFromFile::kindOf(head);
    std::shared_ptr<Reading> r = reading;
    if (r->kind == NewFromFile::Kind::Capture) {
        r->job = std::make_unique<Capture::CaptureJob>(path);
        // Opened here and not on the thread, so a capture that cannot be opened is reported at
        // once and no thread is made.
        if (!r->job->open()) {
            // r still owns the Reading, so the job can be asked for its error text after this.
            reading.reset();
            error = r->job->errorText();
            L_Summary->setText(error);
            Messages::error(this, error);
            updateControls();
            emit fileRead(false);
            return;
        }
    }
    // The thread gets its own copy of the path: a DBC reading dropped by Stop may still run when
    // path already names the next file. For the same reason its function holds r and file and
    // nothing of the window.
    const QString file = path;
    readThread = QThread::create([r, file] {
        if (r->job) {
            r->job->run();
            return;
        }
        QString why;
        r->ok = Dbc::readFile(file, &r->file, &why, &r->bytes);
        // Called after a successful read as well; finishReading uses the text when the read failed
        // or the file has no messages.
        r->error = DbcImport::fileProblem(QDir::toNativeSeparators(file), r->bytes, why, r->file);
    });
    readThread->setObjectName(QStringLiteral("NewFromFileRead"));
    QThread *t = readThread;
    // Connected before start, so that a very short reading cannot finish unnoticed. With the
    // window as context the function runs on the window's thread. A call already queued when
    // stopReading lets the thread go could still arrive, and the comparison turns it away.
    connect(t, &QThread::finished, this, [this, t] {
        if (t == readThread)
            finishReading();
    });
    L_Summary->setText(QStringLiteral("Reading %1 ...").arg(QDir::toNativeSeparators(path)));
    PB_Read->setValue(0);
    PB_Read->setVisible(true);
    BtnStop->setVisible(true);
    progressTimer->start();
    updateControls();
    t->start();
}

// Moves the bar for captures; a DBC reading has no job, so its bar stays at 0.
void TFNewFromFile::showProgress()
{
    if (!reading || !reading->job)
        return;
    // While the total is unknown or 0 the bar is left alone, which also avoids a division by zero.
    // 500 of 2000 bytes give 500 * 1000 / 2000 = 250, a quarter of the bar.
    const int64_t total = reading->job->bytesTotal();
    if (total > 0)
        PB_Read->setValue(int(qBound(int64_t(0), reading->job->bytesDone() * 1000 / total, int64_t(1000))));
}

// For a capture the thread is only asked to stop: it then ends by itself and finishReading lists
// the rows under the outcome Stopped. A DBC reading has no partial result, so it is given up
// without waiting.
void TFNewFromFile::BtnStopClick()
{
    // A capture stops where it is and shows what was read; a DBC file is
    // dropped.
    if (reading && reading->job)
        reading->job->stop();
    else
        stopReading(false);
}

// Gives the current reading up without showing anything of it; with no reading it returns at once
// and changes nothing. wait tells whether the thread must have ended on return or may run out on
// its own.
void TFNewFromFile::stopReading(bool wait)
{
    if (!readThread)
        return;
    QThread *t = readThread;
    // Cleared first, so that a finished call still on its way no longer matches in the function
    // connected by openFile.
    readThread = nullptr;
    progressTimer->stop();
    disconnect(t, nullptr, this, nullptr);
    if (reading && reading->job) {
        reading->job->stop();
        // A job can be told to stop, so it is waited for even when the caller did not ask for
        // that.
        wait = true;
    }
    if (wait || t->isFinished()) {
        t->wait();
        delete t;
    } else {
        // The thread is kept in a list until it ends, because it can be neither interrupted nor
        // deleted while running. Its own finished handler takes it off the list before deleting
        // it, so the destructor does not delete it a second time.
        dropped << t;
        connect(t, &QThread::finished, this, [this, t] {
            dropped.removeOne(t);
            t->deleteLater();
        });
    }
    // This lets go of the window's share; a dropped thread still holds its own and can write into
    // it.
    reading.reset();
    PB_Read->setVisible(false);
    BtnStop->setVisible(false);
    L_Summary->setText(QStringLiteral("Reading stopped"));
    updateControls();
}

// Runs on the window's thread once the worker has finished. Either the result is listed and
// fileRead(true) emitted, or error is shown and fileRead(false) emitted; listed, set by the
// successful branches alone, decides between the two.
void TFNewFromFile::finishReading()
{
    progressTimer->stop();
    // The finished signal is sent shortly before the thread has really ended; the wait closes that
    // gap before the object is given up.
    readThread->wait();
    readThread->deleteLater();
    readThread = nullptr;
    // Moved out, so the window holds no reading from here on while r keeps the result alive to the
    // end of this method.
    std::shared_ptr<Reading> r = std::move(reading);
    PB_Read->setVisible(false);
    BtnStop->setVisible(false);
    kind = r->kind;
    const QString name = QFileInfo(path).fileName();
    QString error;
    QVector<int> picks;
    if (r->job) {
        Capture::CaptureJob &job = *r->job;
        switch (job.outcome()) {
        case Capture::CaptureJob::Outcome::CannotOpen:
        case Capture::CaptureJob::Outcome::UnknownFormat:
        case Capture::CaptureJob::Outcome::ReadError:
            error = job.outcome() == Capture::CaptureJob::Outcome::UnknownFormat
                        ? QStringLiteral("%1 is neither a DBC file nor a capture this program reads.\n%2")
                              .arg(QDir::toNativeSeparators(path), job.errorText())
                        : job.errorText();
            break;
        case Capture::CaptureJob::Outcome::Stopped:
        case Capture::CaptureJob::Outcome::Done: {
            // A stopped capture is treated like a complete one, with the rows read so far; the
            // summary merely gets a line in front that says how far it came.
            scanRows = job.rows();
            scanModel->setChannelNames(job.channelNames());
            scanModel->update(scanRows);
            LV_Groups->setModel(scanModel);
            picks = BusScan::defaultPicks(scanRows);
            // listed is still false here, so an update of the controls caused by this tick counts
            // zero rows. The call of updateControls at the end brings the right numbers.
            scanModel->setTicked(picks, true);
            QString summary = BusScan::readSummary(name, job.format(), job.stats()) + QLatin1Char('\n')
                              + BusScan::transportSummary(job.unannouncedPackets(), job.droppedSessions(), scanRows)
                                    .trimmed();
            if (job.outcome() == Capture::CaptureJob::Outcome::Stopped)
                summary = QStringLiteral("Stopped after %1 of %2 bytes: what was read so far is listed.\n")
                              .arg(job.bytesDone())
                              .arg(job.bytesTotal())
                          + summary;
            L_Summary->setText(summary.trimmed() + QStringLiteral("\nTicked: the broadcast groups a gateway takes, "
                                                                  "as far as they fit the receive table."));
            // The capture the project came from is the one to watch it on.
            E_Capture->setText(QDir::toNativeSeparators(path));
            listed = true;
            break;
        }
        }
    } else if (!r->ok || r->file.messages.empty()) {
        error = r->error.isEmpty() ? QStringLiteral("%1 holds no messages.").arg(QDir::toNativeSeparators(path))
                                   : r->error;
    } else {
        // Moved, not copied: a large file is held once.
        dbc = std::move(r->file);
        dbcBytes = std::move(r->bytes);
        // The model gets the address of the member, not of r->file, which goes away with r when
        // this method ends.
        dbcModel->setFile(&dbc);
        LV_Groups->setModel(dbcModel);
        // The ticks are set one by one through setData with the check state, the way a click in
        // the list sets them.
        picks = NewFromFile::defaultDbcPicks(dbc);
        for (int p : picks)
            dbcModel->setData(dbcModel->index(p, DbcMessageModel::ColAdd), Qt::Checked, Qt::CheckStateRole);
        const QString notes = DbcImport::fileNotes(dbc);
        L_Summary->setText(QStringLiteral("%1: DBC file, %2 messages.\nTicked: the messages that become receive "
                                          "rows from the address of their identifier, as far as they fit.")
                               .arg(name)
                               .arg(dbc.messages.size())
                           + (notes.isEmpty() ? QString() : QLatin1Char('\n') + notes));
        listed = true;
    }
    if (!listed) {
        L_Summary->setText(error);
        Messages::error(this, error);
        updateControls();
        emit fileRead(false);
        return;
    }
    LV_Groups->resizeColumnsToContents();
    if (LV_Groups->model()->rowCount() > 0)
        LV_Groups->setCurrentIndex(LV_Groups->model()->index(0, 0));
    // The name is what comes next: offered from the file's, ready to be typed over.
    E_Name->setText(QFileInfo(path).completeBaseName());
    // The name offered loses the last suffix only: "engine.dbc" gives "engine", but "run.log.gz"
    // gives "run.log".
    E_Name->selectAll();
    E_Name->setFocus();
    updateControls();
    emit fileRead(true);
}

// listed is tested first because kind may still be that of an earlier file.
int TFNewFromFile::listedCount() const
{
    if (!listed)
        return 0;
    return isDbc() ? dbcModel->rowCount() : scanModel->rowCount();
}

int TFNewFromFile::tickedCount() const
{
    if (!listed)
        return 0;
    return isDbc() ? dbcModel->tickedCount() : scanModel->tickedCount();
}

// Rows of a capture are ticked by a list of all their numbers; for a DBC file the model does it
// itself, since not each message there can be added.
void TFNewFromFile::tickAll(bool tick)
{
    if (!listed)
        return;
    if (isDbc()) {
        dbcModel->tickAll(tick);
        return;
    }
    QVector<int> all;
    for (int r = 0; r < scanModel->rowCount(); ++r)
        all << r;
    scanModel->setTicked(all, tick);
}

// Works the state out afresh from the reading, the ticks and made, so it can be called after any
// change and in any order.
void TFNewFromFile::updateControls()
{
    const bool busy = isReading();
    E_File->setEnabled(!busy);
    BtnBrowse->setEnabled(!busy);
    const int listedRows = listedCount(), ticked = tickedCount();
    L_Count->setText(listed ? QStringLiteral("%1 listed, %2 ticked").arg(listedRows).arg(ticked) : QString());
    // "Tick All" goes off when nothing more can be ticked. For a DBC file that limit is the
    // addable messages: with 10 listed, 7 of them addable and 7 ticked, it is off although three
    // rows have no tick.
    BtnTickAll->setEnabled(!busy && listed && ticked < (isDbc() ? dbcModel->addableCount() : listedRows));
    BtnTickNone->setEnabled(!busy && listed && ticked > 0);
    BtnCreate->setEnabled(!busy && listed && ticked > 0);
    // These three work on the finished project, so they depend on made and not on the list or its
    // ticks.
    BtnGsd->setEnabled(made);
    BtnPlc->setEnabled(made);
    BtnMonitor->setEnabled(made);
}

// Also reached by Enter in the name field, where a disabled button stops nothing, hence the test
// of its own. The rows are worked out before make is called, so a choice that cannot be used ends
// here with a message and no project.
void TFNewFromFile::BtnCreateClick()
{
    if (!listed || isReading())
        return;
    // A source address being typed in the list counts.
    LV_Groups->setCurrentIndex(QModelIndex());
    QVector<AddRows::ReceiveRow> rows;
    QString message;
    bool ok;
    DbcCopies::Pending copy;
    if (isDbc()) {
        QVector<DbcImport::Pick> picks;
        // Each pick is the message's row number with the source address from its row, which the
        // user may have changed.
        for (int r = 0; r < dbcModel->rowCount(); ++r)
            if (dbcModel->isTicked(r))
                picks.append({r, dbcModel->sourceAddress(r)});
        ok = DbcImport::receiveRows(dbc, picks, &rows, &message);
        // Filled for a DBC file and passed to make by address; a capture passes nullptr instead,
        // so no copy of a file goes with its project.
        copy = {QFileInfo(path).fileName(), dbcBytes, dbc, false};
    } else {
        ok = BusScan::receiveRows(scanModel->ticked(), &rows, &message);
    }
    if (!ok) {
        Messages::information(this, message);
        return;
    }
    const NewFromFile::Made r = NewFromFile::make(ws, E_Name->text(), rows, isDbc() ? &copy : nullptr);
    // Shown as "New project" shows them.
    for (const QString &m : r.messages)
        Messages::information(this, m);
    // The messages were shown one by one above; the label keeps them readable while the name is
    // corrected.
    if (!r.made) {
        L_Check->setText(r.messages.join(QLatin1Char('\n')));
        E_Name->setFocus();
        return;
    }
    made = true;
    L_Check->setText(r.check + (r.note.isEmpty() ? QString() : QLatin1Char('\n') + r.note));
    // A project that does not fit counts as made all the same, but its check is shown in red and
    // the focus returns to the name instead of going on to the GSD button.
    L_Check->setStyleSheet(r.fits ? QString() : QStringLiteral("QLabel { color: #b00020; }"));
    L_Output->setText(QStringLiteral("Project \"%1\" made in %2.").arg(ws.ProjectName, QDir::toNativeSeparators(ws.ProjectDir)));
    updateControls();
    // The main window answers this by setting its caption, which in turn renews its own project
    // check.
    emit projectMade();
    (r.fits ? static_cast<QWidget *>(BtnGsd) : static_cast<QWidget *>(E_Name))->setFocus();
}

// Checks in order: project made, size, output path, consent to replace an existing file. Nothing
// is written unless all of them pass. For a project folder "Line4" the file is "Line4.gsd" inside
// it.
void TFNewFromFile::BtnGsdClick()
{
    if (!made)
        return;
    QString msg;
    if (!CheckProjectSize(ws, &msg)) {
        Messages::error(this, msg);
        return;
    }
    // Beside the project's documents, named after the project.
    const QString file = ws.ProjectDir + Workspace::sep() + QFileInfo(ws.ProjectDir).fileName() + QStringLiteral(".gsd");
    if (!ProjectOutputs::checkOutput(ws.ProjectDir, file, &msg)) {
        Messages::error(this, msg);
        return;
    }
    if (QFileInfo::exists(file)
        && !Messages::question(this, QStringLiteral("\"%1\" already exists. Replace it?").arg(file)))
        return;
    if (!WriteGsdFile(ws, file, &msg)) {
        Messages::error(this, msg);
        return;
    }
    L_Output->setText(QStringLiteral("GSD file written: %1").arg(QDir::toNativeSeparators(file)));
}

void TFNewFromFile::BtnPlcClick()
{
    if (!made)
        return;
    // The export reads the project when made: a later project gets its own.
    if (FExportPlc && exportFor != ws.ProjectDir) {
        // Deleted at once rather than later, so that the test below finds no window and makes one
        // for the present project.
        delete FExportPlc;
        FExportPlc = nullptr;
    }
    if (!FExportPlc) {
        FExportPlc = new TFExportPlc(ws, this);
        // Remembered to tell at the next click whether the window still belongs to the open
        // project.
        exportFor = ws.ProjectDir;
    }
    // Beside this window, not over it: the Monitor can be opened from here
    // while the export is still shown.
    FExportPlc->show();
    FExportPlc->raise();
    FExportPlc->activateWindow();
}

// The monitor window is made at the first use and then kept, also for later projects, unlike the
// export window. Without a capture in the field it is just shown; with one, the replay starts at
// once.
void TFNewFromFile::BtnMonitorClick()
{
    if (!made)
        return;
    if (!FMonitor)
        FMonitor = new TFMonitor(ws, this);
    FMonitor->show();
    FMonitor->raise();
    FMonitor->activateWindow();
    const QString capture = E_Capture->text().trimmed();
    if (!capture.isEmpty()) {
        // The source is switched to the file and the path entered before playCapture starts, so
        // the monitor's own fields show what is being replayed.
        FMonitor->RB_File->setChecked(true);
        FMonitor->E_File->setText(capture);
        FMonitor->playCapture(QDir::fromNativeSeparators(capture));
    }
}
