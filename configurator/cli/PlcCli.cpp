#include "PlcCli.h"
#include "OutputFile.h"
#include "PlcExport.h"
#include "ProjectCli.h"
#include "ProjectDoc.h"
#include "ProjectOutputs.h"

#include <QDir>
#include <QFileInfo>

namespace PlcCli {

namespace {

int run(const QString &, const QStringList &args, const QString &workspace, QString *out, QString *err)
{
    Plc::Format format;
    if (!Plc::formatFromName(args.at(0), &format)) {
        *err += QStringLiteral("Unknown PLC format \"%1\": use %2.\n")
                    .arg(args.at(0), Plc::formatNames().join(QStringLiteral(", ")));
        return Cli::UsageError;
    }
    Workspace ws;
    if (!ProjectCli::openProject(args.at(1), workspace, &ws, err))
        return Cli::Failed;
    const QString target = QDir::toNativeSeparators(QFileInfo(args.at(2)).absoluteFilePath());
    QString message;
    if (!ProjectOutputs::checkOutput(ws.ProjectDir, target, &message))
        return Cli::failed(err, message);
    ProjectDocuments docs(ws);
    Plc::Options options;
    options.projectName = QFileInfo(ws.ProjectDir).fileName();
    options.date = Plc::exportDate();
    options.programVersion = Plc::programVersion();
    QByteArray text;
    if (!Plc::exportProject(docs, ws.ProjectDir, options, format, &text, &message))
        return Cli::failed(err, message);
    if (!OutputFile::write(target, text, &message))
        return Cli::failed(err, message);
    *out += QStringLiteral("PLC file written to \"%1\".\n").arg(target);
    return Cli::Ok;
}

} // namespace

const Cli::Mode kPlc{
    "--plc", 3, 3, false,
    "  Marvold_V19392Uvova --plc <format> <project-folder> <output-file>\n"
    "                                                           check, then write the PLC data types and the\n"
    "                                                           decode and encode blocks; <format> is scl (TIA\n"
    "                                                           Portal), st (CODESYS, TwinCAT) or plcopen (XML)\n",
    nullptr, run};

} // namespace PlcCli
