/*
 * Lets the user pick messages of a DBC file and adds them as rows to the receive or send table.
 * openFile() reads a small file directly and a large one in a worker thread; both ways end in
 * finish(), which takes the result over and lists it through fill(). The ticked messages go to
 * onAdd, which DbcImportAction connects to its add(): this builds the rows, plans the copy of the
 * file and only then changes the grid. The copy is written later, by a save step of the editor.
 * Only the reading that reader points to counts; stopped ones stay in running until they end.
 */
#include "UDbcImport.h"
#include "AddCancelRow.h"
#include "FrameGrid.h"
#include "GridEditor.h"
#include "J1939Id.h"
#include "DbcMessageModel.h"
#include "Messages.h"
#include "ReceiveFrames.h"
#include "SendFrames.h"
#include "SignalMap.h"
#include "Workspace.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

// Everything one reading yields, kept apart from the dialog so that a worker can fill it without
// touching any widget or member.
struct TFDbcImport::Result {
    bool ok = false;
    QString name;
    QByteArray bytes;
    Dbc::File file;
    // Can be set although ok is true, for a file that was read but holds no messages. Whether the
    // reading worked is told by ok, not by an empty text here.
    QString error;
    bool empty = false;
};

namespace {

using Result = TFDbcImport::Result;

// Runs in the window's thread or in a worker, so it may use nothing but its arguments.
void readInto(const QString &path, Result *r)
{
    r->name = QFileInfo(path).fileName();
    QString error;
    r->ok = Dbc::readFile(path, &r->file, &error, &r->bytes);
    // Called after a good reading as well, because a file can be read without fault and still have
    // something to tell the user.
    r->error = DbcImport::fileProblem(QDir::toNativeSeparators(path), r->bytes, error, r->file);
    // A file without messages is listed (as empty) and told.
    r->empty = r->ok && !r->error.isEmpty();
}

} // namespace

