/*
 * Fetches a device's configuration image through the updater, checks it and offers it for saving.
 * BReadClick has the updater write a scratch file, loads and parses its bytes, keeps them in
 * deviceImage and compares them with the open project. Results go through showResult, which sets
 * the two save buttons by whether deviceImage holds anything. The save slots write out that stored
 * image, so what is saved is what was last read, not what the device holds at that moment.
 */
#include "UDeviceRead.h"

#include "Controls.h"
#include "ExecuteAndWait.h"
#include "ImageCompare.h"
#include "ImageContents.h"
#include "ImageRecovery.h"
#include "Messages.h"
#include "ProjectDoc.h"
#include "ProjectDocuments.h"
#include "ConfigImage.h"
#include "UpdaterLaunch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

// The port comes as a function, not as a text: it is called at each read, so a port picked after
// construction is the one used. The two choose functions get file dialogs here and can be replaced
// later, since the save slots call them at the click.
TDeviceRead::TDeviceRead(Workspace &w, std::function<QString()> p, QWidget *parent)
    : QWidget(parent), ws(w), port(std::move(p))
{
    setObjectName(QStringLiteral("DeviceRead"));
    BRead = makeButton(this, "BRead", QStringLiteral("Read from Device"));
    LResult = new QLabel(this);
    LResult->setObjectName(QStringLiteral("LResult"));
    LResult->setWordWrap(true);
    TDifferences = new QPlainTextEdit(this);
    TDifferences->setObjectName(QStringLiteral("TDifferences"));
    TDifferences->setReadOnly(true);
    TDifferences->setAccessibleName(QStringLiteral("Differences"));
    TDifferences->setMaximumHeight(110);
    TDifferences->hide();
    BSaveProject = makeButton(this, "BSaveProject", QString::fromUtf8("Save as New Project\xE2\x80\xA6"));
    BSaveImage = makeButton(this, "BSaveImage", QString::fromUtf8("Save Image\xE2\x80\xA6"));
    BSaveProject->setEnabled(false);
    BSaveImage->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BRead);
    buttons->addStretch();
    buttons->addWidget(BSaveProject);
    buttons->addWidget(BSaveImage);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(buttons);
    v->addWidget(LResult);
    v->addWidget(TDifferences);

    chooseNewFolder = [](QWidget *parent, const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save as New Project"), suggested, QString(),
                                            nullptr, QFileDialog::ShowDirsOnly);
    };
    chooseImageFile = [](QWidget *parent, const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Image"), suggested,
                                            QStringLiteral("Images (*.bin);;All files (*)"));
    };
    connect(BRead, &QPushButton::clicked, this, &TDeviceRead::BReadClick);
    connect(BSaveProject, &QPushButton::clicked, this, &TDeviceRead::BSaveProjectClick);
    connect(BSaveImage, &QPushButton::clicked, this, &TDeviceRead::BSaveImageClick);
}

// The buttons follow deviceImage, not the text, so deviceImage must be set or cleared before this
// is called. With no report the differences box is emptied and hidden.
void TDeviceRead::showResult(const QString &text, const QString &report)
{
    LResult->setText(text);
    LResult->setAccessibleName(text);
    TDifferences->setPlainText(report);
    TDifferences->setVisible(!report.isEmpty());
    BSaveProject->setEnabled(!deviceImage.isEmpty());
    BSaveImage->setEnabled(!deviceImage.isEmpty());
}

void TDeviceRead::BReadClick()
{
    // Cleared before anything can fail: the image of an earlier read must not stay on offer under
    // the message of a later one.
    deviceImage.clear();
    showResult(QStringLiteral("Reading the device's configuration..."));
    // The folder and the file in it are removed when this method returns, so the image has to be
    // in memory by then.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        showResult(QStringLiteral("Error!! No folder for the read: %1").arg(scratch.errorString()));
        return;
    }
    const QString file = scratch.filePath(QStringLiteral("device.bin"));
    int code = -1;
    QString reason;
    if (!ExecuteAndWait(this, UpdaterLaunch::ReadProjectCommandLine(ws, port(), file), 150000, &code, &reason)) {
        showResult(QStringLiteral("Error!! The updater did not start."));
        return;
    }
    QByteArray read;
    QString why;
    // A non-zero exit code skips readFile, and why stays empty; the reason then has to come from
    // the updater's output.
    if (code != 0 || !ImageLayout::readFile(file, &read, &why)) {
        // The updater's last line says why; Qt's own notes may stand before it.
        const QString last = reason.section(QLatin1Char('\n'), -1).trimmed();
        // With a non-zero code and the two lines "note" and "No answer" as output, the detail
        // shown is "No answer".
        const QString detail = code != 0 ? last : why;
        showResult(QStringLiteral("Error!! The configuration could not be read from the device.")
                   + (detail.isEmpty() ? QString() : QLatin1Char('\n') + detail));
        return;
    }
    ImageLayout::Contents contents;
    if (!ImageLayout::parse(read, &contents, &why)) {
        showResult(QStringLiteral("Error!! The device's configuration is damaged: %1").arg(why));
        return;
    }
    // Stored once parse has accepted it, so a damaged image cannot be saved. A comparison that
    // fails below still leaves it stored, and the save buttons come on.
    deviceImage = read;
    ProjectDocuments docs(ws);
    ImageCompare::Result result;
    if (!ImageCompare::withProject(docs, deviceImage, &result, &why))
        showResult(QStringLiteral("The configuration was read; the open project cannot be compared with it: %1")
                       .arg(why));
    else if (result.differences == 0)
        showResult(QStringLiteral("The device runs this project."));
    else
        showResult(QStringLiteral("The device does not run this project."), result.report);
}

void TDeviceRead::BSaveProjectClick()
{
    const QString folder = chooseNewFolder(this, ws.ProjectsDir + QStringLiteral("/Recovered"));
    if (folder.isEmpty())
        return;
    QString why;
    if (!ImageRecovery::writeProject(folder, deviceImage, &why)) {
        Messages::error(this, why);
        return;
    }
    Messages::information(this, QStringLiteral("The project is saved in \"%1\".").arg(QDir::toNativeSeparators(folder)));
}

// The bytes come from the device, so writing them over the open project's bank file or one of its
// documents would destroy project data. Those paths are refused before anything is written.
void TDeviceRead::BSaveImageClick()
{
    const QString path = chooseImageFile(this, ws.ProjectDir + QStringLiteral("/device.bin"));
    if (path.isEmpty())
        return;
    const QFileInfo target(path);
    // Never over a link, a folder or a file of the project itself.
    bool ownFile = target.absoluteFilePath() == QFileInfo(ConfigImage::bankFilePath(ws)).absoluteFilePath();
    for (auto doc : {ProjectDocuments::ParGen, ProjectDocuments::Receive, ProjectDocuments::Send, ProjectDocuments::Timers})
        ownFile = ownFile
            || target.absoluteFilePath() == QFileInfo(QDir(ws.ProjectDir).filePath(ProjectDocuments::fileName(doc))).absoluteFilePath();
    // A name that does not exist yet passes, and so does an ordinary file. The link test stands
    // apart because exists and isFile look through a link at its target.
    if (target.isSymLink() || (target.exists() && !target.isFile()) || ownFile) {
        Messages::error(this, QStringLiteral("\"%1\" is not a file the image may be saved as.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    QString why;
    if (!ProjectDoc::writeFileAtomic(path, deviceImage, &why)) {
        Messages::error(this, why);
        return;
    }
    Messages::information(this, QStringLiteral("The image is saved as \"%1\".").arg(QDir::toNativeSeparators(path)));
}
