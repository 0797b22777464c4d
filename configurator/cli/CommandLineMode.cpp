#include "CommandLineMode.h"
#include "ConsoleOutput.h"
#include "ConvertCli.h"
#include "DbcCli.h"
#include "ImageCli.h"
#include "JobsOption.h"
#include "NamesCli.h"
#include "PlcCli.h"
#include "ProjectCli.h"
#include "ReplayCli.h"
#include "RequestCli.h"
#include "ScanCli.h"
#include "SimCli.h"
#include "StandardOutput.h"
#include "Workspace.h"
#include "CaptureReader.h"

#include <new>


namespace CommandLineMode {

namespace {

// Every mode, in the order of the usage text. A new mode is one entry here.
const Cli::Mode *const kModes[] = {&ProjectCli::kCheck, &ProjectCli::kImage, &ProjectCli::kGsd,
                                   &ProjectCli::kMap,   &ImageCli::kExplainImage, &ImageCli::kCompareImage,
                                   &ImageCli::kRecover, &DbcCli::kDbc,       &DbcCli::kSignals,
                                   &PlcCli::kPlc,       &ScanCli::kScan,     &NamesCli::kNames,   &ReplayCli::kReplay,
                                   &ReplayCli::kReplayBytes, &ReplayCli::kDm1, &ConvertCli::kConvert,
                                   &SimCli::kSimulate,
                                   &SimCli::kPlay,       &RequestCli::kRequest};

const Cli::Mode *modeOf(const QString &option)
{
    for (const Cli::Mode *m : kModes)
        if (option == QLatin1String(m->option))
            return m;
    return nullptr;
}

int usageError(QString *err, const QString &why)
{
    *err += why + QLatin1Char('\n') + usage();
    return UsageError;
}

// The shape of a mode's arguments, checked here for every mode.
bool argumentsFit(const Cli::Mode &mode, const QStringList &args, QString *why)
{
    const QString option = QLatin1String(mode.option);
    if (args.size() < mode.minArgs || args.size() > mode.maxArgs) {
        *why = mode.wrongArguments ? QString::fromUtf8(mode.wrongArguments).arg(option)
                                   : QStringLiteral("Wrong number of arguments for %1.").arg(option);
        return false;
    }
    for (const QString &a : args)
        if (a.isEmpty()) {
            *why = mode.wrongArguments ? QString::fromUtf8(mode.wrongArguments).arg(option)
                                       : QStringLiteral("Empty argument for %1.").arg(option);
            return false;
        }
    return true;
}

} // namespace

bool wanted(const QStringList &args)
{
    return !args.isEmpty() && args.first().startsWith(QLatin1String("--"));
}

QString usage()
{
    QString text = QStringLiteral(
        "Usage:\n"
        "  Marvold_V19392Uvova                                      open the configurator window\n");
    for (const Cli::Mode *m : kModes)
        text += QString::fromUtf8(m->usage);
    text += QStringLiteral(
        "  --jobs N with --scan, --replay, --replay-bytes, --dm1, --convert: threads that read the capture\n"
        "                                                           (default: the cores the program may use)\n"
        "  Marvold_V19392Uvova --help                               show this text\n"
        "Exit codes: 0 done, 1 refused or failed (the reason on standard error), 2 usage error.\n");
    return text;
}

namespace {

// *chosen: the mode that ran, if one did.
int dispatch(const QStringList &givenArgs, QString *out, QString *err, const Cli::Mode **chosen)
{
    // --workspace may stand anywhere; the modes see the other arguments.
    QStringList args = givenArgs;
    QString chosenWorkspace, why;
    if (!Workspace::takeOption(&args, &chosenWorkspace, &why))
        return usageError(err, why);
    int jobs = 0;
    if (!Cli::takeJobs(&args, &jobs, &why))
        return usageError(err, why);
    Capture::CaptureReader::setDefaultJobs(jobs);
    if (args.isEmpty())
        return usageError(err, QStringLiteral("No option given."));
    const QString option = args.first();
    const QStringList rest = args.mid(1);

    if (option == QLatin1String("--help")) {
        if (!rest.isEmpty())
            return usageError(err, QStringLiteral("--help takes no arguments."));
        *out += usage() + Workspace::helpText(Workspace::programDir(), chosenWorkspace);
        return Ok;
    }

    const Cli::Mode *mode = modeOf(option);
    if (!mode)
        return usageError(err, QStringLiteral("Unknown option \"%1\".").arg(option));
    if (!argumentsFit(*mode, rest, &why))
        return usageError(err, why);
    *chosen = mode;
    return mode->run(option, rest, chosenWorkspace, out, err);
}

} // namespace

int run(const QStringList &args, QString *out, QString *err)
{
    const Cli::Mode *chosen = nullptr;
    return dispatch(args, out, err, &chosen);
}

int run(const QStringList &args)
{
    ConsoleOutput::attachToParentConsole();
    StandardOutput::begin();
    QString out, err;
    const Cli::Mode *chosen = nullptr;
    // What a mode streams goes out at once (only CSV modes stream).
    bool binary = false;
    Cli::stream() = [&binary](const QByteArray &utf8) {
        if (!binary) {
            ConsoleOutput::setBinaryStandardOutput();
            binary = true;
        }
        return StandardOutput::write(utf8.constData(), size_t(utf8.size()));
    };
    int code = Failed;
    try {
        code = dispatch(args, &out, &err, &chosen);
    } catch (const std::bad_alloc &) {
        // What was made so far may be cut anywhere: none of it goes out.
        out.clear();
        err += QStringLiteral("Not enough memory for %1.\n").arg(chosen ? QLatin1String(chosen->option) : QLatin1String("this"));
        code = Failed;
    }
    Cli::stream() = nullptr;
    const bool csv = chosen && chosen->csv;
    if (!out.isEmpty() && !StandardOutput::failed()) {
        if (csv && !binary)
            ConsoleOutput::setBinaryStandardOutput();
        const QByteArray bytes = csv ? out.toUtf8() : out.toLocal8Bit();
        StandardOutput::write(bytes.constData(), size_t(bytes.size()));
    }
    // Whoever reads has gone: end as any tool in a pipe does, quietly.
    if (StandardOutput::brokenPipe())
        StandardOutput::endForBrokenPipe();
    if (StandardOutput::failed()) {
        err += QStringLiteral("Writing the %1 failed: %2\n")
                   .arg(csv ? QStringLiteral("CSV") : QStringLiteral("output"), StandardOutput::errorText());
        code = Failed;
    }
    if (!err.isEmpty() && !StandardOutput::writeError(err.toLocal8Bit()) && code == Ok)
        code = Failed;
    return code;
}

} // namespace CommandLineMode
