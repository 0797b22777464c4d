#pragma once
#include "UpdaterLaunch.h"

class QWidget;

// Starts the program of `command` as a separate process (no shell) and waits
// until it ends or `timeoutMs` have passed. While waiting the configurator's
// windows take no input but keep painting. A program still running at the
// timeout is left running. When the program cannot be started an error naming
// it is shown over `parent` and false is returned. *exitCode (if given) is the
// program's exit code, or -1 when it did not end normally in time; with
// *errorText given, what the program writes on standard error is kept there
// instead of passing through.
bool ExecuteAndWait(QWidget *parent, const UpdaterLaunch::Command &command, int timeoutMs = 150000,
                    int *exitCode = nullptr, QString *errorText = nullptr);
