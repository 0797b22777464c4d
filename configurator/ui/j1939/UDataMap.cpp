/*
 * Shows a project's PROFIBUS data layout and its signal map on the two pages of a dialog. exec()
 * has FormShow() read the documents and build the layout into current; fillSignals() then builds
 * signalsNow from the same reading, and the window opens only when the layout could be built. The
 * tables, the picture, the clipboard text and the CSV come from these two members, so what is
 * copied or saved is what was read at the opening. A row number of the signal table is an index
 * into signalsNow.rows, which lets table and picture select each other's entries.
 */
#include "UDataMap.h"
#include "UMonitor.h"
#include "Messages.h"
#include "GsdFile.h"
#include "OutputFile.h"
#include "ProjectDocuments.h"
#include "SignalMapPicture.h"
#include "UExportPlc.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the widgets once and connects them; the tables get their rows from FormShow(). The
// handlers read current and signalsNow when they run, so they need no new connection after a fresh
// reading.
TFDataMap::TFDataMap(Workspace &w, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ws(w)
{
    setObjectName(QStringLiteral("FDataMap"));
    setWindowTitle(QStringLiteral("Data Map"));

    LSummary = new QLabel(this);
    LSummary->setObjectName(QStringLiteral("LSummary"));
    LProblem = new QLabel(this);
    LProblem->setObjectName(QStringLiteral("LProblem"));
    LProblem->setWordWrap(true);
    LProblem->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));

    auto *gridLabel = new QLabel(QStringLiteral("PROFIBUS data layout"), this);
    GridMap = new QTableWidget(this);
    GridMap->setObjectName(QStringLiteral("GridMap"));
    GridMap->setAccessibleName(gridLabel->text());
    gridLabel->setBuddy(GridMap);
    QStringList titles = DataMap::columnTitles();
    // The area column goes in front, so each column of DataMap sits one further right here: its
    // column 0 is column 1 of the grid.
    titles.prepend(QStringLiteral("Data"));
    GridMap->setColumnCount(int(titles.size()));
    GridMap->setHorizontalHeaderLabels(titles);
    GridMap->verticalHeader()->setVisible(false);
    GridMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMap->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMap->horizontalHeader()->setStretchLastSection(true);
    // Tab goes on to the next control; the arrow keys move inside the table.
    GridMap->setTabKeyNavigation(false);

    btn_Copy = new QPushButton(QStringLiteral("Copy as Text"), this);
    btn_Copy->setObjectName(QStringLiteral("btn_Copy"));
    // Push buttons in a dialog are auto-default, and Enter presses the one with the focus. With
    // that off, Enter stays with OK, the default button.
    btn_Copy->setAutoDefault(false);
    connect(btn_Copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(FormatDataMap(current)); });
    btn_Monitor = new QPushButton(QStringLiteral("&Monitor..."), this);
    btn_Monitor->setObjectName(QStringLiteral("btn_Monitor"));
    btn_Monitor->setAutoDefault(false);
    btn_Monitor->setAccessibleDescription(
        QStringLiteral("Plays a capture or the live bus through the project and shows what the PLC gets"));
    connect(btn_Monitor, &QPushButton::clicked, this, &TFDataMap::btn_MonitorClick);
    bitbtn1 = new QPushButton(QStringLiteral("OK"), this);
    bitbtn1->setObjectName(QStringLiteral("bitbtn1"));
    bitbtn1->setDefault(true);
    connect(bitbtn1, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btn_Copy);
    buttons->addWidget(btn_Monitor);
    buttons->addStretch();
    buttons->addWidget(bitbtn1);
    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setAccessibleName(QStringLiteral("Data map views"));
    auto *layoutPage = new QWidget(Tabs);
    layoutPage->setObjectName(QStringLiteral("TabLayout"));
    auto *lv = new QVBoxLayout(layoutPage);
    lv->addWidget(gridLabel);
    lv->addWidget(GridMap, 1);
    gridLabel->setParent(layoutPage);
    GridMap->setParent(layoutPage);
    Tabs->addTab(layoutPage, QStringLiteral("Data Layout"));

    auto *signalPage = new QWidget(Tabs);
    signalPage->setObjectName(QStringLiteral("TabSignals"));
    LSignals = new QLabel(signalPage);
    LSignals->setObjectName(QStringLiteral("LSignals"));
    LSignals->setWordWrap(true);
    auto *signalsLabel = new QLabel(QStringLiteral("&Signals in the PROFIBUS data"), signalPage);
    GridSignals = new QTableWidget(signalPage);
    GridSignals->setObjectName(QStringLiteral("GridSignals"));
    GridSignals->setAccessibleName(QStringLiteral("Signals in the PROFIBUS data"));
    signalsLabel->setBuddy(GridSignals);
    GridSignals->setColumnCount(int(SignalMap::columnTitles().size()));
    GridSignals->setHorizontalHeaderLabels(SignalMap::columnTitles());
    GridSignals->verticalHeader()->setVisible(false);
    GridSignals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridSignals->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridSignals->setSelectionMode(QAbstractItemView::SingleSelection);
    GridSignals->setTabKeyNavigation(false);
    // Made without a parent because setWidget() below hands it to the scroll area, which then owns
    // and deletes it.
    Picture = new SignalMapPicture;
    auto *scroll = new QScrollArea(signalPage);
    scroll->setObjectName(QStringLiteral("PictureScroll"));
    scroll->setAccessibleName(QStringLiteral("Signal map picture"));
    scroll->setWidget(Picture);
    // The picture keeps its own size and is scrolled, instead of being stretched to the visible
    // area.
    scroll->setWidgetResizable(false);
    auto *split = new QSplitter(Qt::Vertical, signalPage);
    split->setObjectName(QStringLiteral("SignalSplit"));
    auto *top = new QWidget(split);
    auto *tv = new QVBoxLayout(top);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(signalsLabel);
    tv->addWidget(GridSignals, 1);
    split->addWidget(top);
    split->addWidget(scroll);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    // The table shows a good part of its rows, the picture its rows of
    // bytes; the splitter moves between them.
    split->setSizes({300, 320});
    // Five default row heights, header included: at 30 pixels a row the table asks for at least
    // 150.
    GridSignals->setMinimumHeight(GridSignals->verticalHeader()->defaultSectionSize() * 5);
    // Adds what the scroll area itself takes up, the vertical scroll bar and the frame on both
    // sides, so a picture of this width needs no sideways scrolling.
    scroll->setMinimumWidth(Picture->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width()
                            + 2 * scroll->frameWidth());
    btn_SaveCsv = new QPushButton(QStringLiteral("Save as &CSV"), signalPage);
    btn_SaveCsv->setObjectName(QStringLiteral("btn_SaveCsv"));
    btn_SaveCsv->setAutoDefault(false);
    btn_ExportPlc = new QPushButton(QStringLiteral("&Export for PLC..."), signalPage);
    btn_ExportPlc->setObjectName(QStringLiteral("btn_ExportPlc"));
    btn_ExportPlc->setAutoDefault(false);
    auto *sv = new QVBoxLayout(signalPage);
    sv->addWidget(LSignals);
    sv->addWidget(split, 1);
    auto *sb = new QHBoxLayout;
    sb->addWidget(btn_SaveCsv);
    sb->addWidget(btn_ExportPlc);
    sb->addStretch();
    sv->addLayout(sb);
    Tabs->addTab(signalPage, QStringLiteral("Signal Map"));

    connect(btn_SaveCsv, &QPushButton::clicked, this, &TFDataMap::btn_SaveCsvClick);
    connect(btn_ExportPlc, &QPushButton::clicked, this, &TFDataMap::btn_ExportPlcClick);
    // The row is -1 when the table has no current cell, as after its rows are cleared. The upper
    // bound keeps a row that signalsNow does not hold from being used as an index.
    connect(GridSignals, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row < signalsNow.rows.size())
            Picture->selectFrame(signalsNow.rows[row].input, signalsNow.rows[row].row);
    });
    connect(Picture, &SignalMapPicture::frameClicked, this, &TFDataMap::showSignalFrame);

    // The pages switch from anywhere in the window, also from inside a
    // table (which keeps Ctrl+PgDn for itself otherwise).
    const auto step = [this](int by) {
        // The % operator keeps the sign of its left side, so the page count is added first: with
        // two pages, one step back from page 0 gives (0 - 1 + 2) % 2 = 1.
        Tabs->setCurrentIndex((Tabs->currentIndex() + by + Tabs->count()) % Tabs->count());
    };
    for (const QKeySequence &k : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [step] { step(1); });
    // Qt reports Shift+Tab as Key_Backtab, so the way back is registered with that key, both with
    // and without Shift, and not as Shift with Key_Tab.
    for (const QKeySequence &k : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                  QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [step] { step(-1); });

    // Tab in the order the window shows: the pages, what the page holds,
    // then the window's buttons.
    setTabOrder(Tabs, GridMap);
    // Each call places its second widget after its first, so the pairs form a chain and have to
    // stay in this order. Widgets on the page not shown are passed over when tabbing.
    setTabOrder(GridMap, GridSignals);
    setTabOrder(GridSignals, scroll);
    setTabOrder(scroll, btn_SaveCsv);
    setTabOrder(btn_SaveCsv, btn_Copy);
    setTabOrder(btn_Copy, bitbtn1);

    auto *v = new QVBoxLayout(this);
    v->addWidget(LSummary);
    v->addWidget(LProblem);
    v->addWidget(Tabs, 1);
    v->addLayout(buttons);
    // Room for the picture's byte columns and a good part of the signals,
    // as far as the screen allows.
    QSize size(1080, 820);
    // Width and height are limited separately: with 1000 by 700 pixels available the window
    // becomes 950 by 665 instead of 1080 by 820.
    if (QScreen *s = screen())
        size = size.boundedTo(s->availableGeometry().size() * 0.95);
    resize(size);
}