TFDbcImport::TFDbcImport(DbcImport::Table t, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      table(t)
{
    setObjectName(QStringLiteral("FDbcImport"));
    setWindowTitle(table == DbcImport::Table::Receive ? QStringLiteral("Import DBC - Receive Frames")
                                                      : QStringLiteral("Import DBC - Send Frames"));

    BtnOpen = new QPushButton(QStringLiteral("Open DBC File..."), this);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    // An auto-default button could be pressed by Enter in E_SetSA, on top of the BtnSetSAClick()
    // that returnPressed already runs. That is why the buttons made here have it off.
    BtnOpen->setAutoDefault(false);
    L_File = new QLabel(QStringLiteral("No file opened"), this);
    L_File->setObjectName(QStringLiteral("L_File"));
    L_File->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PB_Read = new QProgressBar(this);
    PB_Read->setObjectName(QStringLiteral("PB_Read"));
    PB_Read->setAccessibleName(QStringLiteral("Reading the DBC file"));
    // An empty range makes the bar a busy indicator; the reading reports no progress that could be
    // shown.
    PB_Read->setRange(0, 0);
    PB_Read->setVisible(false);
    BtnStop = new QPushButton(QStringLiteral("Stop"), this);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setAutoDefault(false);
    BtnStop->setVisible(false);

    auto *listLabel = new QLabel(QStringLiteral("&Messages of the file:"), this);
    listLabel->setObjectName(QStringLiteral("L_Messages"));
    LV_Messages = new QTableView(this);
    messages = new DbcMessageModel(table, this);
    // The model is no widget and has no palette, so the dialog hands it the colour for disabled
    // text.
    messages->disabledText = palette().color(QPalette::Disabled, QPalette::Text);
    LV_Messages->setModel(messages);
    LV_Messages->setObjectName(QStringLiteral("LV_Messages"));
    LV_Messages->setAccessibleName(QStringLiteral("Messages of the file"));
    listLabel->setBuddy(LV_Messages);
    LV_Messages->verticalHeader()->setVisible(false);
    LV_Messages->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_Messages->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed);
    LV_Messages->horizontalHeader()->setStretchLastSection(true);
    LV_Messages->setWordWrap(false);
    // Tab goes on to the next control; the arrow keys move inside the list.
    LV_Messages->setTabKeyNavigation(false);
    // Column widths from the first rows only: a file of thousands of
    // messages is listed at once.
    LV_Messages->horizontalHeader()->setResizeContentsPrecision(200);
    // Fixed heights spare the view from measuring rows, which counts with a long list.
    LV_Messages->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    BtnTickAll = new QPushButton(QStringLiteral("Tick A&ll"), this);
    BtnTickAll->setObjectName(QStringLiteral("BtnTickAll"));
    BtnTickAll->setAutoDefault(false);
    BtnTickNone = new QPushButton(QStringLiteral("Tick &None"), this);
    BtnTickNone->setObjectName(QStringLiteral("BtnTickNone"));
    BtnTickNone->setAutoDefault(false);
    auto *saLabel = new QLabel(QStringLiteral("Source &address for the ticked messages:"), this);
    saLabel->setObjectName(QStringLiteral("L_SetSA"));
    E_SetSA = new QLineEdit(this);
    E_SetSA->setObjectName(QStringLiteral("E_SetSA"));
    E_SetSA->setAccessibleName(QStringLiteral("Source address for the ticked messages"));
    E_SetSA->setMaximumWidth(80);
    saLabel->setBuddy(E_SetSA);
    BtnSetSA = new QPushButton(QStringLiteral("Set for Ticked"), this);
    BtnSetSA->setObjectName(QStringLiteral("BtnSetSA"));
    BtnSetSA->setAutoDefault(false);

    const AddCancelRow foot = makeAddCancelRow(this);
    L_Count = foot.count;
    BtnAdd = foot.add;
    BtnAdd->setAutoDefault(false);
    BtnCancel = foot.cancel;

    auto *top = new QHBoxLayout;
    top->addWidget(BtnOpen);
    top->addWidget(L_File, 1);
    top->addWidget(PB_Read);
    top->addWidget(BtnStop);
    auto *sa = new QHBoxLayout;
    sa->addWidget(BtnTickAll);
    sa->addWidget(BtnTickNone);
    sa->addSpacing(16);
    sa->addWidget(saLabel);
    sa->addWidget(E_SetSA);
    sa->addWidget(BtnSetSA);
    sa->addStretch();
    QHBoxLayout *buttons = foot.layout;
    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(listLabel);
    v->addWidget(LV_Messages, 1);
    v->addLayout(sa);
    v->addLayout(buttons);
    resize(1040, 480);

    connect(BtnOpen, &QPushButton::clicked, this, &TFDbcImport::BtnOpenClick);
    connect(BtnSetSA, &QPushButton::clicked, this, &TFDbcImport::BtnSetSAClick);
    connect(E_SetSA, &QLineEdit::returnPressed, this, &TFDbcImport::BtnSetSAClick);
    connect(BtnAdd, &QPushButton::clicked, this, &TFDbcImport::BtnAddClick);
    connect(BtnStop, &QPushButton::clicked, this, &TFDbcImport::BtnStopClick);
    connect(BtnTickAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(BtnTickNone, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(messages, &DbcMessageModel::ticksChanged, this, &TFDbcImport::updateCount);
    // Sets the count line and the button states for the empty list, since no signal has come from
    // the model yet.
    updateCount();
}

TFDbcImport::~TFDbcImport()
{
    // A reading that was stopped may still run; it holds no pointer to us.
    for (QThread *t : running) {
        // Destroying a QThread that still runs ends the program, so this blocks until the reading
        // is through. A thread whose finished signal is still queued is in the list too: wait()
        // returns at once, and the queued call is dropped with this object.
        t->wait();
        delete t;
    }
}

void TFDbcImport::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, for example when a minimized window is
    // restored. The file and the ticks must survive that.
    if (e->spontaneous())
        return;
    // Every opening starts without a file, so nothing is added twice by
    // ticks left from before.
    BtnStopClick();
    dbc = Dbc::File();
    bytes.clear();
    name.clear();
    fill();
    // Set after BtnStopClick(), which writes its own text into the label when it ends a reading.
    L_File->setText(QStringLiteral("No file opened"));
    E_SetSA->clear();
    BtnOpen->setFocus();
}

// Accepting, rejecting and closing the dialog all come through here. Dropping the reading first
// keeps finish() from filling the list, or showing a message, for a dialog that is already closed.
void TFDbcImport::done(int result)
{
    BtnStopClick();
    QDialog::done(result);
}

void TFDbcImport::BtnOpenClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open DBC File"), lastDir,
                                                      QStringLiteral("CAN databases (*.dbc *.DBC);;All files (*)"));
    if (!path.isEmpty())
        openFile(path);
}

