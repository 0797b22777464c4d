#include "ProjectCli.h"
#include "ConfigImage.h"
#include "DataMap.h"
#include "GsdFile.h"
#include "OutputFile.h"
#include "ProjectDoc.h"
#include "ProjectOutputs.h"
#include "ProjectSize.h"
#include "Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectCli {

namespace {

using Cli::failed;

QString outputPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

int run(const QString &option, const QStringList &args, const QString &workspace, QString *out, QString *err)
{
    Workspace ws;
    if (!openProject(args.at(0), workspace, &ws, err))
        return Cli::Failed;
    // One reading of the documents serves the check and the build.
    ProjectDocuments docs(ws);
    QString message;

    if (option == QLatin1String(kMap.option)) {
        DataMap map;
        if (!BuildDataMap(docs, &map, &message))
            return failed(err, message);
        *out += FormatDataMap(map);
        return map.moduleProblem.isEmpty() ? Cli::Ok : Cli::Failed;
    }

    if (!CheckProjectSize(docs, &message))
        return failed(err, message);
    if (option == QLatin1String(kCheck.option)) {
        *out += QStringLiteral("The project fits the device.\n");
        return Cli::Ok;
    }

    if (option == QLatin1String(kImage.option)) {
        QByteArray image;
        if (!BuildConfigurationImage(docs, &image, &message))
            return failed(err, message);
        const QString target = args.size() > 1 ? outputPath(args.at(1)) : ConfigImage::bankFilePath(ws);
        const bool written = args.size() > 1 ? OutputFile::write(target, image, &message)
                                             : ProjectDoc::writeFileAtomic(target, image, &message);
        if (!written)
            return failed(err, message);
        *out += QStringLiteral("%1 bytes written to \"%2\".\n").arg(image.size()).arg(target);
        return Cli::Ok;
    }

    // --gsd
    const QString target = outputPath(args.at(1));
    if (!ProjectOutputs::checkOutput(ws.ProjectDir, target, &message))
        return failed(err, message);
    QByteArray gsd;
    if (!BuildGsdFile(docs, &gsd, &message))
        return failed(err, message);
    if (!OutputFile::write(target, gsd, &message))
        return failed(err, message);
    *out += QStringLiteral("GSD file written to \"%1\".\n").arg(target);
    return Cli::Ok;
}

} // namespace

bool openProject(const QString &dir, const QString &chosenWorkspace, Workspace *ws, QString *err)
{
    QFileInfo fi(dir);
    // A relative name that is not found here may be a project of the
    // workspace. Only then is the workspace looked for: finding it tries a
    // file beside the program.
    if (!fi.exists() && fi.isRelative()) {
        ws->place(Workspace::programDir(), chosenWorkspace);
        const QString inWorkspace = QDir(ws->ProjectsDir).filePath(dir);
        if (QFileInfo(inWorkspace).isDir())
            fi.setFile(inWorkspace);
    }
    if (!fi.exists()) {
        *err += QStringLiteral("The project folder \"%1\" does not exist.\n").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    if (!fi.isDir()) {
        *err += QStringLiteral("\"%1\" is not a folder.\n").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    ws->useProjectDir(fi.absoluteFilePath());
    return true;
}

const Cli::Mode kCheck{
    "--check", 1, 1, false,
    "  Marvold_V19392Uvova --check <project-folder>             check the project against the device's limits\n",
    nullptr, run};
const Cli::Mode kImage{
    "--image", 1, 2, false,
    "  Marvold_V19392Uvova --image <project-folder> [<output-file>]\n"
    "                                                           check, then write the configuration image\n"
    "                                                           (default <project-folder>/bin/bank.bin)\n",
    nullptr, run};
const Cli::Mode kGsd{
    "--gsd", 2, 2, false,
    "  Marvold_V19392Uvova --gsd <project-folder> <output-file> check, then write the GSD file\n",
    nullptr, run};
const Cli::Mode kMap{
    "--map", 1, 1, false,
    "  Marvold_V19392Uvova --map <project-folder>               print the PROFIBUS input and output layout\n"
    "                                                           and the GSD module of each frame\n",
    nullptr, run};

} // namespace ProjectCli
