#pragma once
#include <QString>

// The workspace paths shared by the whole configurator: one set for the
// program's life, changed only by start-up and by new/open project.
struct Workspace {
    QString ExeDir;      // folder of the program, no trailing separator
    QString MasterDir;   // ExeDir + sep + "MASTER"
    QString ProjectsDir; // ExeDir + sep + "PROJECTS"
    QString ProjectName; // relative to ProjectsDir, as last set
    QString ProjectDir;  // empty: no valid project
    QString ParGenPath;
    QString ReceiveFramePath;
    QString SendFramePath;
    QString TimerDefPath;

    static QString sep(); // the platform's separator
    static QString settingsFileName() { return QStringLiteral("Marvold_V19392UVOVABUS.ini"); }
    static QString baseTitle() { return QStringLiteral("Corvane - Marvold SW40918 - J1939 / PROFIBUS s"); }

    QString settingsPath() const { return ExeDir + sep() + settingsFileName(); }

    // Start-up: folders beside the program, the remembered project, document
    // paths. Returns whether the remembered project was found (title shows it).
    bool setUp(const QString &exeDir);
    // Writes ProjectName to the settings file, unchanged.
    bool saveSettings(QString *error) const;
    void SetDocumentPaths();
    // Makes a given folder the project (command-line use).
    void useProjectDir(const QString &dir);
    // Title with the colon and ProjectName.
    QString projectTitle() const { return baseTitle() + QStringLiteral(" :") + ProjectName; }
};