void TFDbcImport::openFile(const QString &path)
{
    lastDir = QFileInfo(path).absolutePath();
    // Only one reading may count, so an earlier one is given up before either way below starts.
    BtnStopClick();
    // A smaller file is read right here and blocks the window meanwhile; one of exactly
    // backgroundFrom bytes already goes to a worker.
    if (QFileInfo(path).size() < backgroundFrom) {
        Result r;
        readInto(path, &r);
        finish(r);
        return;
    }
    // Both lambdas share the result, so it lives until the last of them is gone, even when the
    // dialog goes first. It needs no lock: the worker writes before finished is emitted, and the
    // window's thread reads afterwards.
    auto result = std::make_shared<Result>();
    QThread *t = QThread::create([path, result] { readInto(path, result.get()); });
    reader = t;
    running << t;
    // With this as context the handler runs in the window's thread, where widgets may be touched,
    // and is not called once the dialog is destroyed. It takes the thread out of running before
    // deleting it, so the destructor cannot meet a deleted thread.
    connect(t, &QThread::finished, this, [this, t, result] {
        running.removeOne(t);
        t->deleteLater();
        if (reader != t)
            return; // stopped, or another file opened since
        reader = nullptr;
        finish(*result);
    });
    L_File->setText(QStringLiteral("Reading %1...").arg(QFileInfo(path).fileName()));
    PB_Read->setVisible(true);
    BtnStop->setVisible(true);
    BtnOpen->setEnabled(false);
    // Empties the list, so nothing of the previous file can be ticked or added while the new one
    // is read. The previous file itself stays in dbc until finish() replaces it.
    messages->setFile(nullptr);
    updateCount();
    // Started last, when the handler is connected and reader is set; finished could otherwise come
    // too early to be noticed.
    t->start();
}

void TFDbcImport::BtnStopClick()
{
    // Makes the call harmless when nothing is being read, which openFile(), showEvent() and done()
    // rely on: label and buttons then stay as they are.
    if (!reader)
        return;
    // The reader cannot be broken off; its result is dropped when it ends.
    reader = nullptr;
    PB_Read->setVisible(false);
    BtnStop->setVisible(false);
    BtnOpen->setEnabled(true);
    L_File->setText(QStringLiteral("Reading stopped"));
    updateCount();
}

// Both ways of reading end here, in the window's thread. The result is emptied by the moves below,
// so the caller must not use its file or bytes afterwards.
void TFDbcImport::finish(Result &r)
{
    PB_Read->setVisible(false);
    BtnStop->setVisible(false);
    BtnOpen->setEnabled(true);
    if (!r.ok) {
        // A failed reading also drops the file listed before, so file, name and list never belong
        // to different files.
        dbc = Dbc::File();
        bytes.clear();
        name.clear();
        fill();
        L_File->setText(QStringLiteral("No file opened"));
        Messages::error(this, r.error);
        emit fileRead(false);
        return;
    }
    // Moved, not copied: a large file is held once.
    dbc = std::move(r.file);
    bytes = std::move(r.bytes);
    name = r.name;
    // The model works on the address of dbc, whose contents have just been replaced, so it has to
    // be set again before its rows are used.
    fill();
    const QString notes = DbcImport::fileNotes(dbc);
    L_File->setText((r.empty ? QStringLiteral("%1: holds no messages").arg(name) : name)
                    + (notes.isEmpty() ? QString() : QLatin1Char('\n') + notes));
    // A file without messages is explained to the user but still counts as read, so fileRead(true)
    // follows.
    if (r.empty)
        Messages::information(this, r.error);
    emit fileRead(true);
}

