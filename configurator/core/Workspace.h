#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// The workspace paths shared by the whole configurator: one set for the
// program's life, changed only by start-up and by new/open project.
struct Workspace {
    QString ExeDir;      // folder of the program, no trailing separator; the updater is beside it
    QString WorkDir;     // the workspace folder: ExeDir, the user's own folder or --workspace
    QString MasterDir;   // WorkDir + sep + "MASTER"
    QString ProjectsDir; // WorkDir + sep + "PROJECTS"
    QString ProjectName; // relative to ProjectsDir, as last set
    QString ProjectDir;  // empty: no valid project
    QString ParGenPath;
    QString ReceiveFramePath;
    QString SendFramePath;
    QString TimerDefPath;

    static QString sep(); // the platform's separator
    static QString settingsFileName() { return QStringLiteral("Marvold_V19392UVOVABUS.ini"); }
    static QString baseTitle() { return QStringLiteral("Corvane - Marvold SW40918 - J1939 / PROFIBUS s"); }

    QString settingsPath() const { return WorkDir + sep() + settingsFileName(); }

    // Start-up: the workspace folders (created when missing), the remembered
    // project, document paths. chosenDir is the --workspace folder, empty
    // for the usual place (see locate). Returns whether the remembered
    // project was found (title shows it).
    bool setUp(const QString &exeDir, const QString &chosenDir = QString());
    // Sets ExeDir, WorkDir, MasterDir and ProjectsDir only, creating nothing
    // (command-line modes).
    void place(const QString &exeDir, const QString &chosenDir = QString());
    // Writes ProjectName to the settings file, unchanged.
    bool saveSettings(QString *error) const;
    void SetDocumentPaths();
    // Makes a given folder the project (command-line use).
    void useProjectDir(const QString &dir);
    // Title with the colon and ProjectName.
    QString projectTitle() const { return baseTitle() + QStringLiteral(" :") + ProjectName; }

    // Where the workspace is, without creating anything: chosenDir when
    // given; else beside the program when that folder can be written (a
    // copied or unpacked folder) and is not the system folder the package
    // installs the programs into; else perUserDir().
    static QString locate(const QString &exeDir, const QString &chosenDir = QString());
    // The user's own workspace in the platform's data location, named after
    // the program (not after the window's title) so that the window and the
    // command-line modes agree.
    static QString perUserDir();
    // Whether a file can be created in dir (tried, then removed).
    static bool canWriteIn(const QString &dir);
    // The folder the package installs the programs into, empty if unknown.
    static QString installFolder();
    // Tests replace the writability test; nullptr restores canWriteIn.
    static void setWritableTest(std::function<bool(const QString &)> test);

    // Takes "--workspace <folder>" (or "--workspace=<folder>") out of args,
    // wherever it stands. Returns false with a reason when it is given
    // without a folder or more than once.
    static bool takeOption(QStringList *args, QString *chosenDir, QString *why);
    // The folder of the running program, empty without an application object.
    static QString programDir();
    // Lines for --help: the option and where the workspace is now.
    static QString helpText(const QString &exeDir, const QString &chosenDir);
};
