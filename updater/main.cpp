#include "CommandLine.h"
#include "ProgramArgs.h"
#include "StopSignal.h"
#include "Unit1.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    const CommandLine::Arguments args = CommandLine::parse(programParameters(argc, argv));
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
