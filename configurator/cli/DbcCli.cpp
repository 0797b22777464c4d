#include "DbcCli.h"
#include "Csv.h"
#include "CsvWriter.h"
#include "SignalMap.h"
#include "ProjectCli.h"
#include "Workspace.h"

#include <QDir>
#include <QFileInfo>

namespace DbcCli {

QString messagesCsv(const Dbc::File &file)
{
    QString out = Csv::line({QStringLiteral("message"), QStringLiteral("id"), QStringLiteral("extended"),
                             QStringLiteral("pgn"), QStringLiteral("data_page"), QStringLiteral("source_address"),
                             QStringLiteral("priority"), QStringLiteral("length"), QStringLiteral("cycle_ms"),
                             QStringLiteral("signals")});
    for (const Dbc::Message &m : file.messages) {
        const QString id = QStringLiteral("0x") +
                           QStringLiteral("%1").arg(m.id, m.extended ? 8 : 3, 16, QLatin1Char('0')).toUpper();
        QStringList f{m.name(), id, m.extended ? QStringLiteral("1") : QStringLiteral("0")};
        if (m.extended)
            f << J1939::pgnText(m.j1939().pgn) << QString::number(m.j1939().dataPage) << QString::number(m.j1939().source)
              << QString::number(m.j1939().priority);
        else
            f << QString() << QString() << QString() << QString();
        f << QString::number(m.length) << (m.cycleTimeMs() ? QString::number(*m.cycleTimeMs()) : QString())
          << QString::number(m.signalList.size());
        out += Csv::line(f);
    }
    return out;
}

namespace {

int runDbc(const QString &, const QStringList &args, const QString &, QString *out, QString *err)
{
    Dbc::File file;
    QString message;
    if (!Dbc::readFile(args.first(), &file, &message))
        return Cli::failed(err, message);
    CsvWriter csv(out);
    csv.bytes(messagesCsv(file).toUtf8());
    // What the reader passed over, beside the list: the CSV stays as it is.
    const QString name = QDir::toNativeSeparators(args.first());
    for (const Dbc::Note &n : file.notes)
        *err += name + QStringLiteral(": note: ") + n.lineText() + QLatin1Char('\n');
    return Cli::Ok;
}

// The project folder as the other project modes find it.
int runSignals(const QString &, const QStringList &args, const QString &workspace, QString *out, QString *err)
{
    Workspace ws;
    if (!ProjectCli::openProject(args.first(), workspace, &ws, err))
        return Cli::Failed;
    ProjectDocuments docs(ws);
    SignalMap map;
    QString message;
    if (!SignalMapping::BuildSignalMap(docs, ws.ProjectDir, &map, &message))
        return Cli::failed(err, message);
    CsvWriter csv(out);
    csv.bytes(map.toCsv());
    return Cli::Ok;
}

const char kWrongArguments[] = "Wrong number of arguments for %1.";

} // namespace

const Cli::Mode kDbc{
    "--dbc", 1, 1, true,
    "  Marvold_V19392Uvova --dbc <file.dbc>                     print the messages of a DBC file as CSV\n",
    kWrongArguments, runDbc};
const Cli::Mode kSignals{
    "--signals", 1, 1, true,
    "  Marvold_V19392Uvova --signals <project-folder>           print where the signals of the DBC files in\n"
    "                                                           <project-folder>/dbc lie in the PROFIBUS data, as CSV\n",
    kWrongArguments, runSignals};

} // namespace DbcCli
