#include "ImageCli.h"
#include "ConfigImage.h"
#include "ImageCompare.h"
#include "ImageContents.h"
#include "ImageRecovery.h"
#include "ProjectCli.h"

#include <QDir>

namespace ImageCli {

namespace {

using Cli::failed;

bool readImage(const QString &path, ImageLayout::Contents *contents, QString *why)
{
    QByteArray image;
    if (!ImageLayout::readFile(path, &image, why))
        return false;
    QString reason;
    if (!ImageLayout::parse(image, contents, &reason)) {
        *why = QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

int explain(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    ImageLayout::Contents contents;
    QString why;
    if (!readImage(args.at(0), &contents, &why))
        return failed(err, why);
    Cli::write(out, ImageLayout::explainCsv(contents));
    return Cli::Ok;
}

int compareImage(const QString &, const QStringList &args, const QString &workspace, QString *out, QString *err)
{
    Workspace ws;
    if (!ProjectCli::openProject(args.at(0), workspace, &ws, err))
        return Cli::Failed;
    QByteArray image;
    QString why;
    if (!ImageLayout::readFile(args.at(1), &image, &why))
        return failed(err, why);
    ProjectDocuments docs(ws);
    ImageCompare::Result result;
    if (!ImageCompare::withProject(docs, image, &result, &why))
        return failed(err, why);
    if (result.differences == 0) {
        *out += QStringLiteral("The image is this project's.\n");
        return Cli::Ok;
    }
    *out += result.report;
    return Cli::Failed;
}

int recover(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    QByteArray image;
    QString why;
    if (!ImageLayout::readFile(args.at(0), &image, &why))
        return failed(err, why);
    if (!ImageRecovery::writeProject(args.at(1), image, &why))
        return failed(err, why);
    *out += QStringLiteral("Project recovered into \"%1\".\n").arg(QDir::toNativeSeparators(args.at(1)));
    return Cli::Ok;
}

} // namespace

const Cli::Mode kExplainImage{
    "--explain-image", 1, 1, true,
    "  Marvold_V19392Uvova --explain-image <image-file>         print each field of a configuration image\n",
    nullptr, explain};
const Cli::Mode kCompareImage{
    "--compare-image", 2, 2, false,
    "  Marvold_V19392Uvova --compare-image <project-folder> <image-file>\n"
    "                                                           compare the project's image with an image\n",
    nullptr, compareImage};
const Cli::Mode kRecover{
    "--recover", 2, 2, false,
    "  Marvold_V19392Uvova --recover <image-file> <new-project-folder>\n"
    "                                                           make a project back from an image\n",
    nullptr, recover};

} // namespace ImageCli