// Answers a click on a frame in the picture. Input and output frames are numbered separately, so
// both input and row have to match.
void TFDataMap::showSignalFrame(bool input, int row)
{
    // The first signal of the frame becomes the table's current row.
    for (int i = 0; i < signalsNow.rows.size(); ++i)
        if (signalsNow.rows[i].input == input && signalsNow.rows[i].row == row) {
            // Without the block, the new current cell would emit currentCellChanged and its
            // handler would call back into the picture to select the frame just clicked.
            const QSignalBlocker block(GridSignals);
            GridSignals->setCurrentCell(i, 0);
            GridSignals->selectRow(i);
            return;
        }
    // Reached when the clicked frame carries no signal. Only the highlighting goes; the current
    // cell stays where it was.
    GridSignals->clearSelection();
}

// Fills the signal page from the documents FormShow() has open. It needs current to be built
// already, because the picture is given it too. A failure is told in LSignals and not returned, so
// the window still opens with its layout.
void TFDataMap::fillSignals(ProjectDocuments &docs)
{
    GridSignals->setRowCount(0);
    signalsNow = SignalMap();
    QString error;
    QList<GsdModule> modules;
    GsdModuleSummary summary;
    QString moduleProblem;
    // When the modules cannot be collected, the list goes to the picture empty; the signal map
    // below is built regardless.
    if (CollectGsdModules(docs, &summary, &error))
        ListGsdModules(summary, &modules, &moduleProblem);
    if (!SignalMapping::BuildSignalMap(docs, ws.ProjectDir, &signalsNow, &error)) {
        // Drops whatever a failed build left behind, so the code below fills no rows and the label
        // gives the reason.
        signalsNow = SignalMap();
        LSignals->setText(error);
        LSignals->setStyleSheet(QStringLiteral("QLabel { color: #b00020; }"));
    } else {
        // Takes away the red that a failure at an earlier opening may have left.
        LSignals->setStyleSheet(QString());
        if (signalsNow.sources.isEmpty())
            LSignals->setText(QStringLiteral("The project has no DBC file in its folder dbc. Import one in "
                                             "\"Receive Frames\" or \"Send Frames\" with \"Import DBC...\"."));
        else {
            QStringList names;
            for (const DbcSource &s : signalsNow.sources)
                names << s.fileName;
            LSignals->setText(QStringLiteral("%1 signals carried, from %2")
                                  .arg(signalsNow.rows.size())
                                  .arg(names.join(QStringLiteral(", "))));
        }
    }
    GridSignals->setRowCount(int(signalsNow.rows.size()));
    // Table row r has to stay signalsNow.rows[r], since the selection handlers go from one to the
    // other by number. Sorting the table alone would break that.
    for (int r = 0; r < signalsNow.rows.size(); ++r) {
        const QStringList cells = SignalMap::csvCells(signalsNow.rows[r]);
        for (int c = 0; c < cells.size(); ++c)
            GridSignals->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    GridSignals->resizeColumnsToContents();
    Picture->setData(current, modules, signalsNow);
    if (!signalsNow.rows.isEmpty()) {
        // The first signal becomes current silently, and the picture is told directly in the next
        // lines, after setData() has given it the frames.
        const QSignalBlocker block(GridSignals);
        GridSignals->setCurrentCell(0, 0);
        Picture->selectFrame(signalsNow.rows[0].input, signalsNow.rows[0].row);
    }
    btn_SaveCsv->setEnabled(true);
}

bool TFDataMap::saveCsv(const QString &path)
{
    QString error, reason;
    if (!OutputFile::write(path, signalsNow.toCsv(), &error, &reason)) {
        Messages::error(this, QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

void TFDataMap::btn_SaveCsvClick()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as CSV"),
                                                      ws.ProjectDir + QStringLiteral("/signals.csv"),
                                                      QStringLiteral("CSV files (*.csv);;All files (*)"));
    // A cancelled file dialog returns an empty path, and nothing is written.
    if (!path.isEmpty())
        saveCsv(path);
}

void TFDataMap::btn_ExportPlcClick()
{
    // Made anew for each click and destroyed when this method returns, so the dialog object
    // carries nothing over to the next export.
    TFExportPlc dialog(ws, this);
    dialog.exec();
}

bool TFDataMap::FormShow(QString *error)
{
    GridMap->setRowCount(0);
    // One reading of the documents for the layout and the signal map.
    ProjectDocuments docs(ws);
    if (!BuildDataMap(docs, &current, error)) {
        // A partly built layout must not remain in current, where map() and "Copy as Text" would
        // hand it out.
        current = DataMap();
        return false;
    }
    LSummary->setText(QStringLiteral("Input data: %1 bytes    Output data: %2 bytes    GSD modules: %3 (%4)")
                          .arg(current.inputLength)
                          .arg(current.outputLength)
                          .arg(current.moduleCount)
                          .arg(current.perFrameModules ? QStringLiteral("one for every J1939 frame")
                                                       : QStringLiteral("blocks of up to 64 bytes")));
    // A module problem does not stop the opening; it is shown above the pages. Hidden when empty,
    // the label takes no room in the window.
    LProblem->setText(current.moduleProblem);
    LProblem->setVisible(!current.moduleProblem.isEmpty());

    // Appends below the rows already there, so the grid must have been emptied first and the order
    // of the two calls gives the order of the areas.
    auto addRows = [this](const QList<DataMapEntry> &entries, const QString &area) {
        for (const DataMapEntry &e : entries) {
            const int r = GridMap->rowCount();
            GridMap->insertRow(r);
            QStringList cells = DataMap::cells(e);
            cells.prepend(area);
            for (int c = 0; c < cells.size(); ++c) {
                auto *item = new QTableWidgetItem(cells[c]);
                // Counted with the area column in front, these are the first two cells of the
                // entry.
                if (c == 1 || c == 2)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                GridMap->setItem(r, c, item);
            }
        }
    };
    addRows(current.inputs, QStringLiteral("Input"));
    addRows(current.outputs, QStringLiteral("Output"));
    GridMap->resizeColumnsToContents();
    // Comes last because it passes current to the picture. Sharing docs keeps both pages on one
    // state of the project.
    fillSignals(docs);
    return true;
}

int TFDataMap::exec()
{
    QString error;
    if (!FormShow(&error)) {
        // This window is not visible yet, so the message belongs to the parent. The caller gets
        // Rejected, as if the user had closed the window.
        Messages::error(parentWidget(), error);
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

// Made when first asked for and then reused. The dialog is its parent and deletes it, so a caller
// must not.
TFMonitor *TFDataMap::monitor()
{
    if (!FMonitor)
        FMonitor = new TFMonitor(ws, this);
    return FMonitor;
}

void TFDataMap::btn_MonitorClick()
{
    monitor()->exec();
}
