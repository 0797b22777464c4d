#include "CommandLineMode.h"
#include "ProgramArguments.h"
#include "UMarvoldeFirmWare.h"
#include "Workspace.h"

#include <QApplication>
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const QStringList args = ProgramArguments::get(argc, argv);
    // "--workspace <folder>" alone opens the window on that workspace.
    QStringList windowArgs = args;
    QString chosenWorkspace, why;
    const bool workspaceOnly = Workspace::takeOption(&windowArgs, &chosenWorkspace, &why) && windowArgs.isEmpty();
    if (!workspaceOnly && CommandLineMode::wanted(args)) {
        // Scripted builds: no window and no display needed.
        QCoreApplication app(argc, argv);
        return CommandLineMode::run(args);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Firmware Marvold"));
    // The menu entry's name, so that the desktop shows its icon for the window.
    QApplication::setDesktopFileName(QStringLiteral("example.corvane.marvold"));
    TFMarvoldeFirmWare FMarvoldeFirmWare(QCoreApplication::applicationDirPath(), chosenWorkspace);
    FMarvoldeFirmWare.show();
    return app.exec();
}
