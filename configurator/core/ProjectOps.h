#pragma once
#include "Workspace.h"
#include <QString>
#include <QStringList>

// New and open project, without windows.
namespace ProjectOps {

struct NewProjectResult {
    bool mayClose = false;
    QStringList messages; // information boxes, in the order shown
};

// The "OK" of the new-project dialog: checks the name, creates the folder
// and its "bin" folder and makes it the current project.
NewProjectResult createProject(Workspace &ws, const QString &destination, const QString &name);

// A name that would leave the destination folder once joined to it.
bool isUnsafeName(const QString &name);

// Open project: ProjectDir becomes the chosen folder (empty chosen = cancelled);
// ProjectName is what follows ProjectsDir in it.
void openProject(Workspace &ws, const QString &chosenDir);
// Before the browser opens: ProjectDir is emptied when its folder is gone.
void forgetMissingProject(Workspace &ws);
// Whether a folder may be chosen in the browser (PROJECTS or below it).
bool isInsideProjects(const Workspace &ws, const QString &dir);

} // namespace ProjectOps
