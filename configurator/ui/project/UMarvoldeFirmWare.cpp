/*
 * Runs the main window, from which a project is made or opened, edited in the step windows,
 * checked for size and turned into a GSD file or a configuration image for the device. The single
 * Workspace ws is handed to the windows opened from here, so a project opened in one is the
 * project of the others. Setting the caption does more than name the project: changeEvent answers
 * it by running checkProject, which refreshes the status line. Steps that need a project test
 * ws.ProjectDir first. Closing the window saves the settings.
 */
#include "UMarvoldeFirmWare.h"

#include "Accessibility.h"
#include "ConfigImage.h"
#include "Controls.h"
#include "GsdFile.h"
#include "Messages.h"
#include "ProjectOps.h"
#include "ProjectSize.h"
#include "UAbout.h"
#include "UBootSer.h"
#include "UDataMap.h"
#include "USimulate.h"
#include "UFolderBrowser.h"
#include "UNewFromFile.h"
#include "Unewp.h"
#include "Upargen.h"
#include "Updo.h"
#include "USetPdo.h"
#include "USetVar.h"
#include "WebLink.h"
#include "WindowPlace.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFMarvoldeFirmWare::TFMarvoldeFirmWare(const QString &exeDir, QWidget *parent)
    : TFMarvoldeFirmWare(exeDir, QString(), parent)
{
}