void TFDbcImport::fill()
{
    // Keeps the view from painting between the change of the model and the new column widths.
    LV_Messages->setUpdatesEnabled(false);
    messages->setFile(&dbc);
    LV_Messages->resizeColumnsToContents();
    LV_Messages->setUpdatesEnabled(true);
    if (LV_Messages->columnWidth(ColComment) > 220)
        LV_Messages->setColumnWidth(ColComment, 220);
    // Wide enough for every column when the screen allows.
    int width = 2 * LV_Messages->frameWidth() + 24;
    for (int c = 0; c < ColNote; ++c)
        width += LV_Messages->columnWidth(c);
    // The note is the stretching last column: its own text's width counts.
    int note = LV_Messages->horizontalHeader()->sectionSizeHint(ColNote);
    // Measures at most 200 notes, so a long file does not hold up the listing. A longer note
    // further down can still be cut off.
    for (int r = 0; r < qMin(messages->rowCount(), 200); ++r)
        note = qMax(note, LV_Messages->fontMetrics().horizontalAdvance(messages->note(r)) + 16);
    width += note;
    const QMargins m = layout()->contentsMargins();
    // Used only when no screen is known.
    int most = 1400;
    if (QScreen *s = screen())
        most = int(s->availableGeometry().width() * 0.95);
    // Example: columns of 1300 pixels and margins of 9 on each side need 1318. On a screen 1280
    // wide the limit is 1216, so the window becomes 1216 wide.
    if (width + m.left() + m.right() > this->width())
        resize(qMin(width + m.left() + m.right(), most), height());
    // What still does not fit comes off the comment (its cell shows the
    // whole text as a tip), so the note stays whole.
    const int over = width - (this->width() - m.left() - m.right());
    if (over > 0)
        LV_Messages->setColumnWidth(ColComment, qMax(80, LV_Messages->columnWidth(ColComment) - over));
    // Gives the keyboard a place to start: the first message, in the column ColAdd.
    if (messages->rowCount() > 0)
        LV_Messages->setCurrentIndex(messages->index(0, ColAdd));
    updateCount();
}

QVector<DbcImport::Pick> TFDbcImport::ticked() const
{
    // Each pick holds the model's row number as its message, so picks are valid only for the file
    // now listed.
    QVector<DbcImport::Pick> picks;
    for (int r = 0; r < messages->rowCount(); ++r)
        if (messages->isTicked(r))
            picks.append({r, messages->sourceAddress(r)});
    return picks;
}

void TFDbcImport::BtnSetSAClick()
{
    const QString text = E_SetSA->text().trimmed();
    const QString problem = DbcImport::addressProblem(table, text, 8);
    // An empty text is refused here even if addressProblem() has no objection to it.
    if (problem.isEmpty() == false || text.isEmpty()) {
        Messages::information(this, QStringLiteral("The source address %1 cannot be set: a %2 row takes 0 to %3.")
                                        .arg(text.isEmpty() ? QStringLiteral("(empty)") : text,
                                             DbcImport::tableName(table))
                                        .arg(DbcImport::highestAddress(table)));
        return;
    }
    // The picks are a list of their own, so changing addresses in the model does not disturb the
    // loop over them.
    const QVector<DbcImport::Pick> picks = ticked();
    if (picks.isEmpty()) {
        Messages::information(this, QStringLiteral("No message is ticked."));
        return;
    }
    for (const DbcImport::Pick &p : picks)
        messages->setSourceAddress(p.message, text);
}

void TFDbcImport::tickAll(bool tick)
{
    messages->tickAll(tick);
}

void TFDbcImport::BtnAddClick()
{
    // A source address being typed counts.
    LV_Messages->setCurrentIndex(QModelIndex());
    // Has to follow the line above: leaving the cell commits the open editor to the model, and the
    // picks take their addresses from there.
    const QVector<DbcImport::Pick> picks = ticked();
    if (picks.isEmpty())
        return;
    // When onAdd returns false the dialog stays open with its ticks, so the user can correct them
    // and try again. Without a handler it simply closes.
    if (!onAdd || onAdd(picks))
        accept();
}

void TFDbcImport::updateCount()
{
    const int listed = messages->rowCount(), addable = messages->addableCount(),
              tickedCount = messages->tickedCount();
    // Blank during a reading, when the list is empty and a count of 0 messages would mislead.
    L_Count->setText(isReading() ? QString()
                                 : QStringLiteral("%1 messages, %2 can be added, %3 ticked")
                                       .arg(listed)
                                       .arg(addable)
                                       .arg(tickedCount));
    BtnAdd->setEnabled(tickedCount > 0);
    BtnSetSA->setEnabled(tickedCount > 0);
    // Offered only while an addable message is still unticked: with 40 addable and 40 ticked it is
    // off.
    BtnTickAll->setEnabled(addable > tickedCount);
    BtnTickNone->setEnabled(tickedCount > 0);
}

