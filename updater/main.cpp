#include "CommandLine.h"
#include "ProjectRead.h"
#include "ProgramArgs.h"
#include "StopSignal.h"
#include "Unit1.h"

#include <QApplication>
#include <cstdio>

namespace {

// The second form: read the configuration image out of the device.
int readProject(int argc, char *argv[], const QStringList &params)
{
    QString port, output, why;
    if (!ProjectRead::parse(params, &port, &output, &why)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(why), ProjectRead::usage());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DI40926 Serial Update"));
    app.setQuitOnLastWindowClosed(false);
    TReadProject read(port, output);
    QObject::connect(&read, &TReadProject::quitRequested, &app, [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    installStopHandler([&read] { read.Stop(); });
    read.show();
    read.begin();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const QStringList params = programParameters(argc, argv);
    if (ProjectRead::wanted(params))
        return readProject(argc, argv, params);
    const CommandLine::Arguments args = CommandLine::parse(params);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DI40926 Serial Update"));
    for (const QString &o : args.unknownOptions)
        std::fprintf(stderr, "Ser_40918_Update: unknown option %s ignored\n", qPrintable(o));

    if (args.exitWhenDone && args.mode() == CommandLine::Mode::NoParameters) {
        std::fprintf(stderr, "usage: Ser_40918_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE-FILE BIN-FOLDER/ "
                             "[--exit-when-done]\n");
        return 1;
    }
    TFUpdate FUpdate(args);
    if (FUpdate.mode() == CommandLine::Mode::NothingToDo)
        return 1;

    app.setQuitOnLastWindowClosed(false);
    QObject::connect(&FUpdate, &TFUpdate::quitRequested, &app, [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    installStopHandler([&FUpdate] { FUpdate.StopAndQuit(); });
    FUpdate.show();
    return app.exec();
}