// The order matters: the controls are made first, then FormCreate sets up ws, then the step
// windows are built on it. The size is fixed last, once the status line has its text and minimum
// height.
TFMarvoldeFirmWare::TFMarvoldeFirmWare(const QString &exeDir, const QString &chosenWorkspace, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    Accessibility::install();
    setObjectName(QStringLiteral("FMarvoldeFirmWare"));
    // This already reaches changeEvent and from there checkProject, long before the status label
    // exists; it relies on L_ProjectCheck starting as nullptr.
    setWindowTitle(Workspace::baseTitle());

    New = makeButton(this, "New", QStringLiteral("New project"));
    open = makeButton(this, "open", QStringLiteral("Open project"));
    btn_Prm_Gen = makeButton(this, "btn_Prm_Gen", QStringLiteral("Set Communication"));
    btn_Sdo = makeButton(this, "btn_Sdo", QStringLiteral("Receive Frames"));
    Btn_SetPDO = makeButton(this, "Btn_SetPDO", QStringLiteral("Send Frames"));
    btn_Pdo = makeButton(this, "btn_Pdo", QStringLiteral("Send Timer"));
    btn_Gsd = makeButton(this, "btn_Gsd", QStringLiteral("GSD File"));
    btn_Map = makeButton(this, "btn_Map", QStringLiteral("Data Map"));
    btn_Map->setToolTip(QStringLiteral("PROFIBUS input and output layout of the project"));
    btn_Simulate = makeButton(this, "btn_Simulate", QStringLiteral("Simulate Engine..."));
    btn_Simulate->setMinimumWidth(0);
    btn_Simulate->setToolTip(QStringLiteral("Send the receive frames onto a CAN interface as the engine would"));
    btn_NewFromFile = makeButton(this, "btn_NewFromFile", QStringLiteral("New Project from &File..."));
    btn_NewFromFile->setMinimumWidth(0);
    btn_NewFromFile->setToolTip(QStringLiteral("A new project with the groups of a DBC file or a CAN capture"));
    CreateBin = makeButton(this, "CreateBin", QStringLiteral("Update Device"));
    // The steps' buttons stand in one column of one width.
    for (QPushButton *step : {New, open, btn_Prm_Gen, btn_Sdo, Btn_SetPDO, btn_Pdo, btn_Gsd, CreateBin})
        step->setMinimumWidth(180);
    about = makeButton(this, "about", QStringLiteral("About"));
    about->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    // The window flags ask for no close button in the title bar, so this button takes its place;
    // it goes through close and so through closeEvent.
    LbButton1 = makeButton(this, "LbButton1", QStringLiteral("X"));
    LbButton1->setAccessibleName(QStringLiteral("X"));
    LbButton1->setToolTip(QStringLiteral("Close"));
    Label1 = new QLabel(QString::fromLatin1(WebLink::kHost), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setStyleSheet(QStringLiteral("QLabel { color:#1f4e8c; text-decoration:underline; }"));
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    Label1->installEventFilter(this);
    L_ProjectCheck = new QLabel(this);
    L_ProjectCheck->setObjectName(QStringLiteral("L_ProjectCheck"));
    L_ProjectCheck->setAccessibleDescription(QStringLiteral("Project check"));
    L_ProjectCheck->setWordWrap(true);
    L_ProjectCheck->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *top = new QHBoxLayout;
    top->addStretch();
    top->addWidget(about);
    top->addWidget(LbButton1);

    auto *grid = new QGridLayout;
    const QList<QList<QPushButton *>> steps = {
        {New, open, btn_NewFromFile}, {btn_Prm_Gen}, {btn_Sdo, btn_Simulate}, {Btn_SetPDO}, {btn_Pdo}, {btn_Gsd, btn_Map}, {CreateBin}};
    // List i becomes grid row i with the caption "Step i+1", and its button j goes to column j+1.
    // btn_Map, for example, is entry 1 of list 5 and stands in row 5, column 2, on the line of
    // "Step 6".
    for (int i = 0; i < steps.size(); ++i) {
        auto *l = new QLabel(QStringLiteral("Step %1").arg(i + 1), this);
        l->setObjectName(QStringLiteral("LStep%1").arg(i + 1));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
        grid->addWidget(l, i, 0);
        for (int j = 0; j < steps[i].size(); ++j)
            grid->addWidget(steps[i][j], i, j + 1);
    }
    grid->setColumnStretch(3, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(L_ProjectCheck, 1);
    bottom->addWidget(Label1);

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addLayout(grid);
    v->addLayout(bottom);

    connect(New, &QPushButton::clicked, this, &TFMarvoldeFirmWare::NewaClick);
    connect(open, &QPushButton::clicked, this, &TFMarvoldeFirmWare::OpenaClick);
    // These six share one slot, which tells them apart by sender. A button added here also needs
    // its branch in btn_str_lng1aClick, or its click does nothing.
    for (QPushButton *b : {btn_Prm_Gen, btn_Sdo, Btn_SetPDO, btn_Pdo, btn_Gsd, btn_Map})
        connect(b, &QPushButton::clicked, this, &TFMarvoldeFirmWare::btn_str_lng1aClick);
    connect(btn_Simulate, &QPushButton::clicked, this, &TFMarvoldeFirmWare::openSimulate);
    connect(btn_NewFromFile, &QPushButton::clicked, this, &TFMarvoldeFirmWare::openNewFromFile);
    // Tab reaches it beside "Open project", where it stands.
    setTabOrder(open, btn_NewFromFile);
    connect(CreateBin, &QPushButton::clicked, this, &TFMarvoldeFirmWare::CreateBinaClick);
    connect(about, &QPushButton::clicked, this, &TFMarvoldeFirmWare::AboutClick);
    connect(LbButton1, &QPushButton::clicked, this, &QWidget::close);

    FormCreate(exeDir, chosenWorkspace);

    // ws has to be set up by now: TFAbout is given the value of ws.WorkDir at this moment.
    Fsaveproj = new TFsaveproj(ws, this);
    FAbout = new TFAbout(this, ws.WorkDir);
    Fpargen = new TFpargen(ws, this);
    Fpdo = new TFpdo(ws, this);
    FSetVar = new TFSetVar(ws, this);
    FSetPdo = new TFSetPdo(ws, this);
    FBootSer = new TFBootSer(ws, this);
    FDataMap = new TFDataMap(ws, this);
    FSimulate = new TFSimulate(ws, this);

    // Room for two lines of the check's message.
    L_ProjectCheck->setMinimumHeight(2 * L_ProjectCheck->fontMetrics().lineSpacing());
    // Called directly because setUp may have found no project; then the caption has not changed
    // and no event has run the check.
    checkProject();
    // The width is at least 520 and the height is left to the layout: a hint of 480 by 400 becomes
    // 520 by 400.
    setFixedSize(sizeHint().expandedTo(QSize(520, 0)));
    WindowPlace::centreWhenShown(this);
}

TFMarvoldeFirmWare::~TFMarvoldeFirmWare() = default;

// When setUp reports false the caption stays the plain base title set in the constructor.
void TFMarvoldeFirmWare::FormCreate(const QString &exeDir, const QString &chosenWorkspace)
{
    if (ws.setUp(exeDir, chosenWorkspace))
        setTitleForProject();
}

void TFMarvoldeFirmWare::NewaClick()
{
    Fsaveproj->destinationFolder = ws.ProjectsDir;
    if (Fsaveproj->exec() == QDialog::Accepted)
        setTitleForProject();
    else
        setWindowTitle(Workspace::baseTitle() + QStringLiteral(" :"));
}

// Cancelling does not return early: chosen stays empty and is passed on, so openProject also has
// to deal with an empty path. The caption is then set again from ws in either case.
void TFMarvoldeFirmWare::OpenaClick()
{
    // Done before ProjectDir is tested below, so that the preselection goes by what is left in ws
    // afterwards.
    ProjectOps::forgetMissingProject(ws);
    TFFolderBrowser browser(ws.ProjectsDir, QStringLiteral("Select directory of project"), this);
    if (!ws.ProjectDir.isEmpty())
        browser.selectFolder(ws.ProjectDir);
    QString chosen;
    if (browser.exec() == QDialog::Accepted)
        chosen = browser.selectedFolder();
    ProjectOps::openProject(ws, chosen);
    setTitleForProject();
}

// The test for an open project stands here once for the six buttons. Called other than by a signal
// from one of them, the slot matches no branch and opens nothing.
void TFMarvoldeFirmWare::btn_str_lng1aClick()
{
    if (ws.ProjectDir.isEmpty()) {
        Messages::information(this, QStringLiteral("Project not valid"));
        return;
    }
    QObject *s = sender();
    if (s == btn_Sdo)
        FSetVar->exec();
    else if (s == btn_Pdo)
        Fpdo->exec();
    else if (s == btn_Gsd)
        SaveGsdFile();
    else if (s == Btn_SetPDO)
        FSetPdo->exec();
    else if (s == btn_Prm_Gen)
        Fpargen->exec();
    else if (s == btn_Map)
        FDataMap->exec();
}

// Not part of the shared slot, since other windows may call it too, so it brings its own test for
// an open project.
void TFMarvoldeFirmWare::openSimulate()
{
    if (ws.ProjectDir.isEmpty()) {
        Messages::information(this, QStringLiteral("Project not valid"));
        return;
    }
    FSimulate->openFromProject();
}

void TFMarvoldeFirmWare::openNewFromFile()
{
    // The connection is made together with the window, once. Made at each opening, it would pile
    // up and run the handler several times for one project.
    if (!FNewFromFile) {
        FNewFromFile = new TFNewFromFile(ws, this);
        connect(FNewFromFile, &TFNewFromFile::projectMade, this, [this] { setTitleForProject(); });
    }
    // Window-modal: the main window waits behind it, its own loop going on.
    FNewFromFile->open();
}

// Expects an open project, which btn_str_lng1aClick has tested. The size check comes before the
// dialog, so the user is not asked for a name for a file that cannot be written anyway.
void TFMarvoldeFirmWare::SaveGsdFile()
{
    QString msg;
    if (!CheckProjectSize(ws, &msg)) {
        Messages::error(this, msg);
        return;
    }
    QFileDialog SaveGSD(this, QStringLiteral("Save GSD File"), ws.ProjectDir,
                        QStringLiteral("Generic Station Description (*.gsd)"));
    SaveGSD.setObjectName(QStringLiteral("SaveGSD"));
    SaveGSD.setAcceptMode(QFileDialog::AcceptSave);
    SaveGSD.setFileMode(QFileDialog::AnyFile);
    // The question comes from here, through the window's message seam.
    SaveGSD.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A name typed as "pump" becomes "pump.gsd", so the question about replacing is asked for the
    // file that will really be written.
    SaveGSD.setDefaultSuffix(QStringLiteral("gsd"));
    // The project folder gives the suggestion: for ".../PROJECTS/Line4" it is "Line4.gsd".
    SaveGSD.selectFile(QDir(ws.ProjectDir).dirName() + QStringLiteral(".gsd"));
    if (SaveGSD.exec() != QDialog::Accepted || SaveGSD.selectedFiles().isEmpty())
        return;
    const QString fileName = QDir::toNativeSeparators(SaveGSD.selectedFiles().first());
    if (QFileInfo::exists(fileName)
        && !Messages::question(this, QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                         .arg(QFileInfo(fileName).fileName())))
        return;
    QString error;
    if (!WriteGsdFile(ws, fileName, &error))
        Messages::error(this, error);
}

// A chain in which each step needs the one before: project open, size within limits, image built
// into ImageBuffer, image written to its file. The first failure shows its message and returns, so
// the update dialog does not open over an image that was not built or stored.
void TFMarvoldeFirmWare::CreateBinaClick()
{
    // Without a project the image would go to bin\bank.bin at the root of the drive.
    if (ws.ProjectDir.isEmpty()) {
        Messages::information(this, QStringLiteral("Project not valid"));
        return;
    }
    QString msg;
    if (!CheckProjectSize(ws, &msg)) {
        Messages::error(this, msg);
        return;
    }
    if (!BuildConfigurationImage(ws, &ImageBuffer, &msg)) {
        Messages::error(this, msg);
        return;
    }
    if (!WriteConfigurationFile(ws, ImageBuffer, &msg)) {
        Messages::error(this, msg);
        return;
    }
    FBootSer->exec();
}

void TFMarvoldeFirmWare::AboutClick()
{
    FAbout->exec();
}

void TFMarvoldeFirmWare::Label1Click()
{
    WebLink::open();
}

// True marks the release as handled, so the label does not get it as well; other events go on to
// QWidget.
bool TFMarvoldeFirmWare::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        Label1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFMarvoldeFirmWare::FormClose()
{
    if (settingsWritten)
        return;
    // Set before the attempt, not after it: if saving fails, a second close event does not try
    // again and the message appears once.
    settingsWritten = true;
    QString error;
    if (!ws.saveSettings(&error))
        Messages::error(this, QStringLiteral("Cannot write the settings file \"%1\".\n%2").arg(ws.settingsPath(), error));
}

// Ends with one of three texts: no project, the project fits, or, when CheckProjectSize returns
// false, the reason it wrote into message, which no branch then overwrites.
void TFMarvoldeFirmWare::checkProject()
{
    if (!L_ProjectCheck)
        return; // the caption is set before the line is made
    QString message;
    if (ws.ProjectDir.isEmpty())
        message = QStringLiteral("No project is open.");
    else if (CheckProjectSize(ws, &message))
        message = QStringLiteral("The project fits the gateway.");
    L_ProjectCheck->setText(message);
    L_ProjectCheck->setToolTip(message);
}

// ActivationChange comes both when the window gains and when it loses the focus; isActiveWindow
// limits the check to the gain, which is when a step window may just have changed the project.
void TFMarvoldeFirmWare::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Back from a step's window, or on another project: checked again.
    if ((e->type() == QEvent::ActivationChange && isActiveWindow()) || e->type() == QEvent::WindowTitleChange)
        checkProject();
    // The caption names the project; a screen reader is told when it changes.
    if (e->type() == QEvent::WindowTitleChange) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// The close is accepted even if the settings could not be written; FormClose has reported that by
// then.
void TFMarvoldeFirmWare::closeEvent(QCloseEvent *e)
{
    FormClose();
    e->accept();
}