DbcImportAction::DbcImportAction(QWidget *w, FrameGrid *g, DbcImport::Table t, const Workspace &workspace)
    : QObject(w), grid(g), table(t), ws(workspace)
{
    button = new QPushButton(QStringLiteral("Import &DBC..."), w);
    button->setObjectName(QStringLiteral("BtnDbcImport"));
    button->setAutoDefault(false);
    // One dialog serves every opening. It belongs to w, and showEvent() clears what the last use
    // left.
    dialog = new TFDbcImport(table, w);
    dialog->onAdd = [this](const QVector<DbcImport::Pick> &picks) { return add(picks); };
    connect(button, &QPushButton::clicked, this, &DbcImportAction::open);
    // The file goes into the project with the rows, on "OK"; "Cancel" drops both.
    if (auto *editor = qobject_cast<GridEditor *>(w)) {
        // The editor gets two functions: one keeps the pending files for the table being saved,
        // the other takes them back.
        editor->addSaveStep({[this](const EditorTable &cells, QString *message) {
                                 return copies.keep(ws.ProjectDir, table, cells, message);
                             },
                             [this] { copies.takeBack(); }});
        // finished comes after "OK" and "Cancel" alike, so no pending file is left over for the
        // editor's next use.
        connect(editor, &QDialog::finished, this, [this] { copies.clear(); });
    }
}

void DbcImportAction::open()
{
    grid->commitEditing();
    // open() returns at once; the picks arrive later through onAdd, so nothing may be expected to
    // be added after this line.
    dialog->open();
}

// Works on a copy of the table until all steps that can fail are through. Returning false
// therefore leaves the grid's rows as they were and keeps the import dialog open.
bool DbcImportAction::add(const QVector<DbcImport::Pick> &picks)
{
    grid->commitEditing();
    EditorTable cells = grid->cells();
    const bool receive = table == DbcImport::Table::Receive;
    const int key = receive ? int(ReceiveFrames::DataPage) : int(SendFrames::Priority);
    // Taken before anything is appended, so it is the index of the first new row: with 5 rows in
    // the list it is 5, counted from 0.
    const int first = EditorTables::listLength(cells, key);
    QString message;
    bool ok;
    if (receive) {
        QVector<AddRows::ReceiveRow> rows;
        // Rows are appended only if all of them could be built; either step can leave its reason
        // in message.
        ok = DbcImport::receiveRows(dialog->file(), picks, &rows, &message)
             && AddRows::appendReceiveRows(&cells, rows, &message);
    } else {
        QVector<AddRows::SendRow> rows;
        ok = DbcImport::sendRows(dialog->file(), picks, &rows, &message)
             && AddRows::appendSendRows(&cells, rows, &message);
    }
    if (!ok) {
        Messages::information(dialog, message);
        return false;
    }
    // The project keeps the file its rows came from, written when the table
    // is saved; whether it replaces a file of the same name is asked now,
    // while the user looks at it.
    if (!ws.ProjectDir.isEmpty()) {
        SignalMapping::DbcPlacement plan;
        QString error;
        if (!SignalMapping::planCopy(ws.ProjectDir, dialog->fileName(), dialog->fileBytes(), &plan, &error)) {
            Messages::error(dialog, QStringLiteral("Nothing was added: ") + error);
            return false;
        }
        // The bytes and the parsed file are stored with the entry, so saving does not depend on
        // the dialog, which may list another file by then.
        DbcCopies::Pending p{dialog->fileName(), dialog->fileBytes(), dialog->file(), false};
        // Asked only when there is a clash and the plan names no file in sameAs. Answering no sets
        // replace to false but does not stop the rows from being added.
        if (plan.clash && plan.sameAs.isEmpty())
            p.replace = Messages::question(dialog, plan.question());
        copies.add(p);
    }
    // From here on nothing returns false: the copy is noted and the rows go into the grid
    // together.
    grid->setCells(cells);
    const int focus = receive ? int(ReceiveFrames::SA) : int(SendFrames::TT);
    grid->setCurrentCell(first, focus + 1);
    // A text left after success is only a notice, shown once the rows are in.
    if (!message.isEmpty())
        Messages::information(dialog, message);
    return true;
}
